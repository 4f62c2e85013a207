// The decimal and thousands separators of the user's locale, which the spreadsheet
// application prints a number format's "." and "," with.
#pragma once

#include <string_view>

#include "kestrevane/model/number_format.h"

namespace kestrevane::parser {

// The separators of a locale name ("de_DE.UTF-8": "," and "."); "." and "," for "C",
// "POSIX", an empty name and languages not known here.
model::NumberSeparators number_separators_of_locale(std::string_view locale);

// The separators of the first of LC_ALL, LC_NUMERIC and LANG that is set and not empty.
model::NumberSeparators user_number_separators();

}  // namespace kestrevane::parser
