/*
 * Works out what a table style gives one cell. resolve_table_style turns a table's reference into
 * a style plus its default cell margins; resolve_cell_format then layers that style's parts for
 * one cell position through overlay_cell_format. Parts are picked by fixed index: 0 is the base, 1
 * to 4 are first row, last row, first column and last column, and 5 to 8 are the bands. A layer
 * replaces only what it states itself, so the order of the overlays decides which part wins.
 */
#include "kestrevane/parser/docx/prescan/table_styles.h"

namespace kestrevane::parser::docx::inline prescan {
namespace {

bool is_normal_table_name(const std::optional<std::string>& name) {
  constexpr std::string_view kName = "normal table";
  if (!name || name->size() != kName.size()) return false;
  for (std::size_t i = 0; i < kName.size(); ++i) {
    const char c = (*name)[i];
    // Adding 32 folds ASCII capitals only, so 'N' (78) meets 'n' (110).
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != kName[i]) return false;
  }
  return true;
}

template <typename T>
void take(T& into, const T& upper) {
  // Tests presence, not value: a stated 0 replaces the lower value, an absent field leaves it.
  if (upper) into = upper;
}

void take_side(model::LineStyle& into, const model::LineStyle& upper) {
  if (format_side_set(upper)) into = upper;
}

}  // namespace

model::Insets resolve_style_cell_margins(const DocxTableStyle& style, const model::Insets& fallback) {
  const TableCellFormat& base = style.parts[0];
  const bool all = base.margin_top && base.margin_right && base.margin_bottom && base.margin_left;
  // For this style the fallback is not consulted: with only margin_left set to 10, the result is
  // still 0, 5.4, 0, 5.4.
  if (is_normal_table_name(style.name)) {
    if (all) return {*base.margin_top, *base.margin_right, *base.margin_bottom, *base.margin_left};
    return {0.0, 5.4, 0.0, 5.4};
  }
  return {base.margin_top.value_or(fallback.top), base.margin_right.value_or(fallback.right),
          base.margin_bottom.value_or(fallback.bottom), base.margin_left.value_or(fallback.left)};
}

std::optional<ResolvedTableStyle> resolve_table_style(const std::optional<TableStyleRef>& reference,
                                                      const TableStyleScan& scan) {
  if (!reference) return std::nullopt;
  const std::optional<std::string>& id = reference->style_id ? reference->style_id : scan.default_style_id;
  if (!id) return std::nullopt;
  const auto found = scan.styles.find(*id);
  if (found == scan.styles.end()) return std::nullopt;
  model::Insets defaults{0, 0, 0, 0};
  // The default style is resolved first, against zero margins, because its result fills the gaps
  // of the style the table names.
  if (scan.default_style_id) {
    if (const auto base = scan.styles.find(*scan.default_style_id); base != scan.styles.end()) {
      defaults = resolve_style_cell_margins(base->second, defaults);
    }
  }
  const model::Insets margins =
      id == scan.default_style_id ? defaults : resolve_style_cell_margins(found->second, defaults);
  // The result points into scan.styles, so the scan must outlive it.
  return ResolvedTableStyle{.style = &found->second, .cell_margins = margins, .look = *reference};
}

TableCellFormat overlay_cell_format(const TableCellFormat& lower, const TableCellFormat& upper) {
  TableCellFormat out = lower;
  take(out.space_before, upper.space_before);
  take(out.space_after, upper.space_after);
  take(out.indent_left, upper.indent_left);
  take(out.indent_right, upper.indent_right);
  take(out.first_line_indent, upper.first_line_indent);
  take(out.line_spacing, upper.line_spacing);
  take(out.margin_top, upper.margin_top);
  take(out.margin_right, upper.margin_right);
  take(out.margin_bottom, upper.margin_bottom);
  take(out.margin_left, upper.margin_left);
  take_side(out.border_top, upper.border_top);
  take_side(out.border_bottom, upper.border_bottom);
  take_side(out.border_left, upper.border_left);
  take_side(out.border_right, upper.border_right);
  take_side(out.border_inside_h, upper.border_inside_h);
  take_side(out.border_inside_v, upper.border_inside_v);
  take(out.cell_fill, upper.cell_fill);
  take(out.text_color, upper.text_color);
  // 2 is the unset code of bold and caps; any other code overrides the lower one.
  if (upper.bold != 2) out.bold = upper.bold;
  if (upper.caps != 2) out.caps = upper.caps;
  if (upper.alignment != model::kCodeNotSet) out.alignment = upper.alignment;
  return out;
}

TableCellFormat resolve_cell_format(const ResolvedTableStyle& style, std::uint64_t row, std::uint64_t row_count,
                                    std::uint64_t grid_column, std::uint64_t grid_span, std::uint64_t column_count) {
  const auto& parts = style.style->parts;
  const TableStyleRef& look = style.look;
  TableCellFormat out = parts[0];
  if (look.h_band) {
    // Bands count from the row after a header: with first_row on, row 1 is band 0 (part 5) and row
    // 2 is band 1 (part 6). Row 0 also takes part 5, which part 1 then overlays.
    const std::uint64_t band = look.first_row && row >= 1 ? row - 1 : row;
    out = overlay_cell_format(out, parts[band % 2 == 0 ? 5 : 6]);
  }
  if (look.v_band) {
    const std::uint64_t band = look.first_column && grid_column >= 1 ? grid_column - 1 : grid_column;
    out = overlay_cell_format(out, parts[band % 2 == 0 ? 7 : 8]);
  }
  if (row == 0 && look.first_row) out = overlay_cell_format(out, parts[1]);
  if (row + 1 == row_count && look.last_row) out = overlay_cell_format(out, parts[2]);
  if (grid_column == 0 && look.first_column) out = overlay_cell_format(out, parts[3]);
  // The span counts: a cell at column 2 spanning 2 of 4 columns reaches the last one. Applied
  // last, this part wins over the row parts in the corners.
  if (grid_column + grid_span == column_count && look.last_column) out = overlay_cell_format(out, parts[4]);
  return out;
}

}  // namespace kestrevane::parser::docx::prescan
