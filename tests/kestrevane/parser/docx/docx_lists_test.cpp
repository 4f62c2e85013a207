/*
 * Checks how list numbers turn into text, from a single numeral up to a level's whole label. The
 * numeral functions are tried first, then the counter and level limits, and last
 * expand_level_text, which joins formats and counters into the label. Tables of cases cover the
 * plain behaviour, and separate checks sit on both sides of each limit.
 */
#include "kestrevane/parser/docx/walk/docx_lists.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrevane::parser {
namespace {

TEST(DocxListNumerals, FormatsEachNumberFormat) {
  struct Case {
    std::uint32_t value;
    const char* format;
    const char* expected;
  };
  // Letters repeat instead of counting in base 26: 28 is the second letter on the second pass, so
  // bb, and 53 is 2 * 26 + 1, so AAA. Zero has no roman or letter numeral and gives empty text,
  // while ordinal and bullet come out as plain digits.
  const Case cases[] = {
      {3, "decimal", "3"},
      {1994, "upperRoman", "MCMXCIV"},
      {4, "lowerRoman", "iv"},
      {0, "upperRoman", ""},
      {4000, "upperRoman", "MMMM"},
      {26, "upperLetter", "Z"},
      {27, "upperLetter", "AA"},
      {28, "lowerLetter", "bb"},
      {53, "upperLetter", "AAA"},
      {0, "lowerLetter", ""},
      {7, "decimalZero", "07"},
      {123, "decimalZero", "123"},
      {5, "ordinal", "5"},
      {5, "bullet", "5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(docx::format_list_number(c.value, c.format), c.expected) << c.value << " " << c.format;
  }
}

// A numeral whose text would pass 64 characters is written in digits, never built.
TEST(DocxListNumerals, LongNumeralsFallBackToDigits) {
  EXPECT_EQ(docx::format_roman_numeral(4294967295u, true), "4294967295");
  EXPECT_EQ(docx::format_letter_numeral(4294967295u, true), "4294967295");
  // 64 M's is the longest roman text kept; one more M turns to digits.
  EXPECT_EQ(docx::format_roman_numeral(64000, true), std::string(64, 'M'));
  EXPECT_EQ(docx::format_roman_numeral(64001, true), "64001");
  // 26 * 64 = 1664 is the last letter of pass 64; 1665 would need 65 letters.
  EXPECT_EQ(docx::format_letter_numeral(26 * 64, false), std::string(64, 'z'));
  EXPECT_EQ(docx::format_letter_numeral(26 * 64 + 1, false), "1665");
}

TEST(DocxListNumerals, CountersSaturateAndLevelsClamp) {
  EXPECT_EQ(docx::next_counter_value(1), 2u);
  // A wrapping counter would restart the list at 0.
  EXPECT_EQ(docx::next_counter_value(UINT32_MAX), UINT32_MAX);
  EXPECT_EQ(docx::clamp_docx_list_level(3), 3u);
  // Levels run from 0 to 8, so 9 and anything above land on the last one.
  EXPECT_EQ(docx::clamp_docx_list_level(9), 8u);
  EXPECT_EQ(docx::clamp_docx_list_level(UINT32_MAX), 8u);
}

TEST(DocxLevelText, ExpandsPlaceholders) {
  const std::map<std::uint32_t, std::string> formats{{0, "upperRoman"}, {1, "decimal"}, {2, "lowerLetter"}};
  // Keys are zero-based while placeholders count from one: %1 reads level 0, whose count of 2
  // shows as II.
  const docx::LevelCounters counters{{0, {2, false}}, {1, {4, false}}};
  struct Case {
    const char* text;
    bool legal;
    const char* expected;
  };
  // The legal flag turns each level's number into digits whatever its format. A percent sign that
  // is not followed by a usable level, as in %0, %10 or a huge number, stays in the text as
  // written.
  const Case cases[] = {
      {"%1.%2.", false, "II.4."},
      {"%1.%2.", true, "2.4."},
      {"%3)", false, ")"},  // a level that never counted shows nothing
      {"%", false, "%"},
      {"x%", false, "x%"},
      {"%a", false, "%a"},
      {"%0.", false, "%0."},
      {"%10", false, "%10"},
      {"%99999999999", false, "%99999999999"},
      {"\xEF\x82\xB7", false, "\xEF\x82\xB7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(docx::expand_level_text(c.text, c.legal, formats, counters), c.expected) << c.text;
  }
  EXPECT_EQ(docx::expand_level_text("%1.", false, {{0, "decimal"}}, {{0, {3, false}}}), "3.");
  EXPECT_EQ(docx::expand_level_text("%1", false, {{0, "upperLetter"}}, {{0, {27, false}}}), "AA");
  EXPECT_EQ(docx::expand_level_text("%1", false, {{0, "upperRoman"}}, {{0, {4294967295u, false}}}), "4294967295");
}

}  // namespace
}  // namespace kestrevane::parser
