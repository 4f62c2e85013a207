// A family chain as the value of the Typst font argument.
#pragma once

#include <string>
#include <string_view>

#include "kestrevane/fonts/substitution.h"

namespace kestrevane::markup {

// One family as a Typst string; several as an array of them. Later duplicates
// (ignoring ASCII case) are left out, keeping the first spelling.
std::string typst_font_list(const fonts::Families& families);

// The chain of one family for the text, under the thread's font context.
std::string typst_font_value_for_family(std::string_view family, std::string_view text);

// A chart's font value: the family when usable, its substitutes with the generic lists,
// then the CJK and symbol fallbacks, coverage fallbacks for the text and the default
// family, under the thread's font context.
std::string resolve_chart_font_families(std::string_view family, std::string_view text);

}  // namespace kestrevane::markup
