/*
 * Checks how a number and a format code become the text a spreadsheet shows, mostly through tables
 * of value, code and expected text. The tests go from digits, fractions and sections to dates, the
 * General format and local separators, then to text input and unreadable codes. The last one runs
 * a shared memo against the plain function, which serves as the reference, so a wrong rule shows
 * in the tables and a wrong cache shows there.
 */
#include "kestrevane/model/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace kestrevane::model {
namespace {

// Formatting value with code must give expected.
struct Case {
  double value;
  const char* code;
  const char* expected;
};

// Rounding follows the decimal digits as written: the double nearest 1.005 lies just below it, yet
// "0.00" shows 1.01. Each trailing comma divides by a thousand, so 1234567 with "0.0,," shows 1.2.
// Three integer places before the E keep the exponent a multiple of three, giving 12.3E+3. A fixed
// denominator rounds to it: 0.3 of 4 is 1.2, so 1.3 shows as 1 1/4. A second section drops the
// minus sign, and so does a value that rounds to zero. The escaped question marks only keep the
// literal from forming a trigraph.
TEST(XlsxNumberFormat, CodesShowAsTheApplicationShowsThem) {
  const Case cases[] = {
      {1234.5, "#,##0.00", "1,234.50"},
      {0.256, "0.0%", "25.6%"},
      {1.005, "0.00", "1.01"},
      {2.5, "0", "3"},
      {-2.5, "0", "-3"},
      {12345, "0.00E+00", "1.23E+04"},
      {0.00012345, "0.00E+00", "1.23E-04"},
      {12345, "##0.0E+0", "12.3E+3"},
      {1234567, "#,##0,", "1,235"},
      {1234567, "0.0,,", "1.2"},
      {1.25, "# ?/?", "1 1/4"},
      {std::numbers::pi, "# ?/?", "3 1/7"},
      {0.3, "# ?\?/?\?", "3/10"},
      {2.0, "# ?/?", "2"},
      {1.3, "# ?/4", "1 1/4"},
      {-1234, "#,##0;(#,##0);\"-\"", "(1,234)"},
      {0, "#,##0;(#,##0);\"-\"", "-"},
      {150, "[>=100]\"big\";\"small\"", "big"},
      {5, "[>=100]\"big\";\"small\"", "small"},
      {-5, "\"$\"0.00", "-$5.00"},
      {1234.5, "[$€-407]#,##0.00", "€1,234.50"},
      {1234.5, "[$-409]#,##0.00", "1,234.50"},
      {-3, "0;[Red]0", "3"},
      {1234, "_($* #,##0.00_)", "$ 1,234.00"},
      {7, "0\"kg\"", "7kg"},
      {7, "\\#0", "#7"},
      {0.5, "#.00", ".50"},
      {5, "000", "005"},
      {1.5, "0.0#", "1.5"},
      {-0.001, "0.00", "0.00"},
      {42, "@", "42"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_number(c.value, c.code), c.expected) << c.code << " " << c.value;
}

// A serial counts days and its fraction is the time of day, so 45292.75 is 6 PM. Serial 60 shows
// as 29 February 1900, a day the real calendar lacks, and 61 as 1 March. Bracketed units count
// elapsed time: 1.5 days are 36 hours and 0.0625 days are 90 minutes. The value 0.999999 is
// 86399.9 seconds, which rounds up to a full day and wraps to 0:00:00.
TEST(XlsxNumberFormat, DatesAndTimes) {
  EXPECT_EQ(format_number(45292, *builtin_number_format(14)), "1/1/2024");
  EXPECT_EQ(format_number(45292.5, *builtin_number_format(22)), "1/1/2024 12:00");
  const Case cases[] = {
      {45292, "yyyy-mm-dd", "2024-01-01"},
      {45292.75, "dddd, mmmm d, yyyy h:mm AM/PM", "Monday, January 1, 2024 6:00 PM"},
      {45292.75, "ddd d mmm yy", "Mon 1 Jan 24"},
      {45292, "mmmmm", "J"},
      {1.5, "[h]:mm", "36:00"},
      {0.0625, "[m]", "90"},
      {60, "yyyy-mm-dd", "1900-02-29"},
      {59, "yyyy-mm-dd", "1900-02-28"},
      {61, "yyyy-mm-dd", "1900-03-01"},
      {0.5 + 1.0 / 86400 * 0.25, "h:mm:ss.00", "12:00:00.25"},
      {0.999999, "h:mm:ss", "0:00:00"},
      {0.25, "h:mm A/P", "6:00 A"},
      {0.5, "hh:mm", "12:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_number(c.value, c.code), c.expected) << c.code << " " << c.value;
  // The last argument selects the 1904 date system, where day zero is 1 January 1904.
  EXPECT_EQ(format_number(0, "yyyy-mm-dd", true), "1904-01-01");
  EXPECT_EQ(format_number(1, "yyyy-mm-dd", true), "1904-01-02");
  // No date before the first day or past the last: the plain number.
  EXPECT_EQ(format_number(-1, "yyyy-mm-dd"), "-1");
  EXPECT_TRUE(is_date_time_format("d-mmm-yy"));
  EXPECT_TRUE(is_date_time_format("[h]:mm"));
  // Letters such as d and y count as date parts only outside quotes, and the d in a colour name
  // does not count either.
  EXPECT_FALSE(is_date_time_format("\"day\" 0"));
  EXPECT_FALSE(is_date_time_format("[Red]0.00"));
}

// An empty code acts as General. Eleven integer digits still print whole, while twelve switch to
// an exponent with six significant digits. Small numbers switch too: 0.00001 stays plain but
// 1.23456789e-7 does not.
TEST(XlsxNumberFormat, General) {
  const Case cases[] = {
      {0.1 + 0.2, "General", "0.3"},
      {1.0 / 3.0, "General", "0.333333333"},
      {123456789012, "General", "1.23457E+11"},
      {12345678901, "", "12345678901"},
      {-1.5, "General", "-1.5"},
      {0, "General", "0"},
      {0.00001, "General", "0.00001"},
      {1.23456789e-7, "General", "1.23457E-07"},
      {1e100, "General", "1E+100"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_number(c.value, c.code), c.expected) << c.value;
  // NaN and infinity print as empty text, with a digit code and with General alike.
  EXPECT_EQ(format_number(std::numeric_limits<double>::quiet_NaN(), "0.00"), "");
  EXPECT_EQ(format_number(std::numeric_limits<double>::infinity(), "General"), "");
}

// The code's "." and "," print as the machine's separators; quoted text keeps its own.
TEST(XlsxNumberFormat, PointAndCommaPrintAsTheGivenSeparators) {
  // The decimal separator comes first and the grouping one second; swapping them would still
  // compile.
  const NumberSeparators german{",", "."};
  const NumberSeparators french{",", "\u00A0"};
  struct Separated {
    double value;
    const char* code;
    const NumberSeparators* separators;
    const char* expected;
  };
  const Separated cases[] = {
      {1234567.891, "#,##0.00", &german, "1.234.567,89"},
      {1234.5, "#,##0.00", &french, "1\u00A0234,50"},
      {3.5, "General", &german, "3,5"},
      {1.0 / 3.0, "", &german, "0,333333333"},
      {123456789012, "General", &german, "1,23457E+11"},
      {0.256, "0.0%", &german, "25,6%"},
      {12345, "0.00E+00", &german, "1,23E+04"},
      {1234567, "0.0,,", &german, "1,2"},
      {-1234.5, "#,##0.00;(#,##0.00)", &german, "(1.234,50)"},
      {2.5, "0.00\" kg.\"", &german, "2,50 kg."},
      {7, "@", &german, "7"},
      {1.25, "# ?/?", &german, "1 1/4"},
  };
  for (const Separated& c : cases) {
    EXPECT_EQ(format_number(c.value, c.code, false, *c.separators), c.expected) << c.code;
    // A new memo for each row means no earlier row can supply the answer, so this checks that the
    // separators reach the memo's own path.
    EXPECT_EQ(NumberFormatMemo().format(c.value, c.code, false, *c.separators), c.expected) << c.code;
  }
}

// Text that is not a number passes through whatever the code says, and "nan" counts as such text
// rather than as a NaN, which would print as nothing.
TEST(XlsxNumberFormat, ValueTextForCharts) {
  EXPECT_EQ(format_value_text("", "0.00"), "");
  EXPECT_EQ(format_value_text("North", "0.00"), "North");
  EXPECT_EQ(format_value_text("12.345", "@"), "12.345");
  EXPECT_EQ(format_value_text("12.345", "0.0"), "12.3");
  EXPECT_EQ(format_value_text("nan", "0.0"), "nan");
}

// An open quote or a fifth section makes a code unreadable, and the value then shows as General
// would show it. An unassigned built-in number gives nullopt instead of a default code.
TEST(XlsxNumberFormat, UnreadableCodesFallBackToGeneral) {
  EXPECT_EQ(format_number(1.5, "\"open"), "1.5");
  EXPECT_EQ(format_number(1.5, "0;0;0;@;0"), "1.5");
  EXPECT_FALSE(builtin_number_format(23).has_value());
  EXPECT_EQ(*builtin_number_format(49), "@");
}

// One memo, every value through every code and every code again: what it keeps of a code
// must not hold anything of the value it first formatted.
TEST(XlsxNumberFormat, AMemoShowsWhatEachCodeShows) {
  // The list mixes conditions, dates, elapsed time, empty and unreadable codes, so the memo has to
  // keep each kind of result.
  const char* codes[] = {"#,##0.00", "0.0%", "[Red][<0]0.0;[Blue]0.00", "0;(0);\"zero\"", "yyyy-mm-dd h:mm",
                         "[h]:mm", "General", "", "@", "\"open", "$#,##0.00_);($#,##0.00)"};
  const double values[] = {1234.5, -2.5, 0, 0.256, 45123.75, std::numeric_limits<double>::quiet_NaN()};
  const NumberFormatMemo memo;
  // The second round asks for each code again after the others have passed through the memo.
  for (int round = 0; round < 2; ++round) {
    for (const char* code : codes) {
      for (const double value : values) {
        EXPECT_EQ(memo.format(value, code), format_number(value, code)) << code << " " << value;
        // The date system changes between two calls on the same code, so what is kept for a code
        // must not depend on it.
        EXPECT_EQ(memo.format(value, code, true), format_number(value, code, true)) << code << " " << value;
      }
    }
  }
}

}  // namespace
}  // namespace kestrevane::model
