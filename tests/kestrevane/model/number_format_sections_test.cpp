/*
 * Checks three operations on number format codes: splitting a code at its semicolons, choosing the
 * section that a value prints with, and finding the text of a section whose output does not depend
 * on the number. Each test walks a table of codes and expected results, where nullopt means the
 * code is refused. The steps agree on what they refuse: a code of five sections gives no split, no
 * section and no text.
 */
#include "kestrevane/model/number_format_sections.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace kestrevane::model {
namespace number_format_sections_test {
namespace {

using Sections = std::vector<std::string_view>;

// A semicolon is plain text inside quotes or right after a backslash, an asterisk or an
// underscore, but brackets do not shield it. Four sections are the limit, and a trailing semicolon
// opens one more, so "0;0;0;0;" counts as five and is refused, like an open quote or a lone
// backslash.
TEST(NumberFormatSections, Splitting) {
  const struct {
    std::string_view code;
    std::optional<Sections> sections;
  } cases[] = {
      {"", Sections{""}},
      {"a;", Sections{"a", ""}},
      {";;", Sections{"", "", ""}},
      {"0;-0;;@", Sections{"0", "-0", "", "@"}},
      {R"("a;b")", Sections{R"("a;b")"}},
      {R"(0\;0)", Sections{R"(0\;0)"}},
      {R"(0*;0;_;)", Sections{"0*;0", "_;"}},
      {"[Red;Blue]0", Sections{"[Red", "Blue]0"}},
      {"\xC3\xA9;\xE2\x82\xAC", Sections{"\xC3\xA9", "\xE2\x82\xAC"}},
      {R"(\)", std::nullopt},
      {R"("abc)", std::nullopt},
      {"0;0;0;0;0", std::nullopt},
      {"0;0;0;0;", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(split_number_format_sections(c.code), c.sections) << c.code;
}

// With two sections zero and NaN take the first; with three they take the third, and -0.0 counts
// as zero. A bracketed comparison refuses the code even when the value would use another section,
// unless it is quoted or escaped.
TEST(NumberFormatSections, Choosing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::string_view code;
    double value;
    std::optional<std::string_view> section;
  } cases[] = {
      {"General", -3, "General"},
      {"p;n", 0, "p"},
      {"p;n", nan, "p"},
      {"p;n", -1, "n"},
      {"p;n;z", 2, "p"},
      {"p;n;z", -2, "n"},
      {"p;n;z", -0.0, "z"},
      {"p;n;z", nan, "z"},
      {"p;n;z;t", 0, "z"},
      {"[>=100]0;0", 500, std::nullopt},
      {"0;[<0]0", 5, std::nullopt},
      {"0;[=1]", 5, std::nullopt},
      {R"("[<0]";0)", -1, "0"},
      {R"(\[<0];0)", -1, "0"},
      {"[Red]0;[]0", -1, "[]0"},
      {"0;0;0;0;0", 1, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(select_number_format_section(c.code, c.value), c.section) << c.code << " at " << c.value;
  }
  // Asked again, the cases give the same sections, and each lies in the code it was asked
  // of, not in an earlier copy of it.
  for (const auto& c : cases) {
    const std::string copy(c.code);
    const auto section = select_number_format_section(copy, c.value);
    EXPECT_EQ(section, c.section) << c.code << " at " << c.value;
    if (section) {
      EXPECT_GE(section->data(), copy.data()) << c.code;
      // The ends may be equal, as they are when the last section is chosen.
      EXPECT_LE(section->data() + section->size(), copy.data() + copy.size()) << c.code;
    }
  }
}

// An empty text means the section prints nothing, while nullopt means it has no fixed text.
// Colours and a bare locale such as [$-409] add nothing and are skipped, but a currency symbol in
// the bracket gives nullopt.
TEST(NumberFormatSections, LiteralText) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::string_view code;
    double value;
    std::optional<std::string> text;
  } cases[] = {
      {"", 7, ""},
      {"0;-0;;@", 0, ""},
      {R"(#,##0;(#,##0);"-")", 0, "-"},
      {R"(#,##0;(#,##0);"-")", 5, std::nullopt},
      {R"([Red]"Loss")", -1, "Loss"},
      {R"([COLOR10]"x")", 1, "x"},
      {R"([$-409]"A")", 1, "A"},
      {R"([$€-407]"A")", 1, std::nullopt},
      {R"([$-]"A")", 1, std::nullopt},
      {R"([color]"A")", 1, std::nullopt},
      {R"([color1x]"A")", 1, std::nullopt},
      {R"([]"A")", 1, std::nullopt},
      {"[h]", 1, std::nullopt},
      {"[Red", 1, std::nullopt},
      {R"(\-)", 1, "-"},
      {R"(\;)", 1, ";"},
      {R"(\é)", 1, "é"},
      {R"("a;b")", 1, "a;b"},
      {"\" a \"\xE3\x80\x80\t", 1, " a \xE3\x80\x80\t"},
      {"General", 1, std::nullopt},
      {"0;0;0;0;0", 0, std::nullopt},
      {"[>=100]0;0", 0, std::nullopt},
      {R"("x";"y")", nan, "x"},
      {R"("x";"y";"z")", nan, "z"},
      {"@", 1, std::nullopt},
      {"*-", 1, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_section_literal_text(c.code, c.value), c.text) << c.code << " at " << c.value;
  }
}

}  // namespace
}  // namespace number_format_sections_test
}  // namespace kestrevane::model
