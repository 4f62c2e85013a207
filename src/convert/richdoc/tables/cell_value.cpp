/*
 * Types raw text and numbers as JSON values and turns such values back into display text. Both
 * whole-number paths meet in one helper, which stores non-negative integers as unsigned and
 * negative ones as signed.
 */
#include "convert/richdoc/tables/cell_value.h"

#include <cmath>
#include <cstdint>

#include "base/number_parse.h"
#include "base/trim.h"

namespace qv::convert::richdoc {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An optional "-" and one or more digits, nothing else.
bool is_integer_form(std::string_view t) {
  if (!t.empty() && t.front() == '-') t.remove_prefix(1);
  if (t.empty()) return false;
  for (const char c : t) {
    if (!is_digit(c)) return false;
  }
  return true;
}

CellValue integer_value(std::int64_t n) {
  if (n < 0) return CellValue(n);
  return CellValue(static_cast<std::uint64_t>(n));
}

}  // namespace

CellValue number_value(double x) {
  // The range test comes first because it keeps the cast within 64 bits; NaN and infinity fail it
  // and end as null.
  if (std::fabs(x) < 1e15 && std::trunc(x) == x) return integer_value(static_cast<std::int64_t>(x));
  if (std::isfinite(x)) return CellValue(x);
  return CellValue();
}

CellValue delimited_field_value(std::string_view field) {
  const std::string_view t = base::trim_white_space(field);
  if (t.empty()) return CellValue();
  if (t.front() == '+') return CellValue(std::string(field));
  // Keeps codes such as "007" intact, while "0.5" goes on to become a number.
  if (t.size() >= 2 && t[0] == '0' && is_digit(t[1])) return CellValue(std::string(field));
  if (is_integer_form(t)) {
    if (const std::optional<std::int64_t> n = base::parse_i64(t, {.allow_plus = false})) return integer_value(*n);
  }
  const std::optional<double> x = base::parse_f64(t, {.allow_plus = false, .allow_words = false});
  if (x && std::isfinite(*x)) return number_value(*x);
  return CellValue(std::string(field));
}

std::string cell_text(const CellValue& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<std::string>();
  // Invalid UTF-8 inside an array or object is replaced; the strict default would throw.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace qv::convert::richdoc
