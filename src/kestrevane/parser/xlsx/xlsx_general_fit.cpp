/*
 * Tries ever shorter texts for a number until one fits the room, measuring each with the caller's
 * width function. Fixed notation loses decimals first, then scientific notation does, and a row of
 * "#" is the last resort.
 */
#include "kestrevane/parser/xlsx/xlsx_general_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestrevane::parser::xlsx {
namespace {

// General never shows trailing zeros of a fraction, nor a point without digits after it.
void strip_fraction_zeros(std::string& text, std::size_t end) {
  // Only the part before `end` is touched, which keeps an exponent whole: 1.500E+10 becomes
  // 1.5E+10.
  const std::size_t point = text.find('.');
  if (point == std::string::npos || point >= end) return;
  std::size_t cut = end;
  while (cut > point + 1 && text[cut - 1] == '0') --cut;
  // With no digit left after the point, the point goes too, so 2.000 ends as 2.
  if (cut == point + 1) --cut;
  text.erase(cut, end - cut);
}

std::string fixed(double value, int decimals) {
  char buffer[400];
  const int n = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  // A text that does not fit the buffer comes back empty, and the caller must treat that as no
  // candidate.
  if (n <= 0 || n >= static_cast<int>(sizeof buffer)) return {};
  std::string text(buffer, static_cast<std::size_t>(n));
  strip_fraction_zeros(text, text.size());
  // Rounding -0.3 to no decimals prints "-0", whose sign would be meaningless.
  return text == "-0" ? "0" : text;
}

std::string scientific(double value, int decimals) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, "%.*E", decimals, value);
  if (n <= 0 || n >= static_cast<int>(sizeof buffer)) return {};
  std::string text(buffer, static_cast<std::size_t>(n));
  strip_fraction_zeros(text, text.find('E'));
  return text;
}

std::string with_decimal(std::string text, std::string_view decimal) {
  if (const std::size_t point = text.find('.'); point != std::string::npos) text.replace(point, 1, decimal);
  return text;
}

}  // namespace

std::string fit_general_number(double value, std::string_view shown, double available,
                               const std::function<double(std::string_view)>& width, std::string_view decimal) {
  if (!std::isfinite(value) || width(shown) <= available) return std::string(shown);
  // An empty separator would be found at position 0 and spoil the count of decimals below.
  if (decimal.empty()) decimal = ".";
  if (shown.find('E') == std::string_view::npos) {
    const std::size_t point = shown.find(decimal);
    const int decimals =
        point == std::string_view::npos ? 0 : static_cast<int>(shown.size() - point - decimal.size());
    // Starts one decimal below the shown text, which is already known to be too wide: 3.14159 has
    // five, so 3.1416 is tried first.
    for (int d = decimals - 1; d >= 0; --d) {
      const std::string text = with_decimal(fixed(value, d), decimal);
      // Rounded to nothing, a number that is not 0 takes the scientific form instead.
      if (text.empty() || (text == "0" && value != 0)) break;
      if (width(text) <= available) return text;
    }
  }
  if (value != 0) {
    for (int d = 5; d >= 0; --d) {
      const std::string text = with_decimal(scientific(value, d), decimal);
      if (!text.empty() && width(text) <= available) return text;
    }
  }
  // The lower bound keeps the division valid if "#" measures zero. With 20 pt of room and a 6 pt
  // "#", three are drawn.
  const double hash = std::max(width("#"), 0.01);
  const double n = std::floor(std::max(available, 0.0) / hash);
  return std::string(static_cast<std::size_t>(std::clamp(n, 1.0, 255.0)), '#');
}

}  // namespace kestrevane::parser::xlsx
