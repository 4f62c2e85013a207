/*
 * Checks the three escaping functions in two ways: against exact strings, and by typesetting the
 * escaped text and expecting the original characters back. escape_typst_text and
 * escape_typst_markup produce markup, escape_typst_string the inside of a quoted string. Spaces
 * are removed from both sides before comparing, so these round trips say nothing about spacing.
 */
#include "kestrevane/markup/escape.h"

#include <gtest/gtest.h>

#include "typeset.h"

namespace kestrevane::markup {
namespace {

TEST(EscapeTypstText, MarkupCharactersAreEscaped) {
  EXPECT_EQ(escape_typst_text("a*b_c"), "a\\*b\\_c");
  EXPECT_EQ(escape_typst_text("#let x = 1"), "\\#let x \\= 1");
  EXPECT_EQ(escape_typst_text("plain text, with commas; and (brackets)"), "plain text, with commas; and (brackets)");
  EXPECT_EQ(escape_typst_text("\u00e9\u4e2d"), "\u00e9\u4e2d");
}

TEST(EscapeTypstText, DocumentTextTypesetsAsWritten) {
  // Besides single markup characters, these cover sequences Typst would change or swallow: quotes
  // made curly, "--" and "..." turned into other signs, "//" starting a comment, and markers that
  // matter only at the start of a line.
  const std::string cases[] = {
      "a\\b #c *d* _e_ `f` $g$ <h> @i [j] ~k // l /* m */",
      "\"quoted\" 'single' -- --- ... -? x",
      "= not a heading",
      "- not a list",
      "+ not an enumeration",
      "1. not numbered",
      "/ Term: not a term",
      "https://example.org/path",
      "#set text(red)",
      "\\u{41} and a trailing backslash \\",
  };
  for (const std::string& text : cases) {
    const auto typeset = testing::typeset_text(escape_typst_text(text));
    ASSERT_TRUE(typeset.ok()) << text << ": " << typeset.error();
    std::string expected;
    for (const char c : text) {
      if (c != ' ') expected.push_back(c);
    }
    std::string got;
    for (const char c : *typeset) {
      if (c != ' ') got.push_back(c);
    }
    EXPECT_EQ(got, expected) << text;
  }
}

TEST(EscapeTypstString, QuotesAndBackslashes) {
  EXPECT_EQ(escape_typst_string("a\"b\\c"), "a\\\"b\\\\c");
  // The leading # makes the engine read a string literal, so the "\n" in the input has to come
  // back as a backslash and an n, not as a line break.
  const auto typeset = testing::typeset_text("#\"" + escape_typst_string("x\\\"y\\n") + "\"");
  ASSERT_TRUE(typeset.ok()) << typeset.error();
  EXPECT_EQ(*typeset, "x\\\"y\\n");
}

}  // namespace
}  // namespace kestrevane::markup

namespace kestrevane::markup {
namespace {

TEST(EscapeTypstMarkup, ChartTextTypesetsAsWritten) {
  // CR and LF together give one break; the semicolon ends the expression before the text goes on.
  EXPECT_EQ(escape_typst_markup("a\r\nb"), "a#linebreak();b");
  EXPECT_EQ(escape_typst_markup("1. x"), "1\\. x");
  // The dot is escaped in "1. x", which would start a numbered item, but not within "1.5".
  EXPECT_EQ(escape_typst_markup("1.5 = 3/2"), "1.5 = 3\\/2");
  EXPECT_EQ(escape_typst_markup("e\xCC\x81"), "\xC3\xA9");  // composed
  const std::string cases[] = {
      "= Heading",  " + item", "- dash", "1. first", "{code}", "a_b_c", "*strong*", "#let x = 1",
      "$x$",        "<label>", "@ref",   "~ ~",      "`raw`",  "\"q\" 'q'", "[x]", "\\",
  };
  for (const std::string& text : cases) {
    // Inside the box each case stands at the start of its content, where "= Heading" would
    // otherwise become a heading.
    const auto typeset = testing::typeset_text("#box[" + escape_typst_markup(text) + "]");
    ASSERT_TRUE(typeset.ok()) << text << ": " << typeset.error();
    std::string expected;
    for (const char c : text)
      if (c != ' ') expected.push_back(c);
    std::string got;
    for (const char c : *typeset)
      if (c != ' ') got.push_back(c);
    EXPECT_EQ(got, expected) << text;
  }
}

}  // namespace
}  // namespace kestrevane::markup
