/*
 * Writes a double in plain decimal notation, without an exponent, by taking its shortest
 * round-trip digits and placing the decimal point among them or padding with zeros.
 */
#include "kestrevane/model/plain_number.h"

#include <charconv>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace kestrevane::model {

std::string plain_number(double x) {
  // Negative zero also compares equal, so it loses its sign.
  if (x == 0.0) return "0";
  // Shortest round-trip digits in scientific form: [-]d[.ddd]e[+-]xx.
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
  if (ec != std::errc{}) return {};
  const std::string_view sci(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = sci.find('e');
  std::string_view mantissa = sci.substr(0, e);
  // The copy gives `atoi` the terminating null that the view lacks.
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
  // 0.00012 has digits `12` and point -3, so three zeros go between `0.` and the digits.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    // 1500 has digits `15` and point 4, so two zeros follow.
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    // 1234.5 has digits `12345` and point 4.
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

}  // namespace kestrevane::model
