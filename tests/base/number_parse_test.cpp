/*
 * Pins down which texts parse as numbers and what they give. The parsers return an optional and
 * take the whole text or nothing, so a valid start such as "5" in "5pt" is not enough.
 * Out-of-range input differs by kind: floating point goes to infinity or zero, while integers give
 * no value. An options argument narrows or widens the syntax for signs, words, white space and
 * radix.
 */
#include "base/number_parse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace qv::base {
namespace number_parse_test {
namespace {

const double inf = std::numeric_limits<double>::infinity();

TEST(ParseF64, AcceptsTheDecimalForms) {
  struct Case {
    std::string text;
    double expected;
  };
  // Range must be judged on the whole value, not on the exponent alone: 39 decimal places with
  // e330 is 1e291, although 330 by itself is past the largest double. Zero digits stay zero under
  // a huge exponent. The two 309-digit texts lie on either side of the point where rounding turns
  // to infinity.
  const Case cases[] = {
      {"12700", 12700.0},  {"1e3", 1000.0},   {"-0.5", -0.5},  {".5", 0.5},
      {"5.", 5.0},         {"+5", 5.0},       {"007", 7.0},    {"1E-2", 0.01},
      {"2.5e+3", 2500.0},  {"0.1", 0.1},      {"-0", -0.0},    {"inf", inf},
      {"-Infinity", -inf}, {"+INF", inf},     {"1e400", inf},  {"-1e400", -inf},
      {"1e-400", 0.0},     {"0e99999999999999999999", 0.0},
      {"1e99999999999999999999", inf},
      {"0.000000000000000000000000000000000000001e330", 1e291},
      {"4.9406564584124654e-324", 5e-324},
      {"17976931348623157" + std::string(292, '0'), 1.7976931348623157e308},
      {"17976931348623159" + std::string(292, '0'), inf},
  };
  for (const Case& c : cases) {
    const std::optional<double> value = parse_f64(c.text);
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_EQ(*value, c.expected) << c.text;
    // -0.0 == 0.0 holds, so only the sign bit shows that "-0" kept its sign.
    EXPECT_EQ(std::signbit(*value), std::signbit(c.expected)) << c.text;
  }
  // NaN is unequal to itself and cannot go through the table's comparison.
  const std::optional<double> nan = parse_f64("NaN");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
}

TEST(ParseF64, RejectsEverythingElse) {
  const char* const texts[] = {"",     " 5",  "5 ",  "1,5",  ".",     "e5",   "5e",  "5e+",
                               "--5",  "+-5", "-+5", "0x10", "5pt",   "1.2.3", "nan(1)", "infin",
                               "+",    "-",   "1_000", "\xEF\xBC\x95" /* fullwidth 5 */};
  for (const char* text : texts) {
    EXPECT_FALSE(parse_f64(text).has_value()) << text;
  }
}

TEST(ParseF64, OptionsNarrowOrWidenTheSyntax) {
  // allow_plus = false bars only the plus sign; a leading minus is still read.
  const FloatSyntax strict{.allow_plus = false, .allow_words = false, .trim = Trim::none};
  EXPECT_FALSE(parse_f64("+5", strict).has_value());
  EXPECT_FALSE(parse_f64("inf", strict).has_value());
  EXPECT_FALSE(parse_f64("-nan", strict).has_value());
  EXPECT_EQ(parse_f64("-5", strict), -5.0);
  // Overflow still gives infinity; callers that need finite values check for it.
  EXPECT_EQ(parse_f64("1e999", strict), inf);

  EXPECT_EQ(parse_f64(" \t42\r\n", {.trim = Trim::ascii}), 42.0);
  // C2 A0 is a no-break space: outside the ASCII set, but trimmed as Unicode white space on the
  // next line.
  EXPECT_FALSE(parse_f64("\xC2\xA0" "42", {.trim = Trim::ascii}).has_value());
  EXPECT_EQ(parse_f64("\xC2\xA0" "42\xE3\x80\x80", {.trim = Trim::unicode}), 42.0);
  EXPECT_FALSE(parse_f64("4 2", {.trim = Trim::unicode}).has_value());
}

TEST(ParseInt, SignsDigitsAndOverflow) {
  EXPECT_EQ(parse_u64("18446744073709551615"), 18446744073709551615u);
  EXPECT_FALSE(parse_u64("18446744073709551616").has_value());
  EXPECT_EQ(parse_u64("+007"), 7u);
  // The negative range reaches one further than the positive, so this magnitude is valid only with
  // its minus sign and cannot be parsed as a positive int64 and then negated.
  EXPECT_EQ(parse_i64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_FALSE(parse_i64("9223372036854775808").has_value());
  EXPECT_FALSE(parse_i64("-9223372036854775809").has_value());
  EXPECT_EQ(parse_i64("+12"), 12);
  EXPECT_EQ(parse_i64("-12"), -12);
  EXPECT_EQ(parse_u32("4294967295"), 4294967295u);
  EXPECT_FALSE(parse_u32("4294967296").has_value());
  EXPECT_EQ(parse_u8("+255"), 255);
  EXPECT_FALSE(parse_u8("256").has_value());
  EXPECT_EQ(parse_i32("-2147483648"), std::numeric_limits<std::int32_t>::min());

  // An unsigned parse refuses a minus sign even before zero, so "-0" has no value here.
  const char* const rejected[] = {"", "+", "-", "-0", "-5", "+-5", "++5", " 5", "5 ", "5x",
                                  "1.0", "1e3", "0x5", "\xD9\xA5" /* Arabic-Indic 5 */};
  for (const char* text : rejected) {
    EXPECT_FALSE(parse_u64(text).has_value()) << text;
  }
  const char* const rejected_signed[] = {"", "+", "-", "+-5", "-+5", "--5", "5-", "1 000"};
  for (const char* text : rejected_signed) {
    EXPECT_FALSE(parse_i64(text).has_value()) << text;
  }
}

TEST(ParseInt, Options) {
  EXPECT_FALSE(parse_u32("+5", {.allow_plus = false}).has_value());
  EXPECT_EQ(parse_u32("  5\t", {.trim = Trim::ascii}), 5u);
  EXPECT_EQ(parse_u8("+F", {.radix = 16}), 15);
  // Digits of either case count, 15 * 16 + 15 = 255, but a "0x" prefix is not skipped even with
  // radix 16.
  EXPECT_EQ(parse_u8("fF", {.radix = 16}), 255);
  EXPECT_FALSE(parse_u8("0x1", {.radix = 16}).has_value());
  EXPECT_FALSE(parse_u8("G", {.radix = 16}).has_value());
}

}  // namespace
}  // namespace number_parse_test
}  // namespace qv::base
