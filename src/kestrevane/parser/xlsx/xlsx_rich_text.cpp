/*
 * Turns the stored runs of one cell's rich text into model runs, one per call, laying each run's
 * own font over the cell's base style; a run without a font takes the base style as it is.
 */
#include "kestrevane/parser/xlsx/xlsx_rich_text.h"

namespace kestrevane::parser::xlsx {

model::TextStyle XlsxRichTextRuns::run_style(const workbook::XlsxFont& font) const {
  model::TextStyle style = base_;
  if (auto themed = resolve_theme_font_name(font.scheme, font.scheme_explicit, sheet_font_)) {
    style.font_family = std::move(themed);
  } else if (!font.name.empty()) {
    style.font_family = font.name;
  }
  if (font.size && *font.size > 0) style.size = font.size;
  // Only settings that are on are copied, so a run whose font says bold is false still comes out
  // bold over a bold base.
  if (font.bold == true) style.bold = model::TriState::On;
  if (font.italic == true) style.italic = model::TriState::On;
  if (font.strike == true) style.strike = model::TriState::On;
  if (font.underline && *font.underline != workbook::XlsxUnderline::None) style.underline = model::TriState::On;
  if (const auto colour = workbook::resolve_xlsx_color(font.color, scheme_)) style.color = colour;
  return style;
}

std::optional<model::Run> XlsxRichTextRuns::next_xlsx_rich_text_run() {
  while (index_ < runs_.size()) {
    const workbook::XlsxRichTextRun& run = runs_[index_++];
    if (run.text.empty()) continue;
    return model::Run{.text = run.text, .style = run.font ? run_style(*run.font) : base_};
  }
  return std::nullopt;
}

}  // namespace kestrevane::parser::xlsx
