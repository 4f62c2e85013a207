/*
 * Turns font families into the value of Typst's font argument. Both chain builders put the
 * families in order of preference and hand them to typst_font_list, which drops repeats and quotes
 * the names. The order matters because Typst tries the families from first to last for each glyph.
 */
#include "kestrevane/markup/font_value.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "kestrevane/fonts/family_chain.h"
#include "kestrevane/fonts/family_style.h"
#include "kestrevane/fonts/substitute_tables.h"
#include "kestrevane/markup/escape.h"

namespace kestrevane::markup {

// No families give `()`, one gives `"A"`, and A, B, a give `("A", "B")`. The views point into
// `families`, which outlives them here.
std::string typst_font_list(const fonts::Families& families) {
  // Written for every run of a sheet's cells: the names are looked at in place.
  std::vector<std::string_view> unique;
  unique.reserve(families.size());
  for (const std::string& family : families) {
    const auto same = [&](std::string_view kept) { return fonts::equal_ignoring_ascii_case(kept, family); };
    if (std::none_of(unique.begin(), unique.end(), same)) unique.push_back(family);
  }
  const bool listed = unique.size() != 1;
  std::string out;
  if (listed) out += '(';
  for (std::size_t i = 0; i < unique.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    out += escape_typst_string(unique[i]);
    out += '"';
  }
  if (listed) out += ')';
  return out;
}

std::string typst_font_value_for_family(std::string_view family, std::string_view text) {
  return typst_font_list(fonts::build_family_chain(family, text, fonts::current_font_subst_context()));
}

std::string resolve_chart_font_families(std::string_view family, std::string_view text) {
  const fonts::FontSubstContext* context = fonts::current_font_subst_context();
  fonts::Families list;
  // An unusable family is left out, but its substitutes still follow. Steps may add a name twice:
  // typst_font_list keeps its earliest place.
  if (fonts::is_family_usable(family, context)) list.emplace_back(family);
  for (std::string& substitute : fonts::substitute_families(family, context, false)) {
    list.push_back(std::move(substitute));
  }
  for (const std::string_view name : fonts::cjk_fallback_families(family, text)) list.emplace_back(name);
  for (const std::string_view name : fonts::symbol_fallback_families(text)) list.emplace_back(name);
  fonts::add_coverage_fallbacks(text, list, context);
  fonts::push_default_family(list, context);
  return typst_font_list(list);
}

}  // namespace kestrevane::markup
