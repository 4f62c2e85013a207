// The locale the user's programs follow for one category, as the C library picks it.
#pragma once

#include <string_view>

namespace kestrevane::parser {

// The first of LC_ALL, the category's variable ("LC_PAPER", "LC_NUMERIC") and LANG that is
// set and not empty; empty when none is.
std::string_view user_locale_for(const char* category);

// A locale name without its codeset and modifier: "de_DE.UTF-8@euro" gives "de_DE".
std::string_view locale_base_name(std::string_view locale);

}  // namespace kestrevane::parser
