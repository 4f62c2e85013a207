// A General number shortened to its column, as the spreadsheet application shows it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kestrevane::parser::xlsx {

// `shown` (the General text of `value`) when it is at most `available` pt wide by `width`;
// else the first that fits of: fewer decimals, the scientific form with fewer digits, and
// last "#" repeated across the room (at least one). Its decimal point is `decimal`.
std::string fit_general_number(double value, std::string_view shown, double available,
                               const std::function<double(std::string_view)>& width, std::string_view decimal = ".");

}  // namespace kestrevane::parser::xlsx
