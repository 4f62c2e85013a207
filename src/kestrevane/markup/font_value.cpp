#include "kestrevane/markup/font_value.h"

#include "kestrevane/fonts/family_chain.h"
#include "kestrevane/fonts/substitute_tables.h"
#include "kestrevane/markup/escape.h"

namespace kestrevane::markup {

std::string typst_font_list(const fonts::Families& families) {
  fonts::Families unique;
  for (const std::string& family : families) {
    if (!fonts::contains_ignoring_ascii_case(unique, family)) unique.push_back(family);
  }
  std::string out;
  for (std::size_t i = 0; i < unique.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    out += escape_typst_string(unique[i]);
    out += '"';
  }
  if (unique.size() == 1) return out;
  return "(" + out + ")";
}

std::string typst_font_value_for_family(std::string_view family, std::string_view text) {
  return typst_font_list(fonts::build_family_chain(family, text, fonts::current_font_subst_context()));
}

std::string resolve_chart_font_families(std::string_view family, std::string_view text) {
  const fonts::FontSubstContext* context = fonts::current_font_subst_context();
  fonts::Families list;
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
