#include "kestrevane/markup/font_value.h"

#include "kestrevane/fonts/family_chain.h"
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

}  // namespace kestrevane::markup
