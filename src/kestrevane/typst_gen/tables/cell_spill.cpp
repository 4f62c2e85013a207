/*
 * Emits Typst markup for a table cell whose text runs beyond the cell, showing it through a
 * clipped, one-line-high window. The geometry step derives the window's alignment, width, bottom
 * anchoring and line height from the cell, and the writer turns them into a placed box. The cell's
 * blocks are first bound to the Typst variable zvk-spill, which the placed box then draws. Markup
 * is appended to the output piece by piece, so the order of the appends is the order of the Typst
 * syntax.
 */
#include <algorithm>
#include <cmath>

#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/tables/cell_content.h"
#include "kestrevane/typst_gen/tables/cell_strokes.h"
#include "kestrevane/typst_gen/tables/table_fields.h"

namespace kestrevane::typst_gen {
namespace {

// Lays the spilled text out on one unbroken line, as wide as its longest line: the inner box
// takes its content's width inside a region no cell text reaches (32,767 characters at
// Excel's largest size stay inside it). It draws what a box as wide as the measured text
// draws, without asking the engine to measure each cell in a context of its own.
constexpr const char* kNaturalWidthText = "#box(width: 10000000pt)[#box[#zvk-spill]]";

}  // namespace

SpillGeometry spill_geometry(const model::TableCell& cell, const model::Insets& table_padding,
                             std::uint8_t vertical_alignment, bool row_height_in_force, const TableCellState& state,
                             const TypstGenContext& context) {
  const model::Insets padding = cell.margins.value_or(table_padding);
  const double L = padding.left;
  const double R = padding.right;
  SpillGeometry geometry;
  for (const model::Block& block : cell.blocks) {
    const auto* paragraph = std::get_if<model::Paragraph>(&block.kind);
    // The first paragraph with an alignment of 0 to 3 decides; if there is none, the default in
    // SpillGeometry stands.
    if (paragraph && paragraph->style.alignment <= 3) {
      geometry.alignment = paragraph->style.alignment;
      break;
    }
  }
  // The caller must have set spill_width, as it is dereferenced unchecked.
  double width = finite_or(*cell.spill_width, 0.0);
  if (!cell_spill_continuation(cell)) {
    // With a spill width of 100, L 5 and R 3, this leaves 97 for alignment 2, 98 for alignment 1
    // and 95 otherwise. A continuation keeps the full 100.
    width -= geometry.alignment == 2 ? R : geometry.alignment == 1 ? std::abs(L - R) : L;
  }
  geometry.width = std::max(0.0, finite_or(width, 0.0));
  geometry.bottom = vertical_alignment == 2 && row_height_in_force;
  for (const model::Block& block : cell.blocks) {
    const auto* paragraph = std::get_if<model::Paragraph>(&block.kind);
    if (!paragraph) continue;
    // Only the first paragraph is measured. If that yields nothing, line_height stays empty and
    // the writer falls back to 1.3em.
    if (const auto metrics = measure_cell_text(paragraph->runs, paragraph->style, measure_settings(state, context))) {
      geometry.line_height = (metrics->top + metrics->bottom) * metrics->size;
    }
    break;
  }
  return geometry;
}

ConvertOutcome<void> write_spilled_cell_text(std::string& out, const model::TableCell& cell,
                                             const model::Insets& table_padding, std::uint8_t vertical_alignment,
                                             bool row_height_in_force, std::optional<ContentShift> shift,
                                             double overhang, TableCellState& state, TypstGenContext& context) {
  const double L = cell.margins.value_or(table_padding).left;
  const SpillGeometry geometry =
      spill_geometry(cell, table_padding, vertical_alignment, row_height_in_force, state, context);
  const char* horizontal = geometry.alignment == 2 ? "right" : geometry.alignment == 1 ? "center" : "left";
  const bool continuation = cell_spill_continuation(cell);
  const double offset = finite_or(cell_spill_offset(cell), 0.0);
  const double width = geometry.width;
  // Alignment 2 without a row height in force ends up as horizon, not bottom.
  const char* vertical = geometry.bottom ? "bottom" : vertical_alignment == 0 ? "top" : "horizon";
  const std::string line_height = geometry.line_height ? pt(*geometry.line_height) : std::string("1.3em");
  // Only a continuation asks how wide the text is; it alone needs the engine's context.
  out += continuation ? "#context {let zvk-spill = [" : "#{let zvk-spill = [";
  const bool saved = std::exchange(state.spill_content, true);
  auto written = write_cell_blocks(out, cell.blocks, state, context, 0);
  // Restored before the error check, so a failed write does not leave the flag set for later
  // cells.
  state.spill_content = saved;
  if (!written) return written;
  const double g = finite_or(overhang, 0.0);
  std::string inner = continuation ? "#box(width: measure(zvk-spill).width)[#zvk-spill]" : kNaturalWidthText;
  std::string condition;
  std::string closing;
  std::optional<std::pair<double, double>> placed;
  if (continuation) {
    // Slides the text left so the window shows the part beyond the offset. With L 5 and offset 60
    // the move is -55pt, and text 80pt wide shows its last 25pt; text of 55pt or less places
    // nothing.
    inner = "#move(dx: " + r3(L - offset) + "pt)[" + inner + "]";
    condition = "if measure(zvk-spill).width > " + r3(offset - L) + "pt {";
    closing = "}";
    placed = std::pair{shift ? shift->dx - L : -L, shift ? g + shift->dy : g};
  } else if (shift || g > 0) {
    placed = std::pair{shift ? shift->dx : 0.0, shift ? g + shift->dy : g};
  }
  out += "]; " + condition + "place(" + horizontal + " + " + vertical;
  if (placed) out += ", dx: " + r3(placed->first) + "pt, dy: " + r3(placed->second) + "pt";
  // Placed content takes no room in the flow, so the empty zero-width box after it gives the cell
  // its line height.
  out += ", box(width: " + pt(width) + ", height: " + line_height + ", clip: true)[" + inner + "])" + closing +
         "}#box(width: 0pt, height: " + line_height + ")";
  return {};
}

}  // namespace kestrevane::typst_gen
