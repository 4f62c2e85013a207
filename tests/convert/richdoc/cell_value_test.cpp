/*
 * Checks how field text and doubles become typed cell values, and how values and doubles are
 * written back as text. A field is typed by its trimmed text, but one that stays text keeps its
 * blanks. Numbers written with a point or exponent become integers when they are whole and below
 * 1e15 in size, otherwise floats. Non-finite numbers never become numeric cells: as field text
 * they stay text, and as doubles they become null.
 */
#include "convert/richdoc/tables/cell_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv::convert::richdoc {
namespace {

using Json = CellValue;

struct FieldCase {
  std::string field;
  Json expected;
};

TEST(DelimitedFieldValue, TypesByTheTrimmedText) {
  // A plus sign or a needless leading zero keeps a field as text, so "007" does not turn into 7.
  // "-0" gives unsigned 0, and the lowest 64-bit integer still fits as a signed one. "1e400" is
  // too large for a double and stays text, while a field of blanks alone is null.
  const FieldCase cases[] = {
      {"42", Json(std::uint64_t{42})},
      {" 42 ", Json(std::uint64_t{42})},
      {"-7", Json(std::int64_t{-7})},
      {"-0", Json(std::uint64_t{0})},
      {"0", Json(std::uint64_t{0})},
      {"+42", Json("+42")},
      {" +42", Json(" +42")},
      {"007", Json("007")},
      {"00", Json("00")},
      {"0.5", Json(0.5)},
      {"3.0", Json(std::uint64_t{3})},
      {"1e3", Json(std::uint64_t{1000})},
      {"12.50", Json(12.5)},
      {"1e15", Json(1e15)},
      {"99999999999999999999", Json(1e20)},  // past 64 bits: a float
      {"-9223372036854775808", Json(std::numeric_limits<std::int64_t>::min())},
      {"", Json()},
      {"   ", Json()},
      {"NaN", Json("NaN")},
      {"inf", Json("inf")},
      {"-Infinity", Json("-Infinity")},
      {"1e400", Json("1e400")},
      {"-", Json("-")},
      {"abc ", Json("abc ")},
      {"1,5", Json("1,5")},
  };
  for (const FieldCase& c : cases) {
    const Json got = delimited_field_value(c.field);
    EXPECT_EQ(got, c.expected) << "field '" << c.field << "' gave " << got.dump();
    // Equality may hold between an integer and a float of the same value, so the kind is compared
    // separately; otherwise 3 and 3.0 could pass for each other.
    EXPECT_EQ(got.type(), c.expected.type()) << "field '" << c.field << "'";
  }
}

TEST(DelimitedFieldValue, WholeValuesBelowTheLimitAreIntegersAndTheRestFloats) {
  // The largest whole value below the limit of 1e15 is still an integer; the limit itself is
  // already a float.
  EXPECT_TRUE(delimited_field_value("999999999999999.0").is_number_integer());
  EXPECT_TRUE(delimited_field_value("1e15").is_number_float());
  EXPECT_TRUE(delimited_field_value("-2.0").is_number_integer());
  EXPECT_EQ(delimited_field_value("-2.0").get<std::int64_t>(), -2);
}

TEST(NumberValue, NonFiniteIsNull) {
  EXPECT_TRUE(number_value(std::nan("")).is_null());
  EXPECT_TRUE(number_value(INFINITY).is_null());
  // Negative zero loses its sign and comes out as an unsigned integer.
  EXPECT_TRUE(number_value(-0.0).is_number_unsigned());
  EXPECT_EQ(number_value(2.5), Json(2.5));
}

TEST(CellText, EachKind) {
  EXPECT_EQ(cell_text(Json()), "");
  EXPECT_EQ(cell_text(Json("a\"b")), "a\"b");
  EXPECT_EQ(cell_text(Json(true)), "true");
  EXPECT_EQ(cell_text(Json(std::int64_t{-3})), "-3");
  EXPECT_EQ(cell_text(Json(12.5)), "12.5");
  // A string cell gives its bare characters, but strings inside an array or object keep their JSON
  // quotes, and the spacing of the source is gone.
  EXPECT_EQ(cell_text(Json::parse(R"([1, {"a": "x"}])")), R"([1,{"a":"x"}])");
}

TEST(PlainNumber, ShortestDigitsWithoutExponent) {
  EXPECT_EQ(plain_number(0.1), "0.1");
  EXPECT_EQ(plain_number(3.0), "3");
  // Large and small magnitudes are written out in full, where a shortest-form printer might switch
  // to an exponent such as 1e+20.
  EXPECT_EQ(plain_number(1e20), "100000000000000000000");
  EXPECT_EQ(plain_number(45292.75), "45292.75");
  EXPECT_EQ(plain_number(0.000025), "0.000025");
  EXPECT_EQ(plain_number(-1.5), "-1.5");
  EXPECT_EQ(plain_number(-0.0), "0");
}

}  // namespace
}  // namespace qv::convert::richdoc
