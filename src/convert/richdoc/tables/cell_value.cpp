#include "convert/richdoc/tables/cell_value.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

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
  if (std::fabs(x) < 1e15 && std::trunc(x) == x) return integer_value(static_cast<std::int64_t>(x));
  if (std::isfinite(x)) return CellValue(x);
  return CellValue();
}

CellValue delimited_field_value(std::string_view field) {
  const std::string_view t = base::trim_white_space(field);
  if (t.empty()) return CellValue();
  if (t.front() == '+') return CellValue(std::string(field));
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
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string plain_number(double x) {
  if (x == 0.0) return "0";
  // Shortest round-trip digits in scientific form: [-]d[.ddd]e[+-]xx.
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
  if (ec != std::errc{}) return {};
  const std::string_view sci(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = sci.find('e');
  std::string_view mantissa = sci.substr(0, e);
  const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  std::string sign;
  if (mantissa.front() == '-') {
    sign = "-";
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (const char c : mantissa) {
    if (c != '.') digits += c;
  }
  // The value is 0.digits × 10^(exponent + 1).
  const int point = exponent + 1;
  std::string out = sign;
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

}  // namespace qv::convert::richdoc
