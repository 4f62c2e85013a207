/*
 * Writes table rows as Typst table cells and works out what each one needs: span, insets, row
 * height for its borders, pixel metrics, fill, borders and text shift. For each cell
 * write_table_cells saves the shared TableCellState, fills in the cell's own fields, writes the
 * cell and puts the state back. On a sheet with a layer, fills and fixed-height painted lines go
 * to that layer, and simple text may be placed there too, leaving an empty cell in the table. Row
 * spans live in grid.counters from one row to the next, so rows must come in table order.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "kestrevane/fonts/line_metrics.h"
#include "kestrevane/markup/call_bindings.h"
#include "kestrevane/markup/text_style_args.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/tables/border_painters.h"
#include "kestrevane/typst_gen/tables/cell_content.h"
#include "kestrevane/typst_gen/tables/cell_metrics.h"
#include "kestrevane/typst_gen/tables/cell_strokes.h"
#include "kestrevane/typst_gen/tables/table_fields.h"
#include "kestrevane/typst_gen/tables/table_writer.h"

namespace kestrevane::typst_gen {
namespace {

// Breaks and tables of contents are left out of the count, so a cell with one paragraph and a page
// break can still pass as a single-line cell.
bool counts_as_content(const model::Block& block) {
  return !std::holds_alternative<model::block::TableOfContents>(block.kind) &&
         !std::holds_alternative<model::block::PageBreak>(block.kind) &&
         !std::holds_alternative<model::block::ColumnBreak>(block.kind);
}

// With `with_runs`, paragraphs without runs are passed over, so the result has text to measure.
// Gives null when no paragraph fits.
const model::Paragraph* first_paragraph(const model::TableCell& cell, bool with_runs) {
  for (const model::Block& block : cell.blocks) {
    const auto* paragraph = std::get_if<model::Paragraph>(&block.kind);
    if (paragraph && (!with_runs || !paragraph->runs.empty())) return paragraph;
  }
  return nullptr;
}

// Gives blocks.size() when the cell has no paragraph, so the caller must compare before indexing.
std::size_t first_paragraph_index(const model::TableCell& cell) {
  for (std::size_t i = 0; i < cell.blocks.size(); ++i) {
    if (std::holds_alternative<model::Paragraph>(cell.blocks[i].kind)) return i;
  }
  return cell.blocks.size();
}

// For a CJK row the whole row is first searched for a run that cjk_run_with_family accepts; a run
// that merely names an East Asian family is taken only when that search fails. A match in the last
// cell therefore beats a fallback in the first. The pointer is into `row` and lives no longer than
// it.
const model::Run* first_run_of_row(const model::TableRow& row, bool cjk) {
  for (const model::TableCell& cell : row.cells) {
    for (const model::Block& block : cell.blocks) {
      const auto* paragraph = std::get_if<model::Paragraph>(&block.kind);
      if (!paragraph) continue;
      for (const model::Run& run : paragraph->runs) {
        if (cjk ? cjk_run_with_family(run) != nullptr : run.style.font_family.has_value()) return &run;
      }
    }
  }
  if (!cjk) return nullptr;
  for (const model::TableCell& cell : row.cells) {
    for (const model::Block& block : cell.blocks) {
      const auto* paragraph = std::get_if<model::Paragraph>(&block.kind);
      if (!paragraph) continue;
      for (const model::Run& run : paragraph->runs) {
        if (run.style.east_asian_family) return &run;
      }
    }
  }
  return nullptr;
}

// The font that one line of the row is set in, when one line fits the row but not the
// padded space of its cells.
std::optional<CellFont> single_line_font(const model::TableRow& row, bool cjk, const model::Insets& padding) {
  // The caller has checked that the row has an exact height and that it is finite.
  const double H = *row.exact_height;
  const model::Run* run = first_run_of_row(row, cjk);
  if (!run) return std::nullopt;
  const std::optional<std::string> family =
      run->style.font_family ? run->style.font_family : std::optional<std::string>(run->style.east_asian_family);
  if (!family) return std::nullopt;
  // The largest size stated in the row wins, and 11 stands only when no run states one. The first
  // stated size replaces it instead of being compared with it, so a row of 8 pt text gives 8, not
  // 11.
  double size = 11.0;
  bool any = false;
  for (const model::TableCell& cell : row.cells) {
    for (const model::Block& block : cell.blocks) {
      const auto* paragraph = std::get_if<model::Paragraph>(&block.kind);
      if (!paragraph) continue;
      for (const model::Run& r : paragraph->runs) {
        // NaN is skipped because std::max would then give a result that depends on the order of
        // the runs.
        if (!r.style.size || std::isnan(*r.style.size)) continue;
        size = any ? std::max(size, *r.style.size) : *r.style.size;
        any = true;
      }
    }
  }
  const fonts::FontLineMetrics metrics = fonts::family_line_metrics(*family);
  if (!metrics.present || !(metrics.line_height > 0)) return std::nullopt;
  // The roomiest cell decides: the special font is for rows where even that cell is too tight for
  // the line. Cells covered by a span or spanning several rows say nothing about this row's room.
  std::optional<double> available;
  for (const model::TableCell& cell : row.cells) {
    if (cell.colspan == 0 || cell.rowspan != 1) continue;
    const model::Insets insets = cell.margins.value_or(padding);
    const double room = H - insets.top - insets.bottom;
    available = available ? std::max(*available, room) : room;
  }
  if (!available) return std::nullopt;
  const double line = metrics.line_height * size;
  // With a height of 15 and insets of 1 and 1, 13 is available. A line of 14 qualifies, since 14
  // <= 15.5 and 14.5 >= 13. A line of 12 fits the padded space (12.5 < 13) and one of 16 does not
  // fit the row (16 > 15.5), so both give none.
  if (line <= H + 0.5 && line + 0.5 >= *available) return CellFont{*family, size};
  return std::nullopt;
}

// A rule two rows share is as wide as the wider of the sides that meet there, whichever
// cell states it: Word gives a row the room of that line even where its own side is nil.
struct SharedRules {
  double above = 0.0;
  double below = 0.0;
};

// An own top of 0.5 under a previous row's bottom of 1.5 gives 1.5 above. The first and last rows
// of the span have no neighbour there and count their own side alone.
SharedRules shared_rules(std::span<const model::TableRow> rows, std::size_t r) {
  SharedRules rules{widest_row_side(rows[r], true), widest_row_side(rows[r], false)};
  if (r > 0) rules.above = std::max(rules.above, widest_row_side(rows[r - 1], false));
  if (r + 1 < rows.size()) rules.below = std::max(rules.below, widest_row_side(rows[r + 1], true));
  return rules;
}

// The tallest first paragraph plus its insets: the metrics are fractions of the font size, so top
// 0.9 and bottom 0.3 at 10 pt with insets of 2 and 2 give 12 + 4 = 16. Later paragraphs in a cell
// are not measured. Gives none when no cell can be measured.
std::optional<double> measured_row_height(const model::TableRow& row, const model::Insets& padding,
                                          const TableCellState& state, const TypstGenContext& context) {
  std::optional<double> height;
  for (const model::TableCell& cell : row.cells) {
    const std::size_t index = first_paragraph_index(cell);
    if (index >= cell.blocks.size()) continue;
    const auto& paragraph = std::get<model::Paragraph>(cell.blocks[index].kind);
    // Declared outside the branch below so that it outlives the view `runs` takes of it.
    NearestRuns nearest;
    std::span<const model::Run> runs = paragraph.runs;
    if (runs.empty()) {
      nearest = empty_cell_paragraph_runs(cell.blocks, index, paragraph.style.mark_style, false);
      runs = nearest_runs_view(nearest);
    }
    const auto metrics = measure_cell_text(runs, paragraph.style, measure_settings(state, context));
    if (!metrics) continue;
    const model::Insets insets = cell_text_insets(cell, padding);
    const double contribution = (metrics->top + metrics->bottom) * metrics->size + insets.top + insets.bottom;
    height = height ? std::max(*height, contribution) : contribution;
  }
  return height;
}

// cell.fill must be set; both callers test it first. Opacity is clamped to 0 to 1 and scaled to a
// byte, so 0.5 gives 127.5 and is written as 128, while NaN counts as fully transparent.
std::string fill_argument(const model::TableCell& cell) {
  if (cell.fill_opacity) {
    const double p = std::isnan(*cell.fill_opacity) ? 0.0 : std::clamp(*cell.fill_opacity, 0.0, 1.0);
    const long alpha = std::clamp<long>(std::lround(p * 255), 0, 255);
    return "fill: rgb(" + std::to_string(cell.fill->r) + ", " + std::to_string(cell.fill->g) + ", " +
           std::to_string(cell.fill->b) + ", " + std::to_string(alpha) + ")";
  }
  return markup::format_rgb(*cell.fill);
}

const char* cell_align_word(std::uint8_t code) {
  switch (code) {
    case 0: return "top";
    case 1: return "horizon";
    default: return "bottom";
  }
}

// Writes a cell's borders into the cell's own content. Mode 1 draws thin strands as lines, other
// modes draw bands. Positions start from the content box, inside the insets, so each offset takes
// the inset back out. The side painters also get `kind` and `row_height`, because an upright line
// needs a length, while a level one can state its own as 100% of the width.
void paint_band_record(std::string& out, const BorderBand& band, std::uint8_t mode, const model::Insets& insets,
                       BandKind kind, double row_height, double m) {
  if (band.nothing_to_paint) return;
  if (mode == 1) {
    const auto strand_style = [](const model::LineStyle& side, const SheetLineStrand& strand) {
      model::LineStyle copy = side;
      copy.width = strand.width;
      return copy;
    };
    const double inset = kSheetLineInset;
    // Here 100% is the content width, so both insets are added to cross the whole cell, and one
    // dot to run past its far edge.
    const std::string across = "100% + " + r3(insets.left + insets.right + kSheetDot) + "pt";
    if (band.top) {
      for (const SheetLineStrand& s : sheet_line_strands(*band.top, m)) {
        paint_cell_line(out, "top + left", inset - insets.left, s.offset - insets.top, "0deg", across,
                        strand_style(*band.top, s));
      }
    }
    if (band.bottom) {
      for (const SheetLineStrand& s : sheet_line_strands(*band.bottom, m)) {
        paint_cell_line(out, "bottom + left", inset - insets.left, s.offset + insets.bottom, "0deg", across,
                        strand_style(*band.bottom, s));
      }
    }
    if (band.left) {
      for (const SheetLineStrand& s : sheet_line_strands(*band.left, m)) {
        paint_cell_side_lines(out, strand_style(*band.left, s), "left", s.offset - insets.left, insets.top - inset,
                              insets.bottom, kind, row_height, kSheetDot, inset);
      }
    }
    if (band.right) {
      for (const SheetLineStrand& s : sheet_line_strands(*band.right, m)) {
        paint_cell_side_lines(out, strand_style(*band.right, s), "right", s.offset + insets.right, insets.top - inset,
                              insets.bottom, kind, row_height, kSheetDot, inset);
      }
    }
    return;
  }
  if (band.top) paint_cell_band(out, *band.top, insets, true);
  if (band.bottom) paint_cell_band(out, *band.bottom, insets, false);
  if (band.left) paint_cell_side_bands(out, *band.left, insets, kind, row_height, true);
  if (band.right) paint_cell_side_bands(out, *band.right, insets, kind, row_height, false);
}

// The ';' ends the reference, so that cell text written right after it stays text.
void write_sheet_piece(std::string& out, std::string piece, SheetPieces& pieces, TypstGenContext& context) {
  if (piece.empty()) return;
  // The painted markup itself is the key, so cells with identical borders refer to one definition.
  // Typst needs a name bound before its use, so the definitions must be written ahead of the
  // table.
  auto [at, added] = pieces.names.try_emplace(std::move(piece));
  if (added) {
    // The counter belongs to the context, not to this set of pieces, so names stay distinct
    // between tables written with the same context.
    at->second = "zvk-sheet-paint-" + std::to_string(context.sheet_piece_counter++);
    pieces.definitions += "#let " + at->second + " = [" + at->first + "]\n";
  }
  out += "#" + at->second + ";";
}

// None means that the text is written without a wrapper. Mode 2 moves text clear of the bands:
// with left and top band widths of 1 and 1 it gives dx 0.1 + 0.5 = 0.6 and dy 1. Other modes move
// it by 1 pt to the right, and only in a filled cell over two or more columns with centring parity
// 0 and alignment code 1.
std::optional<ContentShift> content_shift(const model::TableCell& cell, const BorderBand* band,
                                          std::optional<std::uint8_t> mode, std::uint64_t col_span) {
  if (!band || !mode) return std::nullopt;
  ContentShift shift;
  if (*mode == 2) {
    shift.dx = 0.1;
    if (!band->nothing_to_paint) {
      if (band->left) shift.dx += band_width(band->left->width) * 0.5;
      if (band->top) shift.dy = band_width(band->top->width);
    }
  } else {
    if (!cell.fill || col_span < 2 || cell_centring_parity(cell) != 0) return std::nullopt;
    const model::Paragraph* aligned = nullptr;
    for (const model::Block& block : cell.blocks) {
      const auto* paragraph = std::get_if<model::Paragraph>(&block.kind);
      // Paragraphs with alignment codes above 3 are passed over, so the first one with a lower
      // code decides.
      if (paragraph && paragraph->style.alignment <= 3) {
        aligned = paragraph;
        break;
      }
    }
    if (!aligned || aligned->style.alignment != 1) return std::nullopt;
    shift.dx = 1;
  }
  shift.dx = round3(shift.dx);
  shift.dy = round3(shift.dy);
  return shift;
}

// How far bottom-aligned text in a fixed row falls short of the bottom inset.
double cell_overhang(const model::TableCell& cell, const TableCellState& state, const TypstGenContext& context) {
  // Reads the pixel metrics and alignment flag from the state, so it must run after
  // write_table_cells has set them for this cell.
  if (!state.bottom_in_fixed_row || state.pixel_metrics.mode == 2) return 0.0;
  const model::Paragraph* paragraph = first_paragraph(cell, true);
  if (!paragraph) return 0.0;
  const auto metrics = measure_cell_text(paragraph->runs, paragraph->style, measure_settings(state, context));
  return metrics ? metrics->overhang : 0.0;
}

// The clipping box spilled text stands in, from the cell's content rectangle; none where
// the line's height is unknown.
std::optional<PlacedCellBox> spilled_text_box(const PlacedCellBox& content, const model::TableCell& cell,
                                              const model::Insets& padding, std::uint8_t vertical_alignment,
                                              bool row_height_in_force, const TableCellState& state,
                                              const TypstGenContext& context) {
  const SpillGeometry spill = spill_geometry(cell, padding, vertical_alignment, row_height_in_force, state, context);
  if (!spill.line_height) return std::nullopt;
  PlacedCellBox box = content;
  box.spilled = true;
  box.width = spill.width;
  box.height = *spill.line_height;
  // Text wider than its cell reaches out on the side away from its alignment. For content at x 10,
  // 40 wide, and a spill width of 100, code 2 gives 10 + 40 - 100 = -50 and keeps the right edges
  // together. Code 1 gives 10 - 30 = -20 before the fixed offset, and other codes stay at 10.
  if (spill.alignment == 2) box.x = content.x + content.width - spill.width;
  if (spill.alignment == 1) box.x = content.x + (content.width - spill.width) / 2 + kSheetCentredLineOffset;
  // A 12 pt line in a content height of 20 starts 8 down when bottom-aligned and 4 down otherwise.
  box.y = spill.bottom ? content.y + content.height - box.height : content.y + (content.height - box.height) / 2;
  return box;
}

}  // namespace

// Appends the cells of `rows` to `out`, each on its own line after `indent`. An error returns at
// once, leaving `out` partly written and the state as the failing cell had set it.
ConvertOutcome<void> write_table_cells(std::string& out, std::span<const model::TableRow> rows,
                                       const CellGrid& grid, std::string_view indent, TableCellState& state,
                                       TypstGenContext& context) {
  // The loop sets these two flags anew for each row; they are put back at the end so that the
  // caller finds its own values.
  const bool entry_cjk_row = state.cjk_text_row;
  const bool entry_cjk_factor = state.cjk_line_factor;
  std::optional<CellMeasureMemoScope> measures;
  if (state.pixel_snapped) measures.emplace();
  const std::size_t columns = grid.columns;
  // Falls back to 1 when the pixel size is absent, zero, negative or NaN.
  const double m = state.pixel_snapped && state.pixel_size && *state.pixel_size > 0 ? *state.pixel_size : 1.0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // A sheet's cell count comes from the file and the engine's memory follows its markup:
    // a refusal here beats a machine out of memory.
    const std::size_t bound = (state.sheet_pieces ? state.sheet_pieces->definitions.size() : 0) +
                              (grid.layer ? grid.layer->placed_text.size() : 0);
    // Shared pieces and placed text are held outside `out` until later, so they are added to its
    // size here. The test comes before each row, so a single row can still carry the total past
    // the limit.
    if (state.pixel_snapped && out.size() + bound > context.sheet_markup_budget) {
      return ConvertError::render("Spreadsheet is too large to print: its pages exceed the safety limit of " +
                                  std::to_string(context.sheet_markup_budget / (1024 * 1024)) +
                                  " MB of page markup.");
    }
    const model::TableRow& row = rows[r];
    // Spans from the file never reach past the table's last row.
    const std::uint64_t rows_left = grid.total_rows > grid.first_row + r ? grid.total_rows - grid.first_row - r : 1;
    // A counter holds how many rows, from the current one on, a span still covers in its column.
    // Set to 3 in one row, it reads 2 and 1 in the next two, which skip the column, and 0 in the
    // third, where the column is free again.
    for (std::uint64_t& counter : grid.counters) {
      if (counter != 0) --counter;
    }
    const bool cjk = std::any_of(row.cells.begin(), row.cells.end(), [](const model::TableCell& cell) {
      return std::any_of(cell.blocks.begin(), cell.blocks.end(), block_contains_cjk);
    });
    // On a sheet the line factor stays off even for CJK text; elsewhere a row without CJK text can
    // still turn it on through a CJK font.
    if (cjk || state.pixel_snapped) {
      state.cjk_text_row = cjk;
      state.cjk_line_factor = !state.pixel_snapped;
    } else {
      state.cjk_text_row = false;
      state.cjk_line_factor = std::any_of(row.cells.begin(), row.cells.end(), [](const model::TableCell& cell) {
        return std::any_of(cell.blocks.begin(), cell.blocks.end(), block_uses_cjk_font);
      });
    }
    std::optional<CellFont> line_font;
    if (state.pixel_snapped && grid.explicit_row_heights && row.exact_height && std::isfinite(*row.exact_height)) {
      line_font = single_line_font(row, cjk, grid.padding);
    }
    // The outer optional tells whether the row has been measured, the inner one whether that gave
    // a height. A row that cannot be measured is thus tried once, not again for each cell.
    std::optional<std::optional<double>> row_measure;
    // The binary search needs sheet_row_marks in ascending order.
    bool mark_pending = std::binary_search(context.sheet_row_marks.begin(), context.sheet_row_marks.end(),
                                          grid.first_row + r);
    // `k` is the grid column and `i` the cell's index in the row; they part as soon as a span or a
    // covered cell comes by.
    std::size_t k = 0;
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
      const model::TableCell& cell = row.cells[i];
      // A zero span marks a cell that another one covers. It is skipped without moving `k`, as the
      // covering cell has already taken its columns.
      if (cell.colspan == 0 || cell.rowspan == 0) continue;
      if (k >= columns) break;
      while (k < columns && grid.counters[k] != 0) ++k;
      if (k >= columns) break;
      // A colspan of 4 at column 3 of 5 is cut to 2.
      const std::uint64_t s = std::max<std::uint64_t>(1, std::min<std::uint64_t>(cell.colspan, columns - k));
      const std::uint64_t row_span = std::min<std::uint64_t>(cell.rowspan, rows_left);
      // 255 stands for no stated alignment and matches none of the tests on `v` below.
      std::uint8_t v = cell_v_align(cell).value_or(state.table_v_align.value_or(255));
      std::size_t content_blocks = 0;
      bool has_paragraph = false;
      for (const model::Block& block : cell.blocks) {
        if (!counts_as_content(block)) continue;
        ++content_blocks;
        has_paragraph = has_paragraph || std::holds_alternative<model::Paragraph>(block.kind);
      }
      const bool single_line = line_font && content_blocks <= 1 && has_paragraph &&
                               v == 1 && row_span < 2;
      if (single_line) v = 1;

      const std::optional<double> spanned =
          spanned_row_height(rows, r, row_span, grid.explicit_row_heights);
      const BorderBand* band = grid.bands.empty() ? nullptr : &grid.bands[r][i];
      BandKind kind = BandKind::None;
      double band_height = 0.0;
      // A fixed height is preferred; measuring is left for rows without one. When neither gives a
      // height, the kind stays None and the side painters get 0.
      if (band) {
        if (spanned) {
          kind = BandKind::Spanned;
          band_height = *spanned;
        } else {
          if (!row_measure) row_measure = measured_row_height(row, grid.padding, state, context);
          if (*row_measure) {
            kind = BandKind::Measured;
            band_height = **row_measure;
          }
        }
      }
      const model::Insets insets = cell_text_insets(cell, grid.padding);
      // Taken before the cell's own fields are set. Both ways out of the loop body, placed or
      // written in the table, must restore it, or one cell's width and metrics would leak into the
      // next.
      const TableCellState saved = state;
      if (!grid.column_widths.empty()) {
        double width = 0.0;
        const std::size_t spanned_columns =
            std::min<std::size_t>(static_cast<std::size_t>(s), grid.column_widths.size() - std::min(k, grid.column_widths.size()));
        for (std::size_t c = 0; c < spanned_columns; ++c) width += finite_or(grid.column_widths[k + c], 0.0);
        const double content = width - insets.left - insets.right;
        // A width of 10 with insets of 6 and 6 leaves -2, which is passed on as unknown, not as a
        // negative width.
        state.content_width = content > 0 ? std::optional<double>(content) : std::nullopt;
        if (state.pixel_snapped) {
          state.cell_width = width;
          state.left_inset = insets.left;
          state.right_inset = insets.right;
          state.centring_parity = cell_centring_parity(cell);
        } else {
          state.centring_parity = 2;
        }
      } else {
        state.centring_parity = 2;
      }
      state.pixel_metrics = PixelMetrics{};
      // Cells over several rows get pixel metrics only when centred; the others keep the defaults
      // set just above.
      if (spanned && state.pixel_snapped && (v == 1 || row_span <= 1)) {
        state.pixel_metrics.spanned_height = *spanned;
        state.pixel_metrics.top_inset = insets.top;
        state.pixel_metrics.bottom_inset = insets.bottom;
        // Over a medium or thicker line the text stands a point higher, as Excel prints it,
        // whether the line is the cell's bottom or the top of the cell below.
        const bool heavy_foot = (cell.borders && cell.borders->bottom && cell.borders->bottom->width >= 2) ||
                                (band && band->foot_width >= 2);
        state.pixel_metrics.min_descent_px = context.current_table_width + (heavy_foot ? 1.0 : 0.0);
        state.pixel_metrics.centred_row_span = row_span >= 2 && v == 1;
        state.pixel_metrics.mode = cell_pixel_metrics_mode(cell);
      }
      state.cell_font = single_line ? line_font : std::nullopt;
      const bool row_height_in_force = grid.explicit_row_heights && row.exact_height.has_value();
      state.bottom_in_fixed_row = state.pixel_snapped && v == 2 && row_height_in_force;
      state.vertical_alignment = v;

      const bool fill_in_cell = cell.fill && !grid.layer;
      // True when the cell has something to state as an argument; otherwise a bare content block
      // will do. A fill drawn on the layer does not count.
      const bool argument_form = s >= 2 || row_span >= 2 || cell.borders || cell_v_align(cell) || fill_in_cell ||
                                 cell.margins || single_line;
      // Fixed rows: the layer under the cells takes the fill and the painted lines.
      const bool band_in_layer = grid.layer && band && grid.paint_mode == 1 && kind == BandKind::Spanned;
      if (grid.layer) {
        const std::size_t top = grid.first_row + r;
        const std::span<const double> tops = grid.layer->row_tops;
        // Without a fixed height the row tops give it: with tops 0, 15, 30 and 45, a cell at row 1
        // over two rows gets 45 - 15 = 30.
        const double height = spanned ? *spanned
                                      : tops[std::min<std::size_t>(top + row_span, tops.size() - 1)] -
                                            tops[std::min(top, tops.size() - 1)];
        const CellRect rect = layer_cell_rect(*grid.layer, grid.column_widths, top, k, s, height);
        // Fill and lines go to the layer before it is known whether the text can be placed. The
        // table path below writes neither once the layer has them, so they are drawn once either
        // way.
        if (cell.fill) add_layer_fill(*grid.layer, rect, fill_argument(cell));
        if (band_in_layer) add_layer_band(*grid.layer, rect, insets, *band, m);
        // Spans, a pending row mark, drawings, turned or shifted text and least heights need a
        // real table cell, so such cells are kept off the layer.
        const bool placeable = grid.layer->places_text && s == 1 && row_span == 1 && !mark_pending &&
                               !row.min_height && (!band || band_in_layer) && !cell_spill_continuation(cell) &&
                               !cell.data_bar && !cell.icon && !cell.sparkline && !state.table_aligned &&
                               cell.text_rotation == 0 &&
                               !content_shift(cell, band, grid.paint_mode, s);
        std::optional<PlacedCellBox> box;
        // A box can still be missing here, when the height of a spilled line is unknown; the cell
        // then goes to the table.
        if (placeable) {
          // The inset the cell's own arguments or the table's put in force.
          const model::Insets in_force = cell.margins || cell.borders ? insets : grid.padding;
          box = PlacedCellBox{rect.x + in_force.left, rect.y + in_force.top, rect.width - in_force.left - in_force.right,
                              rect.height - in_force.top - in_force.bottom, grid.layer->column_lefts.back()};
          if (cell.spill_width) box = spilled_text_box(*box, cell, grid.padding, v, row_height_in_force, state, context);
        }
        if (box) {
          // The spill flag is set on a copy, so that a cell which declines to be placed goes on
          // below with its state unchanged.
          TableCellState placed_state = state;
          placed_state.spill_content = box->spilled;
          auto placed = grid.layer->placed_text.place([&](std::string& into, std::optional<PlacedLine>& line) {
            return write_placed_cell(into, cell.blocks, *box, cell_overhang(cell, state, context), placed_state,
                                     context, &line);
          });
          if (!placed) return placed.error();
          if (placed.value()) {
            // The two row flags survive the restore with whatever value they have after the cell,
            // for the rest of the row.
            const bool cjk_row = state.cjk_text_row;
            const bool cjk_factor = state.cjk_line_factor;
            state = saved;
            state.cjk_text_row = cjk_row;
            state.cjk_line_factor = cjk_factor;
            out += indent;
            // The table still needs an empty cell here, or the cells after it would slide one
            // column to the left.
            out += "[],\n";
            k += static_cast<std::size_t>(s);
            continue;
          }
        }
      }
      out += indent;
      if (argument_form) {
        std::string args;
        bool first = true;
        if (s >= 2) markup::push_typst_arg(args, first, "colspan: " + std::to_string(s));
        if (row_span > 1) markup::push_typst_arg(args, first, "rowspan: " + std::to_string(row_span));
        if (fill_in_cell) markup::push_typst_arg(args, first, fill_argument(cell));
        if (cell.margins || cell.borders) {
          // Must agree with the inset that the row mark below takes back out.
          const model::Insets written = state.slide_table ? cell.margins.value_or(grid.padding) : insets;
          markup::push_typst_arg(args, first, "inset: " + format_insets(written));
        }
        if (!band && cell.borders) {
          std::string strokes;
          bool first_stroke = true;
          const auto side = [&](const char* name, const std::optional<model::LineStyle>& line) {
            // Typst's cell stroke is one line, so double sides are left out here and painted
            // inside the cell further down.
            if (!line || line->dash == model::DashStyle::Double) return;
            markup::push_typst_arg(strokes, first_stroke, std::string(name) + ": " + format_border_stroke(*line));
          };
          side("top", cell.borders->top);
          side("bottom", cell.borders->bottom);
          side("left", cell.borders->left);
          side("right", cell.borders->right);
          if (!strokes.empty()) markup::push_typst_arg(args, first, "stroke: (" + strokes + ")");
        }
        // A double side is drawn as two lines of the cell's full height, which a cell
        // that may break knows only as the page's remaining height.
        const auto double_side = [](const std::optional<model::LineStyle>& line) {
          return line && line->dash == model::DashStyle::Double;
        };
        if (!band && cell.borders && (double_side(cell.borders->left) || double_side(cell.borders->right))) {
          markup::push_typst_arg(args, first, "breakable: false");
        }
        if (single_line) markup::push_typst_arg(args, first, "align: horizon");
        else if (const auto own = cell_v_align(cell)) markup::push_typst_arg(args, first, std::string("align: ") + cell_align_word(*own));
        markup::write_call_open(out, markup::BoundCall::TableCell, args);
      } else {
        out += "[";
      }
      const std::size_t content_start = out.size();
      if (mark_pending) {
        // At the cell's top edge, whatever its inset and alignment.
        const bool own_inset = argument_form && (cell.margins || cell.borders);
        // Content starts below the top inset, so an inset of 3 is undone with dy -3. The label
        // carries the row's number in the whole table, not its index in this call.
        const double top = own_inset ? (state.slide_table ? cell.margins.value_or(grid.padding) : insets).top
                                     : grid.padding.top;
        out += "#place(top + left, dy: " + pt(-finite_or(top, 0.0)) + ")[#metadata(none)<" + context.sheet_row_label +
               std::to_string(grid.first_row + r) + ">]";
        mark_pending = false;
      }
      if (state.table_aligned) out += "#set align(start)\n";
      if (band_in_layer) {
        // Drawn on the layer.
      } else if (band && grid.paint_mode && state.sheet_pieces) {
        // Painted into a text of its own first, since the whole of it is what write_sheet_piece
        // looks up.
        std::string painted;
        paint_band_record(painted, *band, *grid.paint_mode, insets, kind, band_height, m);
        write_sheet_piece(out, std::move(painted), *state.sheet_pieces, context);
      } else if (band && grid.paint_mode) {
        paint_band_record(out, *band, *grid.paint_mode, insets, kind, band_height, m);
      } else if (!band && cell.borders) {
        const model::Insets plain = cell.margins.value_or(grid.padding);
        const auto is_double = [](const std::optional<model::LineStyle>& line) {
          return line && line->dash == model::DashStyle::Double;
        };
        if (is_double(cell.borders->top)) paint_double_rule_horizontal(out, *cell.borders->top, plain, true);
        if (is_double(cell.borders->bottom)) paint_double_rule_horizontal(out, *cell.borders->bottom, plain, false);
        if (is_double(cell.borders->left)) paint_double_rule_vertical(out, *cell.borders->left, plain, true);
        if (is_double(cell.borders->right)) paint_double_rule_vertical(out, *cell.borders->right, plain, false);
      }
      const std::optional<double> row_height =
          row_height_in_force ? std::optional<double>(row.exact_height) : std::nullopt;
      write_cell_data_bar(out, cell, insets, state, row_height);
      write_cell_icon(out, cell, insets);
      write_cell_sparkline(out, cell, insets, state, context, spanned, row_height);
      const double overhang = cell_overhang(cell, state, context);
      const std::optional<ContentShift> shift = content_shift(cell, band, grid.paint_mode, s);
      if (cell.spill_width) {
        auto written = write_spilled_cell_text(out, cell, grid.padding, v, row_height_in_force, shift, overhang,
                                               state, context);
        if (!written) return written;
      } else {
        // Wrappers opened from here on are closed in reverse order after the blocks: rotation,
        // grid, then shift.
        if (shift) {
          // Opposite paddings cancel out: left 0.6 with right -0.6 moves the text and leaves its
          // room as wide as before. This form is used only for rows that may split, set no least
          // height and are not in a nested table.
          const bool pad_form = state.pad_cell_shift && context.table_depth <= 1 && !row_cant_split(row) &&
                                !row.min_height;
          if (pad_form) {
            out += "#pad(left: " + pt(shift->dx) + ", right: " + pt(round3(-shift->dx)) + ", top: " + pt(shift->dy) +
                   ", bottom: " + pt(round3(-shift->dy)) + ")[";
          } else {
            out += "#move(dx: " + pt(shift->dx) + ", dy: " + pt(shift->dy) + ")[";
          }
        }
        // The row's first cell carries the least height for the whole row, through an empty box of
        // that height in a column of no width.
        const bool grid_open = i == 0 && row.min_height.has_value();
        if (grid_open) {
          // The least height holds between the rules, each taking half of its line.
          const SharedRules rules = shared_rules(rows, r);
          // The insets lie outside the box, so they come off: a least height of 20 with insets 2
          // and 2 and rules of 1 and 1 gives 20 - 4 + 1 = 17.
          const double strut =
              *row.min_height - insets.top - insets.bottom + (rules.above + rules.below) / 2;
          out += "#grid(columns: (0pt, 1fr), rows: (auto,), box(width: 0pt, height: " +
                 pt(std::max(0.0, finite_or(strut, 0.0))) + "), [";
        }
        // Turned text takes the room of its turned box, which a row without a height grows to.
        const bool turned = cell.text_rotation != 0 && !cell.blocks.empty();
        // Typst turns clockwise for positive angles, hence the changed sign: a rotation of 90 is
        // written as -90deg.
        if (turned) out += "#rotate(" + std::to_string(-cell.text_rotation) + "deg, reflow: true)[";
        auto written = write_cell_blocks(out, cell.blocks, state, context, overhang);
        if (!written) return written;
        if (turned) out += "]";
        if (grid_open) out += "])";
        if (shift) out += "]";
      }
      const bool cjk_row = state.cjk_text_row;
      const bool cjk_factor = state.cjk_line_factor;
      state = saved;
      state.cjk_text_row = cjk_row;
      state.cjk_line_factor = cjk_factor;
      // Counts cells that wrote something after their opening bracket; placed and empty ones add
      // nothing.
      if (grid.layer && out.size() > content_start) ++grid.layer->table_cells;
      out += "],\n";
      if (row_span >= 2) {
        // The full span is stored, this row included, because the next row lowers the counter
        // before reading it.
        for (std::size_t c = k; c < k + s && c < grid.counters.size(); ++c) grid.counters[c] = row_span;
      }
      k += static_cast<std::size_t>(s);
    }
    // Typst fills cells in sequence, so a short row must be padded or the next one would start
    // inside it. Columns under a span get nothing: with 5 columns, `k` at 3 and column 3 covered,
    // one empty cell is written.
    for (; k < columns; ++k) {
      if (grid.counters[k] == 0) {
        out += indent;
        out += "[],\n";
      }
    }
  }
  state.cjk_text_row = entry_cjk_row;
  state.cjk_line_factor = entry_cjk_factor;
  return {};
}

}  // namespace kestrevane::typst_gen
