/*
 * Turns a parsed table into the model's table: a first pass gathers each cell's properties and
 * converted content into pending rows, and the later steps work on the whole grid. Their order
 * matters: the style settles shading and bold before text colours and column widths are worked
 * out, and right-to-left mirroring moves cells before the vertical merge takes pointers to them.
 * The context's fallback fields are shared with nested conversions, so they are swapped in and put
 * back around each cell. Floating tables take the same path and get a placement, which
 * place_section_tables resolves against the page.
 */
#include "kestrevane/parser/docx/walk/tables.h"

#include "kestrevane/parser/docx/walk/automatic_color.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include "base/utf8.h"
#include "kestrevane/fonts/face_resolution.h"
#include "kestrevane/parser/docx/walk/lists.h"
#include "kestrevane/parser/docx/walk/paragraphs.h"
#include "kestrevane/parser/docx/walk/table_style_text.h"
#include "kestrevane/parser/docx/prescan/table_styles.h"
#include "kestrevane/parser/docx/objects/word_bounds.h"
#include "kestrevane/parser/docx/walk/docx_body.h"
#include "kestrevane/parser/hex_color.h"

namespace kestrevane::parser::docx::inline walk {

namespace {

// Slack in points when sums of column widths are compared, so that rounding alone does not count
// as an overflow.
constexpr double kWidthTolerance = 0.05;
// Word's cell padding when neither the table nor a style says otherwise.
constexpr double kDefaultSideMargin = 0.48;

// Slots of BorderSettings. The inside slots are filled for cells as well, but only a table's are
// read; a cell's own settings are used for its four outer sides.
enum Side : std::size_t { kTop = 0, kBottom = 1, kLeft = 2, kRight = 3, kInsideH = 4, kInsideV = 5 };

// Borders made of several lines, triple and thin-thick ones included, all become Double, and a
// type not named here is drawn solid.
model::DashStyle dash_for(const std::string& type) {
  if (type == "dashed" || type == "dashSmallGap") return model::DashStyle::Dash;
  if (type == "dotted") return model::DashStyle::Dot;
  if (type == "dotDash" || type == "dashDotStroked") return model::DashStyle::DashDot;
  if (type == "dotDotDash") return model::DashStyle::DashDotDot;
  static constexpr std::string_view kDouble[] = {
      "double",           "triple",           "thinThickSmallGap",     "thickThinSmallGap",
      "thinThickMediumGap", "thickThinMediumGap", "thinThickLargeGap",  "thickThinLargeGap",
      "thinThickThinSmallGap", "thinThickThinMediumGap", "thinThickThinLargeGap"};
  for (std::string_view name : kDouble) {
    if (type == name) return model::DashStyle::Double;
  }
  return model::DashStyle::Solid;
}

// Margins are read by the rule for widths, so a side given in a unit other than dxa counts as not
// stated.
std::optional<double> margin_side(const std::optional<DocxTableWidth>& side) { return cell_fixed_width(side); }

// Tests whether a side is present, not its value: a side stated as 0 counts.
bool has_dxa_side(const std::optional<DocxTableMargins>& margins) {
  return margins && (margin_side(margins->top) || margin_side(margins->right) || margin_side(margins->bottom) ||
                     margin_side(margins->left));
}

// A cell between parsing and the final model. `borders` holds only lines to draw, while `settings`
// also tells a side stated as borderless from one not mentioned, which decides whether a
// lower-ranking border may show.
struct PendingCell {
  std::optional<double> fixed_width;
  std::optional<model::Insets> margins;
  std::vector<model::Block> blocks;
  std::optional<std::string> vertical_merge;
  std::optional<model::CellBorders> borders;
  BorderSettings settings{};
  std::uint64_t grid_column = 0;
  std::optional<model::Rgb> shading;
  std::uint32_t grid_span = 1;
  std::uint8_t vertical_align = model::kCodeNotSet;
  // Keeps the style's fill out even when the cell's own shading gives no colour, as with "auto".
  bool shading_stated = false;
};

// `height` is exact and `min_height` a lower bound; at most one of them is set.
struct PendingRow {
  std::optional<double> height;
  std::optional<double> min_height;
  std::vector<PendingCell> cells;
  bool cant_split = false;
};

// An unspecified setting leaves the side as it is, so layers can be applied one after another from
// the lowest rank to the highest, and a stated absence erases what the lower ones drew.
void apply_setting(const BorderSetting& setting, std::optional<model::LineStyle>& side) {
  if (setting.kind == BorderSetting::Kind::NoBorder) side.reset();
  if (setting.kind == BorderSetting::Kind::Border) side = setting.line;
}

// The furthest right edge of any cell, 0 without cells: cells at column 0 with span 2 and at
// column 2 with span 3 give 5.
std::uint64_t grid_column_count(const std::vector<PendingRow>& rows) {
  std::uint64_t count = 0;
  for (const PendingRow& row : rows) {
    for (const PendingCell& cell : row.cells) count = std::max(count, cell.grid_column + cell.grid_span);
  }
  return count;
}

// Sides the cell leaves out take the table's defaults, so the result is always a full set. A cell
// without a margins element gets none, which leaves room for the style's conditional margins
// later.
std::optional<model::Insets> cell_margins(const std::optional<DocxTableMargins>& margins,
                                          const model::Insets& defaults) {
  if (!margins) return std::nullopt;
  return model::Insets{.top = margin_side(margins->top).value_or(defaults.top),
                       .right = margin_side(margins->right).value_or(defaults.right),
                       .bottom = margin_side(margins->bottom).value_or(defaults.bottom),
                       .left = margin_side(margins->left).value_or(defaults.left)};
}

// 1 is centre and 2 is bottom, the codes even_row_margins tests for. An absent value equals
// neither keyword and stays not set.
std::uint8_t vertical_align_code(const std::optional<std::string>& value) {
  if (value == "center") return 1;
  if (value == "bottom") return 2;
  return model::kCodeNotSet;
}

// Cells that are neither centred nor bottom-aligned share the row's largest top and
// bottom margins, as Word lays them out on one baseline.
void even_row_margins(PendingRow& row, const model::Insets& defaults) {
  // Starting from the defaults means the row's shared margins never fall below them. With defaults
  // of 0 and cells at 2 and 5 on top, both cells end at 5.
  double top = defaults.top;
  double bottom = defaults.bottom;
  for (const PendingCell& cell : row.cells) {
    if (cell.vertical_align == 1 || cell.vertical_align == 2) continue;
    const model::Insets& m = cell.margins ? *cell.margins : defaults;
    top = std::max(top, m.top);
    bottom = std::max(bottom, m.bottom);
  }
  for (PendingCell& cell : row.cells) {
    if (cell.vertical_align == 1 || cell.vertical_align == 2) continue;
    const model::Insets m = cell.margins ? *cell.margins : defaults;
    // A cell already at the row's margins is left untouched, so one without margins of its own
    // keeps following the table's defaults.
    if (m.top == top && m.bottom == bottom) continue;
    cell.margins = model::Insets{.top = top, .right = m.right, .bottom = bottom, .left = m.left};
  }
}

// Floating pictures laid out in the cell hold its row open; nested tables are not looked into.
std::optional<double> tallest_cell_picture(const std::vector<DocxBodyElement>& content, std::uint32_t depth) {
  std::optional<double> tallest;
  // Content controls can hold further content controls, so the search stops at a fixed depth and
  // reports no picture from below it.
  if (depth > kMaxTableDepth) return tallest;
  for (const DocxBodyElement& item : content) {
    std::optional<double> height;
    if (item.kind == DocxBodyKind::Paragraph) height = max_in_cell_picture_height(item.paragraph.children);
    if (item.kind == DocxBodyKind::StructuredDocumentTag) height = tallest_cell_picture(item.content, depth + 1);
    if (height && std::isfinite(*height)) tallest = std::max(tallest.value_or(*height), *height);
  }
  return tallest;
}

std::vector<model::Block> convert_cell_content(const DocxTableCell& cell, const ConversionTables& tables,
                                               DocxContext& context, std::uint32_t depth,
                                               std::optional<double> space_after,
                                               std::optional<model::LineSpacing> line_spacing) {
  // The cell's fallbacks replace the surrounding ones even when empty, so a cell of a nested table
  // does not inherit the outer cell's spacing. They are put back before returning, for the content
  // that follows.
  const std::optional<double> saved = std::exchange(context.fallback_space_after, space_after);
  const std::optional<model::LineSpacing> saved_line = std::exchange(context.fallback_line_spacing, line_spacing);
  const bool saved_control = std::exchange(context.in_body_control, false);
  std::vector<BodyItem> items = convert_docx_children(cell.content, tables, context, depth + 1);
  context.in_body_control = saved_control;
  // A paragraph mark still pending in the context belongs to this cell. It becomes the last item
  // here, before lists are grouped, instead of staying in the context for whatever is converted
  // next.
  if (auto mark = take_pending_paragraph_mark(context)) {
    items.emplace_back();
    items.back().blocks.push_back(std::move(*mark));
  }
  std::vector<model::Block> blocks;
  if (tables.numbering) {
    // A cell's list paragraphs become lists, as in the body.
    blocks = group_section_lists(std::move(items), *tables.numbering, context.cell_lists);
  } else {
    for (BodyItem& item : items) {
      for (model::Block& block : item.blocks) blocks.push_back(std::move(block));
    }
  }
  context.fallback_space_after = saved;
  context.fallback_line_spacing = saved_line;
  return blocks;
}

// Turns the grid around: in 3 columns a cell at column 0 with span 2 ends at 2 and moves to column
// 1, and the one at column 2 moves to 0. Cells and widths are then reversed, so both run from left
// to right again.
void mirror_right_to_left(std::vector<PendingRow>& rows, std::vector<double>& widths) {
  // Cells and widths have to turn about the same axis, so the longer of the two sets the column
  // count.
  const std::uint64_t columns = std::max<std::uint64_t>(grid_column_count(rows), widths.size());
  for (PendingRow& row : rows) {
    for (PendingCell& cell : row.cells) {
      const std::uint64_t end = cell.grid_column + cell.grid_span;
      // The test keeps the unsigned subtraction from wrapping.
      cell.grid_column = end > columns ? 0 : columns - end;
      // Lines, settings and margins are swapped together, because the table borders applied after
      // the mirroring read the settings by side.
      if (cell.borders) std::swap(cell.borders->left, cell.borders->right);
      std::swap(cell.settings[kLeft], cell.settings[kRight]);
      if (cell.margins) std::swap(cell.margins->left, cell.margins->right);
    }
    std::reverse(row.cells.begin(), row.cells.end());
  }
  std::reverse(widths.begin(), widths.end());
}

bool is_continue(const PendingCell& cell) { return cell.vertical_merge == "continue"; }

// Per row, the index of the cell at each grid column.
std::vector<std::unordered_map<std::uint64_t, std::size_t>> index_by_column(const std::vector<PendingRow>& rows) {
  // Merging looks for the cell below by grid column, since spans in a row make a cell's position
  // in the list differ from its column.
  std::vector<std::unordered_map<std::uint64_t, std::size_t>> index(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t i = 0; i < rows[r].cells.size(); ++i) index[r].emplace(rows[r].cells[i].grid_column, i);
  }
  return index;
}

// `sources` runs parallel to `rows`, cell by cell. It points into the pending rows given to
// merge_vertically, so those must stay alive and unmoved while it is read.
struct FinalRows {
  std::vector<model::TableRow> rows;
  std::vector<std::vector<const PendingCell*>> sources;  // the pending cell of each final cell
};

// A "continue" cell joins the merge above it; one that no merge reaches stays an
// ordinary cell with its content, so the cells after it keep their columns.
FinalRows merge_vertically(const std::vector<PendingRow>& rows) {
  const auto index = index_by_column(rows);
  // Marks the continue cells swallowed by a merge above them; they get no cell in the final rows.
  std::vector<std::vector<bool>> covered(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) covered[r].assign(rows[r].cells.size(), false);
  std::vector<std::vector<std::uint32_t>> spans(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    spans[r].assign(rows[r].cells.size(), 1);
    for (std::size_t i = 0; i < rows[r].cells.size(); ++i) {
      const PendingCell& cell = rows[r].cells[i];
      if (cell.vertical_merge != "restart") continue;
      std::uint32_t span = 1;
      // Walks down while a continue cell starts at the same grid column; the widths of the two
      // cells are not compared. In one column, restart, continue, continue, plain gives a span of
      // 3 and two covered cells.
      for (std::size_t below = r + 1; below < rows.size(); ++below) {
        const auto found = index[below].find(cell.grid_column);
        // A row with no cell starting at this column, or with one that does not continue, ends the
        // merge.
        if (found == index[below].end() || !is_continue(rows[below].cells[found->second])) break;
        if (covered[below][found->second]) break;
        covered[below][found->second] = true;
        ++span;
      }
      spans[r][i] = span;
    }
  }
  FinalRows out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    model::TableRow& row = out.rows.emplace_back();
    auto& sources = out.sources.emplace_back();
    row.exact_height = rows[r].height;
    row.min_height = rows[r].min_height;
    row.row_flag = rows[r].cant_split ? 1 : 0;
    for (std::size_t i = 0; i < rows[r].cells.size(); ++i) {
      // A covered cell is dropped with its content, so the positions in the final row no longer
      // match those in the pending row; `sources` keeps the link.
      if (covered[r][i]) continue;
      const PendingCell& pending = rows[r].cells[i];
      model::TableCell& cell = row.cells.emplace_back();
      cell.blocks = pending.blocks;
      cell.margins = pending.margins;
      cell.borders = pending.borders;
      cell.fill = pending.shading;
      cell.vertical_alignment = pending.vertical_align;
      cell.colspan = pending.grid_span;
      cell.rowspan = spans[r][i];
      sources.push_back(&pending);
    }
  }
  return out;
}

void apply_table_borders_to_cells(FinalRows& final_rows, const std::vector<PendingRow>& pending,
                                  const BorderSettings& table) {
  // A table that states no side leaves the cells as they are, with the borders their style gave
  // them.
  const bool any = std::any_of(table.begin(), table.end(), [](const BorderSetting& s) {
    return s.kind != BorderSetting::Kind::Unspecified;
  });
  if (!any) return;
  const std::uint64_t rows = final_rows.rows.size();
  // Counted on the pending rows, where covered cells still stand and each cell knows its grid
  // column.
  const std::uint64_t columns = grid_column_count(pending);
  for (std::size_t r = 0; r < final_rows.rows.size(); ++r) {
    for (std::size_t i = 0; i < final_rows.rows[r].cells.size(); ++i) {
      model::TableCell& cell = final_rows.rows[r].cells[i];
      const PendingCell& source = *final_rows.sources[r][i];
      model::CellBorders borders = cell.borders.value_or(model::CellBorders{});
      // The cell's own statement decides its side, an explicit absence included; otherwise the
      // table's setting for that position applies, and an unspecified one changes nothing.
      const auto side = [&](std::size_t own, const BorderSetting& positional, std::optional<model::LineStyle>& line) {
        if (source.settings[own].kind != BorderSetting::Kind::Unspecified) {
          apply_setting(source.settings[own], line);
        } else {
          apply_setting(positional, line);
        }
      };
      const std::uint64_t c = source.grid_column;
      const std::uint64_t s = source.grid_span;
      side(kTop, r == 0 ? table[kTop] : table[kInsideH], borders.top);
      // A merged cell reaches the table's bottom through its span: in 4 rows, a cell in row 2
      // spanning 2 gives 2 + 2 >= 4 and takes the outer bottom border, not the inside one.
      side(kBottom, r + cell.rowspan >= rows ? table[kBottom] : table[kInsideH], borders.bottom);
      side(kLeft, c == 0 ? table[kLeft] : table[kInsideV], borders.left);
      side(kRight, c + s >= columns ? table[kRight] : table[kInsideV], borders.right);
      // A cell left without any line stores no borders at all, rather than an empty set.
      if (borders.top || borders.bottom || borders.left || borders.right) {
        cell.borders = borders;
      } else {
        cell.borders.reset();
      }
    }
  }
}


// Callers rule out 2, the value for not stated, before coming here; what is left is on for 1 and
// off otherwise.
model::TriState tri_state(std::uint8_t flag) { return flag == 1 ? model::TriState::On : model::TriState::Off; }

// Fills only what the run leaves open, so formatting the run already carries outranks the table
// style's.
void apply_format_to_text_style(model::TextStyle& style, const TableCellFormat& format) {
  if (!style.color && format.text_color) style.color = format.text_color;
  if (style.bold == model::TriState::NotSet && format.bold != 2) style.bold = tri_state(format.bold);
  if (style.all_caps == model::TriState::NotSet && format.caps != 2) style.all_caps = tri_state(format.caps);
}

void apply_format_to_paragraph(model::Paragraph& paragraph, const TableCellFormat& format) {
  if (paragraph.style.alignment == model::kCodeNotSet) paragraph.style.alignment = format.alignment;
  for (model::Run& run : paragraph.runs) apply_format_to_text_style(run.style, format);
  // The paragraph mark takes it too, and with it the list number Word draws in the mark's look.
  if (paragraph.style.aux_style) apply_format_to_text_style(*paragraph.style.aux_style, format);
  if (paragraph.style.mark_style) apply_format_to_text_style(*paragraph.style.mark_style, format);
}

// Reaches the cell's paragraphs and those in its lists. Other blocks, such as a nested table, are
// passed over.
void apply_format_to_text(std::vector<model::Block>& blocks, const TableCellFormat& format) {
  for (model::Block& block : blocks) {
    if (auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) {
      apply_format_to_paragraph(*paragraph, format);
    } else if (auto* list = std::get_if<model::List>(&block.kind)) {
      for (model::ListItem& item : list->items) {
        for (model::Paragraph& item_paragraph : item.paragraphs) apply_format_to_paragraph(item_paragraph, format);
      }
    }
  }
}

// The style's sides by position, the table's stated sides over them, the conditional
// parts over those, and the cell's own stated sides last.
void apply_table_style_to_cells(std::vector<PendingRow>& rows, const ResolvedTableStyle& style,
                                const BorderSettings& table) {
  const std::uint64_t row_count = rows.size();
  const std::uint64_t columns = grid_column_count(rows);
  // Part 0 is the whole table; 1 and 2 are the first and last row, 3 and 4 the first and last
  // column, 5 and 6 the alternating row bands, 7 and 8 the alternating column bands.
  const TableCellFormat& base = style.style->parts[0];
  const TableStyleRef& look = style.look;
  // The cells whose band gives them a top (1) or bottom (2) rule.
  std::vector<std::vector<std::uint8_t>> banded(row_count);
  for (std::uint64_t r = 0; r < row_count; ++r) {
    banded[r].assign(rows[r].cells.size(), 0);
    for (std::size_t k = 0; k < rows[r].cells.size(); ++k) {
      PendingCell& cell = rows[r].cells[k];
      const std::uint64_t c = cell.grid_column;
      const std::uint64_t s = cell.grid_span;
      // Supplies the fill, margins and text formatting for this position. Borders are not taken
      // from it: they are layered from the separate parts below, because which side applies
      // depends on where the cell stands in each part.
      const TableCellFormat format = resolve_cell_format(style, r, row_count, c, s, columns);
      const bool first_row = r == 0;
      const bool last_row = r + 1 == row_count;
      const bool first_column = c == 0;
      const bool last_column = c + s >= columns;
      // An edge between two rows is the bottom of one and the top of the next, so both cells take
      // the inside rule; only cells at the table's rim take its outer sides.
      model::CellBorders sides{
          .top = format_side(first_row ? base.border_top : base.border_inside_h),
          .bottom = format_side(last_row ? base.border_bottom : base.border_inside_h),
          .left = format_side(first_column ? base.border_left : base.border_inside_v),
          .right = format_side(last_column ? base.border_right : base.border_inside_v)};
      apply_setting(table[first_row ? kTop : kInsideH], sides.top);
      apply_setting(table[last_row ? kBottom : kInsideH], sides.bottom);
      apply_setting(table[first_column ? kLeft : kInsideV], sides.left);
      apply_setting(table[last_column ? kRight : kInsideV], sides.right);
      // A side the part does not set keeps what the layers beneath it gave.
      const auto overlay = [&](const TableCellFormat& part) {
        if (format_side_set(part.border_top)) sides.top = part.border_top;
        if (format_side_set(part.border_bottom)) sides.bottom = part.border_bottom;
        if (format_side_set(part.border_left)) sides.left = part.border_left;
        if (format_side_set(part.border_right)) sides.right = part.border_right;
      };
      const auto& parts = style.style->parts;
      // A band is a region of its own: its outer sides on its ends, its inside ones between.
      // Header and total rows are not banded.
      if (look.h_band && !(first_row && look.first_row) && !(last_row && look.last_row)) {
        // Bands are counted from below a header row: with one, row 1 is band 0 and takes part 5,
        // row 2 is band 1 and takes part 6. Without one, row 0 is band 0.
        const std::uint64_t band = look.first_row && r >= 1 ? r - 1 : r;
        const TableCellFormat& part = parts[band % 2 == 0 ? 5 : 6];
        // The bit records that a band supplied this rule, for the pass over neighbouring rows at
        // the end; the comma keeps both assignments under the condition.
        if (format_side_set(part.border_top)) sides.top = part.border_top, banded[r][k] |= 1;
        if (format_side_set(part.border_bottom)) sides.bottom = part.border_bottom, banded[r][k] |= 2;
        // A row band runs across the whole table, so its outer left and right belong to the first
        // and last column only.
        const model::LineStyle& left = first_column ? part.border_left : part.border_inside_v;
        const model::LineStyle& right = last_column ? part.border_right : part.border_inside_v;
        if (format_side_set(left)) sides.left = left;
        if (format_side_set(right)) sides.right = right;
      }
      if (look.v_band) {
        // Counted in grid columns, not cells, and from after a first column that has its own look:
        // column 1 is then band 0 and takes part 7. Column bands come after row bands, so they win
        // where both set a side.
        const std::uint64_t band = look.first_column && c >= 1 ? c - 1 : c;
        const TableCellFormat& part = parts[band % 2 == 0 ? 7 : 8];
        if (format_side_set(part.border_left)) sides.left = part.border_left;
        if (format_side_set(part.border_right)) sides.right = part.border_right;
        const model::LineStyle& top = first_row ? part.border_top : part.border_inside_h;
        const model::LineStyle& bottom = last_row ? part.border_bottom : part.border_inside_h;
        if (format_side_set(top)) sides.top = top;
        if (format_side_set(bottom)) sides.bottom = bottom;
      }
      // Later overlays win, so in a corner cell the row's part prevails over the column's, and in
      // a table of one row the last row's part prevails over the first row's.
      if (first_column && look.first_column) overlay(parts[3]);
      if (c + s == columns && look.last_column) overlay(parts[4]);
      if (first_row && look.first_row) overlay(parts[1]);
      if (last_row && look.last_row) overlay(parts[2]);
      // The cell's own settings come last so that a side stated as borderless removes even a
      // conditional rule.
      apply_setting(cell.settings[kTop], sides.top);
      apply_setting(cell.settings[kBottom], sides.bottom);
      apply_setting(cell.settings[kLeft], sides.left);
      apply_setting(cell.settings[kRight], sides.right);
      if (sides.top || sides.bottom || sides.left || sides.right) {
        cell.borders = sides;
      } else {
        cell.borders.reset();
      }
      if (!cell.shading_stated) cell.shading = format.cell_fill;
      const bool all_margins = format.margin_top && format.margin_right && format.margin_bottom && format.margin_left;
      // Margins are stored on the cell only when a conditional part changes them; equal ones are
      // left to the table's default margins.
      const bool differs = format.margin_top != base.margin_top || format.margin_right != base.margin_right ||
                           format.margin_bottom != base.margin_bottom || format.margin_left != base.margin_left;
      if (!cell.margins && all_margins && differs) {
        cell.margins = model::Insets{*format.margin_top, *format.margin_right, *format.margin_bottom,
                                     *format.margin_left};
      }
      apply_format_to_text(cell.blocks, format);
    }
  }
  // Word draws one rule between two rows, the one side that has it, and the rows make room
  // for it whole: the unbanded neighbour takes the band's rule as its own.
  const auto neighbour = [&](std::uint64_t r, std::uint64_t column) -> PendingCell* {
    // Finds a cell that starts exactly at the column. Where the neighbouring row has a wider cell
    // beginning further left, nothing is found and no rule is handed over.
    for (PendingCell& cell : rows[r].cells) {
      if (cell.grid_column == column) return &cell;
    }
    return nullptr;
  };
  // A separate pass, since it needs the finished borders of the row below as well as the row
  // above.
  for (std::uint64_t r = 0; r < row_count; ++r) {
    for (std::size_t k = 0; k < rows[r].cells.size(); ++k) {
      const PendingCell& cell = rows[r].cells[k];
      if (!cell.borders) continue;
      // The line is checked as well as the bit, because the cell's own setting may have removed
      // the band's rule. A neighbour that already has a rule on the shared edge keeps it.
      if ((banded[r][k] & 2) && r + 1 < row_count && cell.borders->bottom) {
        if (PendingCell* below = neighbour(r + 1, cell.grid_column); below && (!below->borders || !below->borders->top)) {
          if (!below->borders) below->borders.emplace();
          below->borders->top = cell.borders->bottom;
        }
      }
      if ((banded[r][k] & 1) && r > 0 && cell.borders->top) {
        if (PendingCell* above = neighbour(r - 1, cell.grid_column); above && (!above->borders || !above->borders->bottom)) {
          if (!above->borders) above->borders.emplace();
          above->borders->bottom = cell.borders->top;
        }
      }
    }
  }
}

}  // namespace

// Gives a line only for a side that is drawn: an absent side, one without a type, and the types
// "nil" and "none" all give nothing.
std::optional<model::LineStyle> read_border_side(const std::optional<DocxBorder>& side) {
  if (!side) return std::nullopt;
  const std::optional<std::string>& type = side->val ? side->val : side->border_type;
  if (!type || *type == "nil" || *type == "none") return std::nullopt;
  model::LineStyle line;
  // Sizes are in eighths of a point, so 4 becomes 0.5. A missing or non-finite size gives width 0,
  // and the line is still kept.
  line.width = side->size && std::isfinite(*side->size) ? *side->size * 0.125 : 0.0;
  // Only six-character values are parsed; "auto" leaves the line's default colour.
  if (side->color && side->color->size() == 6) line.color = parse_hex_rgb(*side->color).value_or(model::Rgb{});
  line.dash = dash_for(*type);
  return line;
}

// Drops the difference between an absent side and one stated as borderless;
// read_table_border_settings keeps it.
std::optional<model::CellBorders> read_border_sides(const std::optional<DocxTableBorders>& borders) {
  if (!borders) return std::nullopt;
  model::CellBorders sides{.top = read_border_side(borders->top),
                           .bottom = read_border_side(borders->bottom),
                           .left = read_border_side(borders->left),
                           .right = read_border_side(borders->right)};
  if (!sides.top && !sides.bottom && !sides.left && !sides.right) return std::nullopt;
  return sides;
}

BorderSetting read_table_border_setting(const std::optional<DocxBorder>& side) {
  if (!side) return {};
  const auto line = read_border_side(side);
  // The side is present but draws nothing, which is a statement in itself: apply_setting erases
  // lower-ranking borders for it.
  if (!line) return BorderSetting{.kind = BorderSetting::Kind::NoBorder};
  return BorderSetting{.kind = BorderSetting::Kind::Border, .line = *line};
}

BorderSettings read_table_border_settings(const std::optional<DocxTableBorders>& borders) {
  BorderSettings out{};
  if (!borders) return out;
  out[kTop] = read_table_border_setting(borders->top);
  out[kBottom] = read_table_border_setting(borders->bottom);
  out[kLeft] = read_table_border_setting(borders->left);
  out[kRight] = read_table_border_setting(borders->right);
  out[kInsideH] = read_table_border_setting(borders->inside_h);
  out[kInsideV] = read_table_border_setting(borders->inside_v);
  return out;
}

// Converts twentieths of a point to points, so 2880 gives 144. A width without a type is read as
// dxa; percentages and automatic widths give nothing.
std::optional<double> cell_fixed_width(const std::optional<DocxTableWidth>& width) {
  if (!width || !width->w || !std::isfinite(*width->w)) return std::nullopt;
  if (width->type && *width->type != "dxa") return std::nullopt;
  return *width->w / 20.0;
}

// The result is at least 1 and, below the limit, never carries the cell past it: a stated 10 at
// column 60 with a limit of 63 gives 3. Missing, zero and negative spans give 1. This bounds the
// grid that later steps allocate for, whatever the document states.
std::uint32_t sound_grid_span(std::optional<std::int64_t> stated, std::uint64_t grid_column, std::uint64_t limit) {
  if (grid_column >= limit) return 1;
  std::uint64_t span = stated && *stated > 0 ? static_cast<std::uint64_t>(*stated) : 1;
  span = std::min(span, limit - grid_column);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(span, std::numeric_limits<std::uint32_t>::max()));
}

// The no-break spaces U+00A0, U+2007 and U+202F are left out, so they hold a word together.
bool is_breaking_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A && c != 0x2007) ||
         c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
}

namespace {

// The ideographic, kana and hangul blocks the typesetter breaks between.
bool is_cjk_char(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x2FFF) || (c >= 0x3000 && c <= 0x303F) ||
         (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0x31F0 && c <= 0x31FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

// Adds up advances given per em and scales them: 0.5 and 0.6 at size 10 give 11. An unmeasurable
// family gives nothing. `measured` is set but never cleared, so it tells the caller whether any
// text at all was measured; empty text does not set it.
std::optional<double> text_width(const std::string& family, bool bold, double size, std::string_view text,
                                 bool& measured) {
  if (text.empty()) return 0.0;
  const auto advances = fonts::text_advances_for_family(family, bold, text);
  if (!advances) return std::nullopt;
  measured = true;
  double em = 0.0;
  for (const double advance : *advances) em += advance;
  const double width = em * size;
  return std::isfinite(width) ? std::optional<double>(width) : std::nullopt;
}

}  // namespace

// Finds the narrowest width the cell can take without breaking inside a word: its widest
// unbreakable piece plus the side margins. Only paragraphs standing directly in the cell are
// looked at. Without a font family, a size or advances for some text there is no result, as a
// guess could be too narrow.
std::optional<double> cell_min_content_width(const std::vector<model::Block>& blocks,
                                             const std::optional<model::Insets>& margins, bool& measured) {
  double widest = 0.0;
  for (const model::Block& block : blocks) {
    const auto* paragraph = std::get_if<model::Paragraph>(&block.kind);
    if (!paragraph) continue;
    // Carried from run to run, because a word may change its formatting midway: a bold "Wo"
    // followed by a plain "rd" has to fit on one line.
    double word = 0.0;
    for (const model::Run& run : paragraph->runs) {
      if (run.text.empty()) continue;
      // A run of spaces only ends the word. It is handled before the font check, so it needs
      // neither a family nor a size.
      bool all_space = true;
      for (const char32_t c : qv::base::utf8_code_points(run.text)) all_space = all_space && is_breaking_whitespace(c);
      if (all_space) {
        widest = std::max(widest, word);
        word = 0.0;
        continue;
      }
      const model::TextStyle& style = run.style;
      if (!style.font_family || !style.size || !std::isfinite(*style.size)) return std::nullopt;
      const bool bold = style.bold == model::TriState::On;
      std::string piece;
      // Measures the letters gathered so far in this run's font and adds them to the word. It has
      // to run at each break and at the end of the run, since the next run may use another font.
      const auto settle = [&]() -> bool {
        const auto width = text_width(*style.font_family, bold, *style.size, piece, measured);
        piece.clear();
        if (!width) return false;
        word += *width;
        return true;
      };
      std::string_view rest = run.text;
      while (!rest.empty()) {
        const qv::base::DecodedChar decoded = qv::base::decode_utf8_char(rest);
        const std::string_view bytes = rest.substr(0, decoded.length);
        rest.remove_prefix(decoded.length);
        const char32_t c = decoded.code_point;
        const bool space = is_breaking_whitespace(c);
        // U+3000 falls in both sets; testing for space first makes it a gap, not a character with
        // a width to fit.
        const bool cjk = !space && is_cjk_char(c);
        if (!space && !cjk) {
          piece += bytes;
          continue;
        }
        if (!settle()) return std::nullopt;
        widest = std::max(widest, word);
        word = 0.0;
        // A line may break on either side of such a character, so it stands alone and never joins
        // a word. It is measured in the East Asian family where the run names one.
        if (cjk) {
          const std::string& family = style.east_asian_family ? *style.east_asian_family : *style.font_family;
          const auto unit = text_width(family, bold, *style.size, bytes, measured);
          if (!unit) return std::nullopt;
          widest = std::max(widest, *unit);
        }
      }
      if (!settle()) return std::nullopt;
    }
    // The last word of a paragraph has no break after it to settle it.
    widest = std::max(widest, word);
  }
  const double sides = margins ? margins->left + margins->right : 5.4 + 5.4;
  return widest + sides;
}

// Takes the grid in twips and returns points. Without a grid, the cells' widths serve if every
// column has one. With a grid, it is returned as it is unless the cells give each column a width;
// if those widths fit, the grid is scaled to the table's width, and if they overflow, the columns
// are spread between their narrowest and stated widths. Where text cannot be measured, the cells'
// proportions at the grid's total are used.
std::vector<double> resolve_column_widths(const std::vector<double>& grid, std::optional<double> table_width,
                                          const std::vector<std::vector<WidthCell>>& rows,
                                          const MinContentWidth& min_content) {
  // Widths the cells state: per column, the widest fixed cell of span 1 starting there;
  // the list reaches as far as the cells do.
  std::uint64_t reach = 0;
  for (const auto& row : rows) {
    for (const WidthCell& cell : row) reach = std::max(reach, cell.grid_column + cell.grid_span);
  }
  std::optional<std::vector<double>> from_cells;
  // Past this bound no list is made, which caps its size when cells reach further than the grid.
  if (reach > 0 && reach <= std::max<std::uint64_t>(grid.size(), kMinSpanLimit)) {
    std::vector<double> widths(reach, 0.0);
    for (const auto& row : rows) {
      for (const WidthCell& cell : row) {
        // A spanning cell does not say how its width is shared among its columns, so it is left
        // out here.
        if (cell.grid_span == 1 && cell.fixed_width) {
          widths[cell.grid_column] = std::max(widths[cell.grid_column], *cell.fixed_width);
        }
      }
    }
    from_cells = std::move(widths);
  }
  if (grid.empty()) {
    if (!from_cells) return {};
    // A column at 0 has no stated width, and with no grid to fill it from, the whole list is given
    // up.
    const bool all_set = std::all_of(from_cells->begin(), from_cells->end(), [](double w) { return w > 0; });
    return all_set ? *from_cells : std::vector<double>{};
  }
  const std::size_t n = grid.size();
  std::vector<double> g(n);
  for (std::size_t i = 0; i < n; ++i) g[i] = grid[i] / 20.0;
  if (!from_cells || from_cells->size() != n) return g;
  const std::vector<double>& c = *from_cells;
  double sum_c = 0.0;
  double sum_g = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    sum_c += c[i];
    sum_g += g[i];
  }
  // One column without a stated width is enough to fall back to the grid, since proportions need a
  // positive width for each.
  if (sum_c <= 0 || sum_g <= 0 || std::any_of(c.begin(), c.end(), [](double w) { return w <= 0; })) return g;
  std::vector<double> scaled(n);
  // The fallback for overflow: cell widths of 100 and 300 on a grid totalling 200 become 50 and
  // 150.
  for (std::size_t i = 0; i < n; ++i) scaled[i] = c[i] * sum_g / sum_c;
  // The table's stated width counts only when it is positive and no wider than the grid; otherwise
  // the grid's total is the width to fill.
  const double target =
      table_width && *table_width > 0 && *table_width <= sum_g + kWidthTolerance ? *table_width : sum_g;
  std::vector<double> stated = g;
  std::vector<bool> seen(n, false);
  for (const auto& row : rows) {
    for (const WidthCell& cell : row) {
      if (cell.grid_span != 1 || !cell.fixed_width || cell.grid_column >= n) continue;
      const std::size_t i = static_cast<std::size_t>(cell.grid_column);
      // The first cell replaces the grid's width even when it is narrower; later cells in the
      // column can only raise it.
      stated[i] = seen[i] ? std::max(stated[i], *cell.fixed_width) : *cell.fixed_width;
      seen[i] = true;
    }
  }
  // Spanning cells come after all the single ones, because they are compared with the sum of the
  // columns those have settled.
  for (const auto& row : rows) {
    for (const WidthCell& cell : row) {
      if (cell.grid_span < 2 || !cell.fixed_width || cell.grid_column >= n) continue;
      const std::size_t begin = static_cast<std::size_t>(cell.grid_column);
      const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(cell.grid_column + cell.grid_span, n));
      double sum = 0.0;
      for (std::size_t i = begin; i < end; ++i) sum += stated[i];
      if (*cell.fixed_width > sum && sum > 0) {
        // Raises the columns in proportion: 40 and 60 under a spanning cell of 150 become 60 and
        // 90.
        for (std::size_t i = begin; i < end; ++i) stated[i] *= *cell.fixed_width / sum;
      }
    }
  }
  double sum_s = 0.0;
  for (double w : stated) sum_s += w;
  // The stated widths fit, so the grid's proportions are kept and only its total changes: 100 and
  // 100 with a target of 150 become 75 and 75.
  if (sum_s <= target + kWidthTolerance) {
    for (double& w : g) w = w * target / sum_g;
    return g;
  }
  if (!min_content) return scaled;
  // The stated widths overflow the table: spread it between what the text needs at the
  // least (N) and what the cells state (P).
  bool measured = false;
  std::vector<double> narrowest(n, 0.0);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t i = 0; i < rows[r].size(); ++i) {
      const WidthCell& cell = rows[r][i];
      // Single cells set each column's minimum first; the spanning ones below then raise the sum
      // where it is too small for them.
      if (cell.grid_span != 1 || cell.grid_column >= n) continue;
      const auto width = min_content(r, i, measured);
      // One unmeasurable cell makes the minimum of its column unknown, so the proportional widths
      // are used for the whole table.
      if (!width) return scaled;
      const std::size_t column = static_cast<std::size_t>(cell.grid_column);
      narrowest[column] = std::max(narrowest[column], *width);
    }
  }
  bool failed = false;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t i = 0; i < rows[r].size(); ++i) {
      const WidthCell& cell = rows[r][i];
      if (cell.grid_span < 2 || cell.grid_column >= n) continue;
      const auto width = min_content(r, i, measured);
      if (!width) {
        failed = true;
        continue;
      }
      const std::size_t begin = static_cast<std::size_t>(cell.grid_column);
      const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(cell.grid_column + cell.grid_span, n));
      double sum = 0.0;
      for (std::size_t k = begin; k < end; ++k) sum += narrowest[k];
      // Widens the columns in proportion to their minimums, as for the stated widths; columns
      // whose minimums add up to 0 give no proportion and are left alone.
      if (*width > sum && sum > 0) {
        for (std::size_t k = begin; k < end; ++k) narrowest[k] *= *width / sum;
      }
    }
  }
  // When no text was measured, the minimums consist of margins alone and say nothing about what
  // the columns need.
  if (failed || !measured) return scaled;
  std::vector<double> widest(n);
  double sum_n = 0.0;
  double sum_p = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    // A stated width below what the text needs is raised to it, so the upper width is never under
    // the lower one.
    widest[i] = std::max(stated[i], narrowest[i]);
    sum_n += narrowest[i];
    sum_p += widest[i];
  }
  const double spread = sum_p - sum_n;
  // Written as a negation so that a NaN spread is caught too.
  if (!(spread > kWidthTolerance)) return scaled;
  // With minimums of 30 and 50, upper widths of 100 and 100 and a target of 140, the spread is
  // 120, t is 0.5 and the columns become 65 and 75. When even the minimums exceed the target, t is
  // 0 and the table ends up wider than asked.
  const double t = std::max(0.0, (target - sum_n) / spread);
  std::vector<double> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = narrowest[i] + (widest[i] - narrowest[i]) * t;
  if (std::any_of(out.begin(), out.end(), [](double w) { return !std::isfinite(w); })) return scaled;
  return out;
}

namespace {

// Word measures the indent to the table's edge; before compatibility mode 15 to the first
// cell's text, so that a table without one stands out into the margin by its cell margin.
std::optional<double> table_indent(const DocxTable& table, double cell_margin_left, bool legacy_layout) {
  // A right-to-left table, or one aligned other than left or start, takes no indent.
  if (table.bidi_visual || (table.justification && *table.justification != "left" && *table.justification != "start")) {
    return std::nullopt;
  }
  const double stated = table.indent && std::isfinite(*table.indent) ? *table.indent / 20.0 : 0.0;
  // In the older layout a stated indent of 0 with a left margin of 5 gives -5.
  const double indent = std::clamp(legacy_layout ? stated - cell_margin_left : stated, -kMaxWordSpacingPt,
                                   kMaxWordSpacingPt);
  // Clamping lets NaN through, so the finite check has to follow it. An indent too small to matter
  // counts as none.
  if (!std::isfinite(indent) || std::abs(indent) < 0.005) return std::nullopt;
  return indent;
}

}  // namespace

// `depth` is the nesting level handed on to the cells' content, and `zero_left_margin` drops a
// left margin that the table itself states. The result is complete except for a floating table's
// position.
model::Table convert_table(const DocxTable& table, const ConversionTables& tables, DocxContext& context,
                           std::uint32_t depth, bool zero_left_margin) {
  model::Table out;
  // The style cursor moves once per converted table, nested ones included, so each
  // table meets its own entry of the scan.
  TableStyleScan& style_scan = context.scans.table_styles;
  std::optional<TableStyleRef> reference;
  // A scan that has run out gives no entry, and the table then goes by its own style id.
  if (style_scan.cursor < style_scan.tables.size()) reference = style_scan.tables[style_scan.cursor];
  ++style_scan.cursor;
  // An entry naming another style than the table's own is a neighbour's: the table keeps
  // its own style with the default look.
  if (!reference || reference->style_id != table.style_id) reference = TableStyleRef{.style_id = table.style_id};
  const std::optional<ResolvedTableStyle> style = resolve_table_style(reference, style_scan);
  std::optional<model::TextStyle> style_text;
  // Resolving the style's text needs all three tables. Without them the cells still get the
  // conditional formatting of the style.
  if (style && tables.style_records && tables.character_styles && tables.theme_fonts) {
    const std::optional<std::string>& id = reference->style_id ? reference->style_id : style_scan.default_style_id;
    if (id) style_text = table_style_text(*tables.style_records, *id, *tables.character_styles, *tables.theme_fonts);
  }
  // Alignment and default margins.
  if (table.justification == "center") {
    out.alignment = 1;
  } else if (table.justification == "right" || table.justification == "end") {
    out.alignment = 2;
  } else {
    out.alignment = model::kCodeNotSet;
  }
  // Margins are layered from the built-in padding through the style to the table's own, and the
  // cells later fall back on the result.
  model::Insets defaults{.top = 0, .right = kDefaultSideMargin, .bottom = 0, .left = kDefaultSideMargin};
  if (style) defaults = style->cell_margins;
  // The table's own margins replace only the sides they name: a table that states its top
  // and bottom keeps its style's sides.
  if (has_dxa_side(table.margins)) {
    defaults = model::Insets{.top = margin_side(table.margins->top).value_or(defaults.top),
                             .right = margin_side(table.margins->right).value_or(defaults.right),
                             .bottom = margin_side(table.margins->bottom).value_or(defaults.bottom),
                             .left = margin_side(table.margins->left).value_or(defaults.left)};
  }
  // Applies only where the table states a left margin itself; one that comes from the style or the
  // built-in padding stays.
  if (zero_left_margin && table.margins && margin_side(table.margins->left)) defaults.left = 0;
  out.default_cell_margins = defaults;
  // Has to follow every change to the left margin, which the older layout subtracts from the
  // indent.
  out.indent = table_indent(table, defaults.left, tables.legacy_layout);
  // Word keeps the stated spacing on each side of a cell: neighbours stand twice as far apart.
  if (table.cell_spacing && *table.cell_spacing > 0) {
    const double gap = std::min(2 * *table.cell_spacing / 20.0, kMaxWordSpacingPt);
    if (std::isfinite(gap)) out.cell_gap = gap;
  }

  // A table with a missing or short grid may still hold spanning cells, so the limit does not drop
  // below kMinSpanLimit.
  const std::uint64_t span_limit = std::max<std::uint64_t>(table.grid.size(), kMinSpanLimit);

  // Counted ahead of the first pass, because resolving a cell's format there needs the table's
  // column count before the later rows have been read.
  std::uint64_t column_count = table.grid.size();
  for (const DocxTableRow& row : table.rows) {
    column_count = std::max(column_count, count_row_grid_columns(row.cells, table.grid.size()));
  }

  // First pass: every cell's properties and content.
  std::vector<PendingRow> rows;
  rows.reserve(table.rows.size());
  for (const DocxTableRow& source_row : table.rows) {
    PendingRow& row = rows.emplace_back();
    if (source_row.height) {
      const double h = *source_row.height / 20.0;
      // "exact" fixes the height, "auto" discards it, and any other rule or none makes it a
      // minimum: 400 twips become 20 points.
      if (source_row.height_rule == "exact") {
        row.height = h;
      } else if (source_row.height_rule != "auto") {
        row.min_height = h;
      }
    }
    row.cant_split = source_row.cant_split;
    std::uint64_t grid_column = 0;
    std::optional<double> picture_height;
    for (const DocxTableCell& source : source_row.cells) {
      if (const auto tallest = tallest_cell_picture(source.content, 0)) {
        picture_height = std::max(picture_height.value_or(*tallest), *tallest);
      }
      PendingCell& cell = row.cells.emplace_back();
      // A cell's column is the sum of the spans before it in the row, after those have been
      // limited.
      cell.grid_column = grid_column;
      cell.grid_span = sound_grid_span(source.grid_span, grid_column, span_limit);
      grid_column += cell.grid_span;
      cell.vertical_merge = source.vertical_merge;
      cell.fixed_width = cell_fixed_width(source.width);
      std::optional<double> space_after;
      std::optional<model::LineSpacing> line_spacing;
      std::optional<model::TextStyle> text;
      TableParagraphFallback layout;
      if (style) {
        // Resolved before the content is converted, because the paragraphs take their spacing,
        // indents and text fallbacks from the context as they are built. Borders, fill and margins
        // wait for apply_table_style_to_cells.
        TableCellFormat format = resolve_cell_format(*style, rows.size() - 1, table.rows.size(), cell.grid_column,
                                                     cell.grid_span, column_count);
        space_after = format.space_after;
        line_spacing = format.line_spacing;
        text = cell_style_text(style_text, format);
        layout = {.space_before = format.space_before,
                  .indent_left = format.indent_left,
                  .indent_right = format.indent_right,
                  .first_line_indent = format.first_line_indent};
      }
      // A table in the cell has a style of its own, or none.
      const std::optional<model::TextStyle> saved_text = std::exchange(context.fallback_text_style, std::move(text));
      // A table inside the cell overwrites the same context fields, so both are saved here and put
      // back once the cell is done.
      const TableParagraphFallback saved_layout = std::exchange(context.fallback_layout, layout);
      cell.blocks =
          convert_cell_content(source, tables, context, depth, space_after, line_spacing);
      context.fallback_text_style = saved_text;
      context.fallback_layout = saved_layout;
      // Kept in both forms: the lines to draw, and the settings that remember which sides were
      // stated as borderless.
      cell.borders = read_border_sides(source.borders);
      cell.settings = read_table_border_settings(source.borders);
      cell.shading_stated = source.shading_stated;
      // "auto" names no colour, so the cell stays without a fill of its own.
      if (source.shading_fill && !source.shading_fill->empty() && *source.shading_fill != "auto") {
        cell.shading = parse_hex_rgb(*source.shading_fill);
      }
      cell.vertical_align = vertical_align_code(source.vertical_align);
      cell.margins = cell_margins(source.margins, defaults);
    }
    // A floating picture can raise the minimum height but does not override an exact one.
    if (picture_height && !row.height) row.min_height = std::max(row.min_height.value_or(0.0), *picture_height);
    // Needs the margins and vertical alignment of every cell in the row, so it waits until the row
    // is complete.
    even_row_margins(row, defaults);
  }

  const BorderSettings table_settings = read_table_border_settings(table.borders);
  if (style) apply_table_style_to_cells(rows, *style, table_settings);
  // Follows the style step, which may have just given the cell the fill that its automatic text
  // colour depends on.
  for (PendingRow& row : rows) {
    for (PendingCell& cell : row.cells) {
      if (cell.shading) apply_automatic_text_color(cell.blocks, *cell.shading);
    }
  }

  // Built in the same row and cell order as the pending rows, since resolve_column_widths hands
  // its indices back to min_content to find the cell.
  std::vector<std::vector<WidthCell>> width_rows;
  width_rows.reserve(rows.size());
  for (const PendingRow& row : rows) {
    auto& cells = width_rows.emplace_back();
    for (const PendingCell& cell : row.cells) {
      cells.push_back(WidthCell{.fixed_width = cell.fixed_width, .grid_column = cell.grid_column, .grid_span = cell.grid_span});
    }
  }
  const MinContentWidth min_content = [&rows](std::size_t r, std::size_t i, bool& measured) {
    const PendingCell& cell = rows[r].cells[i];
    return cell_min_content_width(cell.blocks, cell.margins, measured);
  };
  // Runs after the style step because bold from the style widens the text being measured, and
  // before mirroring, while grid and cells still share one column order.
  out.column_widths = resolve_column_widths(table.grid, cell_fixed_width(table.width), width_rows, min_content);

  // Has to come before the merge: reversing the cells afterwards would leave the pointers in
  // FinalRows on the wrong ones.
  if (table.bidi_visual) mirror_right_to_left(rows, out.column_widths);

  FinalRows final_rows = merge_vertically(rows);
  // Follows the merge because the row span decides whether a cell touches the table's bottom edge.
  // `rows` is still needed for the cells' settings and columns.
  apply_table_borders_to_cells(final_rows, rows, table_settings);
  out.rows = std::move(final_rows.rows);

  // Only the unbroken run of header rows at the top counts: header, header, plain, header gives 2.
  std::uint64_t header_rows = 0;
  while (header_rows < table.rows.size() && table.rows[header_rows].header) ++header_rows;
  out.header_rows = header_rows;
  return out;
}


// 0 is the left or top edge, 1 the centre and 2 the right or bottom edge, for both axes. "inside"
// and "outside" are not set here; convert_floating_table handles them for the vertical axis.
std::uint8_t parse_position_alignment(std::string_view keyword) {
  if (keyword == "left" || keyword == "start" || keyword == "top") return 0;
  if (keyword == "center") return 1;
  if (keyword == "right" || keyword == "end" || keyword == "bottom") return 2;
  return model::kCodeNotSet;
}

// 0 is the page and 1 the margins; anything else, an absent keyword included, is the text.
std::uint8_t parse_position_anchor(const std::optional<std::string>& keyword) {
  if (keyword == "page") return 0;
  if (keyword == "margin") return 1;
  return 2;
}

// Drops the fraction of a twip toward zero, so 25.7 gives 25 twips or 1.25 points. The clamp keeps
// the cast within range, and a value that is not finite gives 0.
double position_twips_to_points(double twips) {
  if (!std::isfinite(twips)) return 0.0;
  const double clamped = std::clamp(std::trunc(twips), static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                    static_cast<double>(std::numeric_limits<std::int32_t>::max()));
  return static_cast<double>(static_cast<std::int32_t>(clamped)) / 20.0;
}

namespace {

// A tblpPr without a single attribute positions nothing: Word keeps the table in the text.
bool positions_anything(const DocxTablePosition& p) {
  // An offset counts by being present, so an x or y of 0 still positions the table.
  return p.horizontal_anchor || p.vertical_anchor || p.x_alignment || p.y_alignment || p.x || p.y ||
         p.left_from_text || p.right_from_text || p.top_from_text || p.bottom_from_text;
}

}  // namespace

// Turns alignments and page offsets into an x from the column's left edge, once the page's size is
// known. On a page 612 wide with side margins of 72, a table 200 wide aligned right lands at 268
// within the margins and at 340 on the page.
void place_section_tables(std::vector<BodyItem>& items, const model::FlowPage& page) {
  const double content = page.width - page.margin_left - page.margin_right;
  for (BodyItem& item : items) {
    // Only an item made of a single floating table with a placement is moved; others are left as
    // they are.
    if (!item.table || item.blocks.size() != 1) continue;
    auto* boxed = std::get_if<model::Box<model::FloatingTable>>(&item.blocks.front().kind);
    if (!boxed) continue;
    model::FloatingTable& floating = **boxed;
    const FloatingTablePlacement& placement = *item.table;
    double width = 0.0;
    // A column width that is not finite adds nothing, so it cannot spoil the sum.
    for (const double column : floating.table.column_widths) width += std::isfinite(column) ? column : 0.0;
    // The anchor's left edge and width, measured from the column's left edge.
    const bool page_anchor = placement.horizontal_anchor == 0;
    // The content width spans all the columns, so it cannot stand for the one column a text anchor
    // means; the table keeps its offset.
    if (placement.horizontal_anchor == 2 && page.column_count > 1) continue;
    // The page's edge lies one left margin to the left of the text, hence the negative origin.
    const double origin = page_anchor ? -page.margin_left : 0.0;
    const double span = page_anchor ? page.width : content;
    std::optional<double> x;
    if (placement.x_alignment == 1) x = origin + (span - width) / 2;
    else if (placement.x_alignment == 2) x = origin + span - width;
    else if (placement.x_alignment == 0) x = origin;
    else if (page_anchor) x = origin + floating.x.value_or(0.0);
    // Without an alignment, an offset from the margin or text is already measured from this edge
    // and stays untouched. One from the page is shifted by the margin: 100 with a margin of 72
    // becomes 28.
    if (x && std::isfinite(*x)) floating.x = *x;
  }
}

ConvertedTable convert_floating_table(const DocxTable& table, const ConversionTables& tables, DocxContext& context) {
  // The table is converted whether or not it floats, so the style scan moves past it in either
  // case.
  model::Table converted = convert_table(table, tables, context, 0, false);
  if (!table.position || !positions_anything(*table.position)) {
    return ConvertedTable{.block = model::Block{std::move(converted)}};
  }
  const DocxTablePosition& position = *table.position;
  const auto distance = [](const std::optional<double>& twips) {
    // A missing or negative distance counts as 0, so text is never drawn into the table.
    return twips ? std::max(0.0, position_twips_to_points(*twips)) : 0.0;
  };
  FloatingTablePlacement placement;
  placement.x_alignment = position.x_alignment ? parse_position_alignment(*position.x_alignment) : model::kCodeNotSet;
  // The table's own justification steps in only when the position gives neither a usable alignment
  // nor an offset.
  if (placement.x_alignment == model::kCodeNotSet && !position.x) {
    if (table.justification == "center") placement.x_alignment = 1;
    if (table.justification == "right") placement.x_alignment = 2;
  }
  placement.y_alignment = position.y_alignment ? parse_position_alignment(*position.y_alignment) : model::kCodeNotSet;
  // An unstated anchor means the text horizontally but the margins vertically.
  placement.horizontal_anchor = position.horizontal_anchor ? parse_position_anchor(position.horizontal_anchor) : 2;
  placement.vertical_anchor = position.vertical_anchor ? parse_position_anchor(position.vertical_anchor) : 1;
  // True only when the document says "text"; the vertical default does not tie the table to its
  // paragraph.
  placement.anchored_to_text = position.vertical_anchor == "text";
  model::FloatingTable floating;
  floating.table = std::move(converted);
  // Stays unset when the document gives no offset, which differs from a stated 0.
  if (position.x) floating.x = position_twips_to_points(*position.x);
  // Before compatibility mode 15 Word measures a table's offset, as its indent, to the
  // first cell's text: the table's edge stands out by the cell margin.
  const double cell_margin_left =
      floating.table.default_cell_margins ? floating.table.default_cell_margins->left : 0.0;
  if (tables.legacy_layout && placement.x_alignment == model::kCodeNotSet && std::isfinite(cell_margin_left) &&
      cell_margin_left > 0.0) {
    // A missing offset counts as 0 here, so a left margin of 5 moves the table to -5. Aligned
    // tables are excluded, as their x comes from the alignment.
    floating.x = floating.x.value_or(0.0) - cell_margin_left;
  }
  if (position.y) floating.y = position_twips_to_points(*position.y);
  floating.distance_left = distance(position.left_from_text);
  floating.distance_right = distance(position.right_from_text);
  floating.distance_top = distance(position.top_from_text);
  floating.distance_bottom = distance(position.bottom_from_text);
  floating.from_paragraph = placement.anchored_to_text ? 1 : 0;
  if (!placement.anchored_to_text) floating.vertical_area = placement.vertical_anchor == 0 ? 0 : 1;
  // A vertical alignment is passed on only for a table placed against the page or margins; one
  // tied to its paragraph keeps just its offset.
  if (!placement.anchored_to_text && position.y_alignment) {
    // Word sets a table "inside" its page or margins at their top and "outside" at their
    // bottom.
    const std::string& keyword = *position.y_alignment;
    floating.vertical_alignment = keyword == "inside" ? 0 : keyword == "outside" ? 2 : placement.y_alignment;
    floating.vertical_area = placement.vertical_anchor == 0 ? 0 : 1;
  }
  // The placement travels beside the block because x cannot be settled until place_section_tables
  // has the page.
  return ConvertedTable{.block = model::Block{model::Box<model::FloatingTable>{std::move(floating)}},
                        .placement = placement};
}

}  // namespace kestrevane::parser::docx::walk
