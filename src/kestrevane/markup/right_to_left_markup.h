// Whether generated markup holds right-to-left letters, so that the document must be
// generated again in right-to-left mode.
#pragma once

#include <string_view>

namespace kestrevane::markup {

// Hebrew, Arabic, Syriac, Thaana and their presentation forms. Decoded in place: the
// markup of a long document is megabytes.
bool has_right_to_left_char(std::string_view markup);

}  // namespace kestrevane::markup
