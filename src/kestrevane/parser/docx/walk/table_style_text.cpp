/*
 * Builds the text style a table gives its cells and puts it beneath a paragraph's. The table's
 * style chain is folded into one text style, a cell's conditional format goes over that, and the
 * result fills the paragraph fields still at the document default.
 */
#include "kestrevane/parser/docx/walk/table_style_text.h"

#include <algorithm>
#include <map>
#include <type_traits>

#include "kestrevane/model/budget.h"

namespace kestrevane::parser::docx::inline walk {
namespace {

// A field equal to the default counts as left alone: with a default size of 11 and a table size of
// 9, a paragraph at 11 becomes 9 and one at 12 stays.
template <typename T>
void take_under(T& field, const T& table, const T* defaults, const T& unset) {
  if (table == unset) return;
  if (field == unset || (defaults && field == *defaults)) field = table;
}

}  // namespace

std::optional<model::TextStyle> table_style_text(const std::vector<DocxStyle>& styles, const std::string& id,
                                                 const CharacterStyleMap& character_styles,
                                                 const ThemeFonts& theme_fonts) {
  // The keys view the ids inside `styles`; a later style with the same id replaces the earlier
  // one.
  std::map<std::string_view, const DocxStyle*> tables;
  for (const DocxStyle& style : styles) {
    if (style.type == DocxStyleType::Table) tables.insert_or_assign(style.id, &style);
  }
  std::vector<const DocxStyle*> chain;
  for (auto at = tables.find(id); at != tables.end() && chain.size() < model::budget::kMaxStyleChain;) {
    // A based_on loop ends at the first repeat: A on B on A gives the chain A, B.
    if (std::find(chain.begin(), chain.end(), at->second) != chain.end()) break;
    chain.push_back(at->second);
    if (!at->second->based_on) break;
    at = tables.find(*at->second->based_on);
  }
  std::optional<model::TextStyle> out;
  // Runs from the root of the chain to the style itself, so the nearer style overwrites what it
  // restates.
  for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
    if (!(*link)->run_properties) continue;
    if (!out) out.emplace();
    model::overlay_text_style(
        *out, resolve_docx_run_style(*(*link)->run_properties, false, std::nullopt, character_styles, theme_fonts));
  }
  return out;
}

model::TextStyle cell_style_text(const std::optional<model::TextStyle>& table_text, const TableCellFormat& format) {
  model::TextStyle out = table_text.value_or(model::TextStyle{});
  if (format.text_color) {
    out.color = format.text_color;
    // The opacity belonged to the colour just replaced.
    out.color_opacity.reset();
  }
  // 2 means the format says nothing, which keeps the table's value.
  if (format.bold != 2) out.bold = format.bold == 1 ? model::TriState::On : model::TriState::Off;
  if (format.caps != 2) out.all_caps = format.caps == 1 ? model::TriState::On : model::TriState::Off;
  return out;
}

void lay_table_text_under(model::TextStyle& paragraph_text, const model::TextStyle& table_text,
                          const model::TextStyle* document_defaults) {
  const model::TextStyle* d = document_defaults;
  const model::TextStyle unset;
  const auto under = [&](auto member) {
    using Field = std::remove_reference_t<decltype(paragraph_text.*member)>;
    take_under<Field>(paragraph_text.*member, table_text.*member, d ? &(d->*member) : nullptr, unset.*member);
  };
  under(&model::TextStyle::font_family);
  under(&model::TextStyle::size);
  under(&model::TextStyle::bold);
  under(&model::TextStyle::italic);
  under(&model::TextStyle::underline);
  under(&model::TextStyle::strike);
  under(&model::TextStyle::highlight);
  under(&model::TextStyle::all_caps);
  under(&model::TextStyle::small_caps);
  under(&model::TextStyle::letter_spacing);
  // A colour brings its opacity along.
  const std::optional<model::Rgb> color = paragraph_text.color;
  under(&model::TextStyle::color);
  // A changed colour shows that the table's was taken.
  if (paragraph_text.color != color) paragraph_text.color_opacity = table_text.color_opacity;
}

}  // namespace kestrevane::parser::docx::walk
