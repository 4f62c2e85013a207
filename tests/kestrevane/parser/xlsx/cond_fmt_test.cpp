/*
 * Checks the numeric side of conditional formatting: converting formula values to numbers, ranking
 * within a list and turning a cfvo into a threshold. The percentile and threshold tests run over
 * case tables and name the failing input in their messages. Throughout, std::nullopt means that no
 * number can be given, which the tests keep apart from valid results such as 0.0 or an empty list.
 */
#include "kestrevane/parser/xlsx/cond_fmt.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace kestrevane::parser {
namespace {

TEST(CondFmt, FormulaValuesAsNumbers) {
  EXPECT_EQ(xlsx::formula_value_as_number(xlsx::FormulaValue{std::string(" 12.5 ")}), 12.5);
  EXPECT_EQ(xlsx::formula_value_as_number(xlsx::FormulaValue{std::string("abc")}), std::nullopt);
  EXPECT_EQ(xlsx::formula_value_as_number(xlsx::FormulaValue{true}), 1.0);
  EXPECT_EQ(xlsx::formula_value_as_number(xlsx::FormulaValue{xlsx::EmptyValue{}}), 0.0);
  // One text value makes the whole list fail, though the number and the boolean beside it convert.
  const std::vector<xlsx::FormulaValue> mixed = {2.0, false, std::string("x")};
  EXPECT_EQ(xlsx::collect_numeric_values(mixed), std::nullopt);
  EXPECT_EQ(xlsx::collect_numeric_values(std::vector<xlsx::FormulaValue>{}), std::vector<double>{});
}

TEST(CondFmt, Percentile) {
  // Out of order on purpose, so the ranks hold only over sorted values: 90 gives rank 0.9 * 4 =
  // 3.6, hence 4 + 0.6 * (5 - 4) = 4.6.
  const std::vector<double> five = {5, 3, 1, 4, 2};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::vector<double> values;
    double p;
    std::optional<double> expected;
  } cases[] = {
      {five, 50, 3.0},   {five, 90, 4.6},  {five, 0, 1.0},     {five, 100, 5.0},
      {{7}, 33, 7.0},    {{}, 50, 0.0},
      // Ranks outside 0 ... 100 are clamped instead of reading past the list.
      {five, 250, 5.0},  {five, -40, 1.0}, {five, 1e308, 5.0},
  };
  for (const auto& c : cases) {
    const auto got = xlsx::percentile(c.values, c.p);
    ASSERT_TRUE(got) << c.p;
    EXPECT_NEAR(*got, *c.expected, 1e-12) << c.p;
  }
  EXPECT_EQ(xlsx::percentile(five, nan), std::nullopt);
}

TEST(CondFmt, CfvoThresholds) {
  // A percent runs along the range, 10 + 0.25 * 20 = 15, while a percentile picks among the
  // values.
  const xlsx::RuleStatistics stats{.min = 10, .max = 30, .range = 20, .values = {10, 20, 30}};
  const struct {
    xlsx::Cfvo cfvo;
    std::optional<double> expected;
  } cases[] = {
      {{"percent", "25"}, 15.0},     {{"num", "3"}, 3.0},         {{"max", std::nullopt}, 30.0},
      {{"min", std::nullopt}, 10.0}, {{"percent", "x"}, std::nullopt}, {{"formula", "1"}, std::nullopt},
      {{"num", std::nullopt}, std::nullopt}, {{"percentile", "50"}, 20.0},
      {{"percentile", "150"}, 30.0}, {{"percentile", "nan"}, std::nullopt},
      {{"Num", "3"}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xlsx::resolve_cfvo_threshold(stats, c.cfvo),
              c.expected) << c.cfvo.type << " " << c.cfvo.val.value_or("-");
  }
}

}  // namespace
}  // namespace kestrevane::parser
