/*
 * Turns a model table into one Typst table call and settles beforehand which cell draws each
 * shared border. write_table works out the column tracks, the header sections and the row lines
 * between them, then hands consecutive row ranges to write_table_cells through one CellGrid and
 * one TableCellState. For painted tables resolve_border_bands first picks the sides per cell,
 * using the column positions from place_table_cells; its result is indexed by model row and by the
 * cell's index in that row. Definitions, wrappers and the sheet layer depend on what the cells
 * produced, so they are inserted at the remembered start of the table once the cells are written.
 */
#include "kestrevane/typst_gen/tables/table_writer.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "kestrevane/markup/call_bindings.h"
#include "kestrevane/markup/text_state.h"
#include "kestrevane/render/excel_fill_paint.h"
#include "kestrevane/render/excel_glyph_pacing.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/tables/cell_strokes.h"
#include "kestrevane/typst_gen/tables/table_fields.h"

namespace kestrevane::typst_gen {
namespace {

// A key is a grid line first and the row or column along that line second. The multiplication
// keeps swapped pairs apart: a plain XOR would give (1, 2) and (2, 1) the same hash, 3.
struct KeyHash {
  std::size_t operator()(const std::pair<std::size_t, std::size_t>& key) const noexcept {
    return std::hash<std::size_t>{}(key.first * 0x9E3779B97F4A7C15ULL ^ key.second);
  }
};
using Key = std::pair<std::size_t, std::size_t>;
using SideMap = std::unordered_map<Key, model::LineStyle, KeyHash>;
using EdgeSet = std::unordered_set<Key, KeyHash>;

// The result is seen from the first argument of compare_sides.
enum class Strength { SideStronger, Equal, NeighbourStronger };

// A NaN width makes the neighbour the weaker side.
Strength compare_sides(const model::LineStyle& side, const model::LineStyle& neighbour) {
  // The tests run in order of rank: a double line beats any other, then the greater width wins,
  // then a solid line beats another dash. A double line of width 0.5 therefore beats a solid one
  // of width 3.
  const bool side_double = side.dash == model::DashStyle::Double;
  const bool neighbour_double = neighbour.dash == model::DashStyle::Double;
  if (side_double != neighbour_double) return side_double ? Strength::SideStronger : Strength::NeighbourStronger;
  // This comes after the double test, so a NaN width does not help a plain side against a double
  // neighbour. A NaN in either width gives the same answer, so swapping the arguments can also
  // report the first one as stronger.
  if (std::isnan(side.width) || std::isnan(neighbour.width)) return Strength::SideStronger;
  if (side.width != neighbour.width) {
    return side.width > neighbour.width ? Strength::SideStronger : Strength::NeighbourStronger;
  }
  // Equal means the same rank, not the same line: two dashes that are neither double nor solid tie
  // when their widths match.
  const bool side_solid = side.dash == model::DashStyle::Solid;
  const bool neighbour_solid = neighbour.dash == model::DashStyle::Solid;
  if (side_solid != neighbour_solid) return side_solid ? Strength::SideStronger : Strength::NeighbourStronger;
  return Strength::Equal;
}

// Only the width is set here; dash and colour are whatever a default LineStyle has. It serves both
// the printed grid lines and the frame around headings.
model::LineStyle black_line() {
  model::LineStyle line;
  line.width = 1.0;
  return line;
}

struct SideMaps {
  SideMap top, bottom, left, right;
};

// Names what the neighbour has to be for the side to stay: with Weaker a tie drops the side, with
// NotStronger a tie keeps it. The two sides of a shared edge are given opposite values, so a tie
// is settled for one of them.
enum class Keep { Weaker, NotStronger };

// Whether the side stays against the neighbour map along its segments.
bool side_stays(const model::LineStyle& side, const SideMap& map, std::size_t line, std::size_t from,
                std::uint64_t count, Keep keep) {
  // One segment is enough to keep the whole side. If a cell spans three columns and loses to the
  // neighbour on two of them but has none on the third, its side stays across all three.
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto found = map.find({line, from + i});
    if (found == map.end()) return true;
    const Strength strength = compare_sides(side, found->second);
    if (strength == Strength::SideStronger) return true;
    if (keep == Keep::NotStronger && strength == Strength::Equal) return true;
  }
  return false;
}

const char* align_word(std::uint8_t code) {
  switch (code) {
    case 0: return "top";
    case 1: return "horizon";
    default: return "bottom";
  }
}

}  // namespace

// Walks the rows from left to right and gives each cell the next column not held by a row span
// from above. Cells with a zero span, or with no column left, get no placement. The returned spans
// are cut to the table's size, so callers can add them to a position without passing the last
// line.
std::vector<CellPlacement> place_table_cells(const model::Table& table, std::size_t columns) {
  std::vector<CellPlacement> placements;
  std::vector<std::uint64_t> occupied(columns, 0);
  const std::size_t total = table.rows.size();
  for (std::size_t r = 0; r < total; ++r) {
    // Counting down before the cells of a row are placed is why the full span is stored below. A
    // cell of three rows in row 0 stores 3; rows 1 and 2 see 2 and 1 and skip the column, and row
    // 3 sees 0 and may use it.
    for (std::uint64_t& entry : occupied) {
      if (entry != 0) --entry;
    }
    std::size_t c = 0;
    const auto& cells = table.rows[r].cells;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const model::TableCell& cell = cells[i];
      // Skipped without moving the column, while i still counts it, so that a placement's cell
      // index stays valid in the model's row.
      if (cell.colspan == 0 || cell.rowspan == 0) continue;
      if (c >= columns) break;
      while (c < columns && occupied[c] != 0) ++c;
      if (c >= columns) break;
      // A colspan of 5 at column 3 of a four-column table becomes 1.
      const std::uint64_t s = std::max<std::uint64_t>(1, std::min<std::uint64_t>(cell.colspan, columns - c));
      const std::uint64_t span = std::min<std::uint64_t>(cell.rowspan, total - r);
      placements.push_back({r, i, c, span, s});
      if (span > 1) {
        for (std::size_t k = c; k < c + s; ++k) occupied[k] = span;
      }
      c += s;
    }
  }
  return placements;
}

// Works in passes that depend on their order: collect the declared sides of all placed cells,
// choose which of them each cell keeps, add printed grid lines where an edge is still free, and
// last put the frame on a table with headings. The boundary lines are the row lines where ties go
// to the cell above.
std::vector<std::vector<BorderBand>> resolve_border_bands(const model::Table& table, std::size_t columns,
                                                          std::span<const std::size_t> boundary_lines) {
  const std::size_t R = table.rows.size();
  const std::vector<CellPlacement> placements = place_table_cells(table, columns);
  const auto borders_of = [&](const CellPlacement& p) -> const auto& {
    return table.rows[p.row].cells[p.cell].borders;
  };
  SideMaps maps;
  for (const CellPlacement& p : placements) {
    const auto& borders = borders_of(p);
    if (!borders) continue;
    // A side is stored once per column or row it covers, so that cells of different spans can be
    // compared segment by segment. All sides have to be in the maps before the first choice is
    // made, since a cell is also compared with cells placed after it.
    for (std::uint64_t i = 0; i < p.col_span; ++i) {
      if (borders->top) maps.top[{p.row, p.column + i}] = *borders->top;
      if (borders->bottom) maps.bottom[{p.row + p.row_span, p.column + i}] = *borders->bottom;
    }
    for (std::uint64_t i = 0; i < p.row_span; ++i) {
      if (borders->left) maps.left[{p.column, p.row + i}] = *borders->left;
      if (borders->right) maps.right[{p.column + p.col_span, p.row + i}] = *borders->right;
    }
  }
  std::vector<std::vector<BorderBand>> bands(R);
  // Sized by the model's cells rather than by the placements, so that a cell without a placement
  // still has a default entry at its index.
  for (std::size_t r = 0; r < R; ++r) bands[r].resize(table.rows[r].cells.size());
  const bool headings = table_prints_headings(table);
  const auto is_boundary = [&](std::size_t line) {
    return std::find(boundary_lines.begin(), boundary_lines.end(), line) != boundary_lines.end();
  };
  for (const CellPlacement& p : placements) {
    const auto& borders = borders_of(p);
    const std::size_t bottom_line = p.row + p.row_span;
    // The foot is the widest finite line on the cell's lower edge, whichever cell ends up drawing
    // it. An own bottom of 0.5 above a top of 1.5 gives 1.5.
    double foot = borders && borders->bottom && std::isfinite(borders->bottom->width) ? borders->bottom->width : 0.0;
    for (std::uint64_t i = 0; i < p.col_span; ++i) {
      const auto below = maps.top.find({bottom_line, p.column + i});
      if (below != maps.top.end() && std::isfinite(below->second.width)) foot = std::max(foot, below->second.width);
    }
    // Stored before the early exit, because a cell without borders can still have a neighbour's
    // line at its foot.
    bands[p.row][p.cell].foot_width = foot;
    if (!borders) continue;
    BorderBand resolved;
    resolved.foot_width = foot;
    if (borders->bottom) {
      const model::LineStyle& side = *borders->bottom;
      if (!is_boundary(bottom_line)) {
        // With printed headings the bottom stays whatever the neighbour's strength. Elsewhere it
        // needs a weaker or missing neighbour on some segment, so a tie goes to the top of the
        // cell below.
        if (headings || side_stays(side, maps.top, bottom_line, p.column, p.col_span, Keep::Weaker)) {
          resolved.bottom = side;
        }
      } else if (side_stays(side, maps.top, bottom_line, p.column, p.col_span, Keep::NotStronger)) {
        resolved.bottom = side;
      } else {
        // Every neighbour beats it: the section above draws the strongest of them itself.
        std::optional<model::LineStyle> strongest;
        // A later line replaces the current one unless the current is strictly stronger, so widths
        // 2, 3, 2 give 3 and among equals the rightmost wins. The NaN test comes first because
        // compare_sides would otherwise hold on to the current line.
        for (std::uint64_t i = 0; i < p.col_span; ++i) {
          const auto found = maps.top.find({bottom_line, p.column + i});
          if (found == maps.top.end()) continue;
          const bool either_nan = strongest && (std::isnan(strongest->width) || std::isnan(found->second.width));
          if (!strongest || either_nan || compare_sides(*strongest, found->second) != Strength::SideStronger) {
            strongest = found->second;
          }
        }
        resolved.bottom = strongest;
      }
    }
    if (borders->top) {
      // The mirror of the rule for bottoms: a tie goes to this top on an ordinary line and to the
      // cell above on a boundary line.
      const Keep keep = is_boundary(p.row) ? Keep::Weaker : Keep::NotStronger;
      if (side_stays(*borders->top, maps.bottom, p.row, p.column, p.col_span, keep)) resolved.top = borders->top;
    }
    // Between columns a tie goes to the left side of the right-hand cell; boundary lines concern
    // rows only.
    if (borders->right &&
        side_stays(*borders->right, maps.left, p.column + p.col_span, p.row, p.row_span, Keep::Weaker)) {
      resolved.right = borders->right;
    }
    if (borders->left && side_stays(*borders->left, maps.right, p.column, p.row, p.row_span, Keep::NotStronger)) {
      resolved.left = borders->left;
    }
    // When no side is left the entry keeps its defaults and the foot width stored above.
    if (resolved.top || resolved.bottom || resolved.left || resolved.right) {
      resolved.nothing_to_paint = false;
      bands[p.row][p.cell] = resolved;
    }
  }
  if (table_prints_gridlines(table)) {
    EdgeSet horizontal_edges, vertical_edges;
    for (const CellPlacement& p : placements) {
      // A filled cell claims the edges on all four of its sides, which also keeps grid lines off
      // the adjoining sides of its neighbours.
      if (!table.rows[p.row].cells[p.cell].fill) continue;
      for (std::uint64_t i = 0; i < p.col_span; ++i) {
        horizontal_edges.insert({p.row, p.column + i});
        horizontal_edges.insert({p.row + p.row_span, p.column + i});
      }
      for (std::uint64_t i = 0; i < p.row_span; ++i) {
        vertical_edges.insert({p.column, p.row + i});
        vertical_edges.insert({p.column + p.col_span, p.row + i});
      }
    }
    // One taken segment blocks the whole side: a cell over columns 0 to 2 with a border under
    // column 1 alone gets no grid line below. The maps hold the declared sides, so one that lost
    // to its neighbour still counts as taken.
    const auto taken = [](const SideMap& a, const SideMap& b, const EdgeSet& edges, std::size_t line,
                          std::size_t from, std::uint64_t count) {
      for (std::uint64_t i = 0; i < count; ++i) {
        const Key key{line, from + i};
        if (a.contains(key) || b.contains(key) || edges.contains(key)) return true;
      }
      return false;
    };
    for (const CellPlacement& p : placements) {
      BorderBand& band = bands[p.row][p.cell];
      const auto add = [&](std::optional<model::LineStyle>& side, bool horizontal, std::size_t line,
                           std::size_t from, std::uint64_t count) {
        if (side) return;
        if (line == 0 && headings) return;
        const bool blocked = horizontal ? taken(maps.top, maps.bottom, horizontal_edges, line, from, count)
                                        : taken(maps.left, maps.right, vertical_edges, line, from, count);
        if (!blocked) side = black_line();
      };
      add(band.top, true, p.row, p.column, p.col_span);
      add(band.bottom, true, p.row + p.row_span, p.column, p.col_span);
      add(band.left, false, p.column, p.row, p.row_span);
      add(band.right, false, p.column + p.col_span, p.row, p.row_span);
      // The flag has to be worked out again, since a cell that had nothing to paint may just have
      // gained a side.
      band.nothing_to_paint = !(band.top || band.bottom || band.left || band.right);
    }
  }
  if (headings) {
    for (const CellPlacement& p : placements) {
      const bool top = p.row == 0;
      const bool left = p.column == 0;
      const bool right = p.column + p.col_span == columns;
      const bool bottom = p.row + p.row_span == R;
      if (!top && !left && !right && !bottom) continue;
      BorderBand& band = bands[p.row][p.cell];
      // The frame replaces a missing side and a side of width 1 or less, but leaves a double or
      // wider one. The negated comparison also replaces a NaN width. A side of 0.5 becomes the
      // black line, one of 2 stays.
      const auto frame = [](std::optional<model::LineStyle>& side) {
        if (!side || (side->dash != model::DashStyle::Double && !(side->width > 1.0))) side = black_line();
      };
      if (top) frame(band.top);
      if (left) frame(band.left);
      if (right) frame(band.right);
      if (bottom) frame(band.bottom);
      band.nothing_to_paint = !(band.top || band.bottom || band.left || band.right);
    }
  }
  return bands;
}

// Appends the table to out and returns the first error of a section at once; out then holds an
// unfinished table without the text that belongs before it.
ConvertOutcome<void> write_table(std::string& out, const model::Table& table, TypstGenContext& context) {
  TableCellState state;
  state.pixel_snapped = table_pixel_snapped(table);
  state.pixel_size = table_pixel_size(table);
  // A size that is not finite counts as absent, so that measure_settings falls back to 1 for a
  // snapped table.
  if (state.pixel_size && !std::isfinite(*state.pixel_size)) state.pixel_size.reset();
  if (const auto v = table.cell_vertical_alignment; v <= 2) state.table_v_align = v;
  state.table_aligned = table.alignment == 1 || table.alignment == 2;
  state.slide_table = context.in_fixed_element;
  state.pad_cell_shift = context.table_depth <= 1 && context.block_depth <= 1 && !context.in_fixed_element;
  state.default_tab_interval = context.default_tab_stop.value_or(context.tab_stop);
  state.line_boxes_allowed = context.flow_page_mode;

  SheetPieces pieces;
  // The cell writers collect shared pieces through this pointer. It refers to a local, so nothing
  // may keep it beyond this call.
  if (state.pixel_snapped) state.sheet_pieces = &pieces;
  // A sheet binds its cells' settings before its own table, so that each piece of a long
  // sheet holds the bindings it calls.
  markup::CallBindings sheet_calls("zvk-sheet-", context.sheet_call_counter);
  // Declared after the bindings it is given, so that the scope ends before they are destroyed.
  std::optional<markup::CallBindingScope> binding;
  if (state.pixel_snapped) binding.emplace(sheet_calls);
  // An offset rather than an iterator, because out may reallocate while the cells are appended.
  const std::size_t table_start = out.size();

  const std::uint8_t paint_mode = table_paint_mode(table);
  std::optional<std::string> label;
  double scale = 1.0;
  if (paint_mode == 1) {
    const std::uint64_t n = context.table_counter++;
    // Caps the scale at 1: a pixel size of 0.75 is used as it is, 1.5 becomes 1. Without snapping
    // or a positive size it stays 1.
    if (state.pixel_snapped && state.pixel_size && *state.pixel_size > 0) scale = std::min(*state.pixel_size, 1.0);
    const char* const advances = markup::natural_glyph_advances() ? "-natural" : "";
    // A reach other than the usual printer dot rides in the label for the fill pass.
    const double reach = context.sheet_fill_reach;
    // The tolerance keeps rounding noise from counting as a reach of its own. Table 3 with natural
    // advances and the usual reach is labelled zvk-excel-fill-3-natural- followed by the scale.
    const bool own_reach = std::isfinite(reach) && reach > 0 && std::abs(reach - render::kExcelPrinterDot) > 1e-9;
    label = "zvk-excel-fill-" + std::to_string(n) + advances + (own_reach ? "-r" + num(reach) : std::string()) + "-" +
            num(scale);
  }
  // A sheet page whose rows and columns the pagination fixed draws its fills and lines on
  // a layer under the table.
  const bool layered = std::exchange(context.sheet_layer_allowed, false) && state.pixel_snapped &&
                       !state.table_aligned && !table.column_widths.empty() && !table_omits_row_heights(table) &&
                       std::all_of(table.rows.begin(), table.rows.end(), [](const model::TableRow& row) {
                         // The row tops of the layer are sums of these heights and read them
                         // without a further check, so one row without a usable height rules the
                         // layer out.
                         return row.exact_height && std::isfinite(*row.exact_height) && *row.exact_height >= 0;
                       });
  // Typst strokes table cells by default, which would add lines to the borders that the cells draw
  // themselves.
  out += "#table(\n  stroke: none,\n";
  if (state.table_v_align) out += std::string("  align: ") + align_word(*state.table_v_align) + ",\n";
  if (table.default_cell_margins) out += "  inset: " + format_insets(*table.default_cell_margins) + ",\n";

  // Spaced cells: each grid column gives the gap beside it, the outer ones the edge's too.
  const double gap = table.cell_gap && std::isfinite(*table.cell_gap) && *table.cell_gap > 0 &&
                             !state.pixel_snapped && !state.slide_table
                         ? *table.cell_gap
                         : 0.0;
  // The gaps come out of the columns so that the total width holds. Three columns of 100 with a
  // gap of 6 become 91, 94 and 91; with two gutters of 6 and the padding of 6 on both sides that
  // is 300 again.
  std::vector<double> tracks = table.column_widths;
  if (gap > 0) {
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      const double edges = (i == 0 ? gap / 2 : 0.0) + (i + 1 == tracks.size() ? gap / 2 : 0.0);
      tracks[i] = std::max(0.0, tracks[i] - gap - edges);
    }
  }
  std::size_t columns = 0;
  if (!tracks.empty()) {
    columns = tracks.size();
    out += "  columns: (";
    for (std::size_t i = 0; i < columns; ++i) {
      if (i > 0) out += ", ";
      out += pt(tracks[i]);
    }
    out += "),\n";
  } else if (!table.rows.empty()) {
    // Without widths the row with the most cells sets the count. A count below 2 is not written,
    // as Typst makes one column by default.
    for (const model::TableRow& row : table.rows) columns = std::max(columns, row.cells.size());
    if (columns >= 2) out += "  columns: " + std::to_string(columns) + ",\n";
  }
  if (gap > 0) out += "  gutter: " + pt(gap) + ",\n";
  const bool explicit_heights = !table_omits_row_heights(table);
  if (explicit_heights && std::any_of(table.rows.begin(), table.rows.end(),
                                      [](const model::TableRow& row) { return row.exact_height.has_value(); })) {
    out += "  rows: (";
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
      if (i > 0) out += ", ";
      const auto& height = table.rows[i].exact_height;
      // A missing or non-finite height becomes auto, so the list keeps one entry per row and the
      // later heights stay with their rows.
      out += height && std::isfinite(*height) ? pt(*height) : std::string("auto");
    }
    out += "),\n";
  }
  std::vector<std::uint64_t> counters(columns, 0);

  const std::size_t R = table.rows.size();
  // The rows split into h heading rows, k rows before the titles, T title rows and the body. Each
  // count is capped by what the earlier caps leave, so the subtractions cannot wrap below zero.
  // Ten rows with headings, two header rows and an offset of 3 give h = 1, k = 3 and titles from
  // row 4, with room for 6.
  const std::size_t h = table_prints_headings(table) && R > 0 ? 1 : 0;
  const std::size_t t0 = static_cast<std::size_t>(std::min<std::uint64_t>(table.header_rows, R - h));
  const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(table_header_offset(table), R - h - t0));
  const std::size_t title_room = R - h - k;
  std::size_t T = t0;
  // Extends the titles until no cell in them spans into the body. T is read again on each turn, so
  // rows drawn in are checked too: from T = 1, a span of 3 in the first row gives 3, and a span of
  // 2 in the third then gives 4, if there is room.
  for (std::size_t i = 0; i < T; ++i) {
    for (const model::TableCell& cell : table.rows[h + k + i].cells) {
      const std::uint64_t reach = std::min<std::uint64_t>(i + static_cast<std::uint64_t>(cell.rowspan), title_room);
      T = std::max<std::size_t>(T, static_cast<std::size_t>(reach));
    }
  }
  std::vector<std::size_t> boundaries;
  if (h == 1 && R >= 2) boundaries.push_back(1);
  // A line is listed only when rows follow it, as the table's last line has no section below.
  if (T > 0 && h + k + T < R) boundaries.push_back(h + k + T);

  std::vector<std::vector<BorderBand>> bands;
  if (paint_mode == 1 || paint_mode == 2) {
    const std::span<const std::size_t> lines =
        paint_mode == 1 ? std::span<const std::size_t>(boundaries) : std::span<const std::size_t>();
    bands = resolve_border_bands(table, columns, lines);
  }
  CellGrid grid;
  grid.paint_mode = paint_mode == 0 ? std::nullopt : std::optional<std::uint8_t>(paint_mode);
  grid.column_widths = tracks;
  grid.columns = columns;
  grid.counters = counters;
  // Five points is also Typst's own cell inset, which applies when no inset is written above.
  grid.padding = table.default_cell_margins.value_or(model::Insets{5, 5, 5, 5});
  grid.explicit_row_heights = explicit_heights;
  grid.total_rows = R;
  SheetLayer layer;
  std::vector<double> row_tops;
  std::vector<double> column_lefts;
  if (layered) {
    row_tops.reserve(R + 1);
    row_tops.push_back(0.0);
    // Running sums with one entry more than there are rows: heights 15 and 20 give 0, 15 and 35,
    // the last being the full height.
    for (const model::TableRow& row : table.rows) row_tops.push_back(row_tops.back() + *row.exact_height);
    column_lefts.reserve(columns + 1);
    column_lefts.push_back(0.0);
    // A width that is not finite counts as 0, so that the later positions stay finite.
    for (const double width : table.column_widths) column_lefts.push_back(column_lefts.back() + finite_or(width, 0.0));
    layer.row_tops = row_tops;
    layer.column_lefts = column_lefts;
    if (label) layer.fill_inset = render::kExcelFillInset;
    layer.fill_reach = context.sheet_fill_reach;
    layer.places_text = true;
    grid.layer = &layer;
  }
  const std::span<const model::TableRow> rows(table.rows);
  const auto section = [&](std::size_t from, std::size_t count, std::string_view indent) -> ConvertOutcome<void> {
    // The grid is shared by all sections, and only the first row and the bands change. The bands
    // are cut to the same range as the rows, so both are indexed from the start of the section.
    grid.first_row = from;
    if (!bands.empty()) grid.bands = std::span<const std::vector<BorderBand>>(bands).subspan(from, count);
    return write_table_cells(out, rows.subspan(from, count), grid, indent, state, context);
  };
  if (h == 1) {
    out += "  table.header(repeat: true,\n";
    if (auto written = section(0, 1, "    "); !written) return written;
    out += "  ),\n";
  }
  if (k > 0) {
    // Typst lets headers repeat together when their levels ascend, so this one takes level 2 after
    // the headings and leaves them repeating while it does not repeat itself.
    out += h == 1 ? "  table.header(repeat: false, level: 2,\n" : "  table.header(repeat: false,\n";
    if (auto written = section(h, k, "    "); !written) return written;
    out += "  ),\n";
  }
  if (T > 0) {
    // Headings and preceding rows give level 3, one of them gives 2. Level 1 is Typst's default
    // and is not written.
    const std::size_t level = 1 + h + (k > 0 ? 1 : 0);
    out += level >= 2 ? "  table.header(level: " + std::to_string(level) + ",\n" : std::string("  table.header(\n");
    if (auto written = section(h + k, T, "    "); !written) return written;
    out += "  ),\n";
  }
  if (auto written = section(h + k + T, R - (h + k + T), "  "); !written) return written;
  out += ")";
  // A Typst label attaches to the element just before it, so it has to follow the table's
  // parenthesis directly, ahead of any closing bracket.
  if (label) out += "<" + *label + ">";
  // Closes the padding whose opening is inserted at the end. The bracket for the paragraph
  // settings comes after it because that wrapper is the outer one.
  if (gap > 0) out += "]";
  // Word 2010's layout keeps no widows or orphans in a table's cells: a row breaks after
  // any of its lines. Word 2013's keeps them as on the page, a row moving whole to the
  // next page rather than leave one line of a paragraph at the foot.
  const bool word_cells =
      context.flow_section && !state.pixel_snapped && !state.slide_table && markup::legacy_compat_layout();
  if (word_cells) out += "]";
  std::string under;
  if (layered) {
    // The table goes where every cell with content was placed.
    if (layer.table_cells == 0) out.resize(table_start);
    // With both edges on the baseline the font's ascent and descent add nothing to a line's
    // height. The braces limit the setting to this text.
    const auto on_baselines = [](const std::string& text) {
      return "#{\nset text(top-edge: \"baseline\", bottom-edge: \"baseline\")\n" + text + "}";
    };
    if (const std::string cells = layer.placed_text.finish_cells(); !cells.empty()) out += on_baselines(cells);
    // The glyph pacing finds the text placed at its natural advances by the label.
    if (const std::string lines = layer.placed_text.finish_lines(); !lines.empty()) {
      out += "#place(top + left)[#block(width: 100%)[" + on_baselines(lines) + "]<" +
             std::string(render::kExcelPlacedTextLabel) + ">]";
    }
    // Closes the block opened in the text inserted before the table.
    out += "]";
    // The glyph pacing finds the page's text by the label, on the table or on the block.
    if (label) out += "<" + *label + ">";
    // At the table's top left corner and before it: under every cell.
    under = "#block(width: " + pt(column_lefts.back()) + ", height: " + pt(row_tops.back()) +
            ")[#place(top + left)[#{\n" + write_sheet_layer(layer) + "}]";
  }
  out += "\n";
  // Definitions have to precede the markup that uses them and are complete only now. The layer
  // occurs only with snapped tables, the paragraph settings and the padding only without snapping,
  // so the layer's block is not mixed with those wrappers.
  out.insert(table_start, pieces.definitions + sheet_calls.definitions() + under +
                              (word_cells ? "#[#set text(costs: (widow: 0%, orphan: 0%))\n" : "") +
                              (gap > 0 ? "#pad(" + pt(gap) + ")[" : ""));
  return {};
}

}  // namespace kestrevane::typst_gen
