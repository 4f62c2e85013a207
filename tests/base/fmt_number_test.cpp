#include "base/fmt_number.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <random>
#include <limits>
#include <string>

namespace qv::base {
namespace {

struct Case {
  double value;
  std::string text;
};

TEST(FmtNumber, WritesEachValueWithItsOneText) {
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {12.0, "12"},
      {-3.0, "-3"},
      {-0.0, "0"},
      {0.5, "0.5"},
      {-72.25, "-72.25"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3.0, "0.3333333333333333"},
      {2.5e-5, "0.000025"},
      {1e-7, "0.0000001"},
      {std::ldexp(1.0, 52) - 0.5, "4503599627370495.5"},
      {1.5e19, "9223372036854775807"},
      {std::ldexp(1.0, 63), "9223372036854775807"},
      {-1e20, "-9223372036854775808"},
      {inf, "inf"},
      {-inf, "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      // One unit in the last place away from a whole number is not whole.
      {2.0 + std::ldexp(1.0, -51), "2.0000000000000004"},
      // Largest double below 2^63 converts exactly, 2^63 - 1024.
      {9223372036854774784.0, "9223372036854774784"},
      {-std::ldexp(1.0, 63), "-9223372036854775808"},
      {123456.789, "123456.789"},
      {-0.001, "-0.001"},
      {5e-324, "0." + std::string(323, '0') + "5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fmt_number(c.value), c.text) << "value " << c.value;
  }
}

TEST(FmtNumber, NonWholeTextReadsBackToTheSameValue) {
  const double values[] = {0.1, 1.0 / 7.0, 1e-10, 3.141592653589793, 4503599627370495.5, 1e-300};
  for (const double value : values) {
    const std::string text = fmt_number(value);
    EXPECT_EQ(text.find('e'), std::string::npos) << text;
    EXPECT_EQ(std::stod(text), value) << text;
  }
}

// Values of a few decimals, as lengths and sizes mostly are, and values one step off them:
// the text must be the shortest that reads back, as the general conversion writes it.
TEST(FmtNumber, FewDecimalsAsTheShortestText) {
  std::mt19937_64 random(7);
  const double scales[] = {1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
  for (int round = 0; round < 20000; ++round) {
    const double scale = scales[random() % std::size(scales)];
    const double whole = static_cast<double>(random() % 2000000000) - 1e9;
    double value = whole / scale;
    if (round % 3 == 1) value = std::nextafter(value, 1e300);
    if (round % 3 == 2) value *= 1e-3;
    if (value == std::trunc(value)) continue;
    std::array<char, 400> buffer;
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed).ptr;
    EXPECT_EQ(fmt_number(value), std::string(buffer.data(), end)) << value;
  }
}

}  // namespace
}  // namespace qv::base
