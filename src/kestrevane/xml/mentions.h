// A cheap look at a part's text before a walk of the whole part: a reader that only
// gathers one element's data need not walk a part that cannot hold that element.
#pragma once

#include <string_view>

namespace kestrevane::xml {

// False only when no start or empty tag in `xml` can have `local` as its local name
// (no "<local" or ":local" followed by white space, '/' or '>'). Comments and CDATA may
// give a true where the reader meets no such element.
bool may_hold_element(std::string_view xml, std::string_view local);

}  // namespace kestrevane::xml
