/*
 * Checks how list bullets and numbers become Typst markup. Bullets pass through
 * normalize_list_bullet, which maps symbol-font characters to Unicode, and
 * write_styled_marker_text, which escapes them and adds a text call when the style has something
 * to print. Numbers become a plain numbering pattern where one can express the format, otherwise a
 * code expression that joins the pieces. Exact strings are compared, and some results are also run
 * through the engine.
 */
#include "kestrevane/markup/list_markers.h"

#include <gtest/gtest.h>

#include "typeset.h"

namespace kestrevane::markup {
namespace {

using model::NumberingFormat;
using model::TextStyle;

TEST(NormalizeListBullet, Cases) {
  const TextStyle symbol{.font_family = "Symbol"};
  const TextStyle symbol_sized{.font_family = "Symbol", .size = 9};
  // The hyphen does not keep the name from being recognised, nor do the capitals and spaces of "
  // SYMBOL " below.
  const TextStyle wingdings{.font_family = "Wing-dings"};
  struct Case {
    const char* what;
    std::string marker;
    std::optional<TextStyle> style;
    ListMarker expected;
  };
  // When a single character is mapped through its font, the family is dropped from the style, and
  // a style with nothing else becomes nullopt; size 9 survives. A marker that is not mapped keeps
  // its style whole. A private-use character with no known mapping turns the whole marker into a
  // plain bullet.
  const Case cases[] = {
      {"symbol bullet, font only", "\uF0B7", symbol, {"\u2022", std::nullopt}},
      {"symbol bullet with a size", "\uF0B7", symbol_sized, {"\u2022", TextStyle{.size = 9}}},
      {"upper-case font name", "\uF0B7", TextStyle{.font_family = " SYMBOL "}, {"\u2022", std::nullopt}},
      {"wingdings arrow", "\u00D8", wingdings, {"\u27A2", std::nullopt}},
      {"wingdings character not in the table", "\u00A7", wingdings, {"\u00A7", wingdings}},
      {"two characters, private use first", "\uF0A7x", symbol, {"\u25AA", symbol}},
      {"private use without a font", "\uF076", std::nullopt, {"\u2756", std::nullopt}},
      {"private use, unknown first character", "a\uE123", std::nullopt, {"\u2022", std::nullopt}},
      {"plain marker", "-", symbol, {"-", symbol}},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_list_bullet(c.marker, c.style), c.expected) << c.what;
}

TEST(MergeListMarkerStyle, Cases) {
  EXPECT_EQ(merge_list_marker_style(std::nullopt, std::nullopt), std::nullopt);
  // A style that sets only an opacity, or in the next check an empty ligature set, counts as no
  // style at all.
  EXPECT_EQ(merge_list_marker_style(TextStyle{.color_opacity = 0.5}, std::nullopt), std::nullopt);
  EXPECT_EQ(merge_list_marker_style(std::nullopt, TextStyle{.ligatures = model::LigatureSet{}}), std::nullopt);
  // The second style wins field by field: size 12 replaces 10, while the family comes from the
  // first.
  const auto merged = merge_list_marker_style(TextStyle{.font_family = "Kelp", .size = 10}, TextStyle{.size = 12});
  EXPECT_EQ(merged, (TextStyle{.font_family = "Kelp", .size = 12}));
}

TEST(StyledMarker, EscapedLikeAllDocumentText) {
  std::string plain;
  write_styled_marker_text(plain, "*", std::nullopt);
  EXPECT_EQ(plain, "\\*");
  std::string styled;
  // The letter and its combining accent are composed into one character.
  write_styled_marker_text(styled, "e\u0301)", TextStyle{.size = 9});
  EXPECT_EQ(styled, "#text(size: 9pt)[\u00e9)]");
  std::string unstyled;
  write_styled_marker_text(unstyled, "#", TextStyle{.color_opacity = 0.3});
  EXPECT_EQ(unstyled, "\\#");

  std::string markup;
  // The marker's own brackets stand inside those of the text call and still have to come out as
  // text.
  write_styled_marker_text(markup, "[*]", TextStyle{.bold = model::TriState::On});
  const auto typeset = testing::typeset_text(markup);
  ASSERT_TRUE(typeset.ok()) << typeset.error();
  EXPECT_EQ(*typeset, "[*]");
}

// Each piece is a prefix and the counter symbol after it; the suffix closes the whole number.
NumberingFormat format(std::vector<model::NumberingPiece> pieces, std::string suffix) {
  return NumberingFormat{std::move(pieces), std::move(suffix)};
}

TEST(NumberingPattern, ParsedByTheEngine) {
  EXPECT_EQ(build_numbering_pattern(format({{"", '1'}, {".", '1'}}, ".")), "1.1.");
  EXPECT_EQ(build_numbering_pattern(format({{"(", 'a'}}, ")")), "(a)");
  // The "A" of "Article" would itself be read as a counter symbol, so no pattern can express this
  // format.
  EXPECT_EQ(build_numbering_pattern(format({{"Article ", 'I'}}, ".")), std::nullopt);  // the prefix counts too
  EXPECT_EQ(build_numbering_pattern(format({}, "")), std::nullopt);
}

TEST(NumberingExpr, Cases) {
  struct Case {
    std::optional<NumberingFormat> format;
    // Without counters the expression refers to nums, which the surrounding markup has to define
    // as an argument sink.
    std::optional<std::vector<std::uint32_t>> counters;
    std::string expected;
  };
  const NumberingFormat article = format({{"Article ", 'I'}, {".", '1'}}, ".");
  // No format falls back to "1.". A format with a pattern uses it directly, and the rest spell out
  // each level, guarded by n.len() so that a missing level adds nothing. The trailing comma in
  // (2,3,) keeps even a single number an array.
  const Case cases[] = {
      {std::nullopt, std::vector<std::uint32_t>{4}, "numbering(\"1.\", 4)"},
      {std::nullopt, std::nullopt, "numbering(\"1.\", ..nums)"},
      {format({{"", '1'}, {".", '1'}}, "."), std::vector<std::uint32_t>{1, 2}, "numbering(\"1.1.\", 1, 2)"},
      {article, std::vector<std::uint32_t>{2, 3},
       "{ let n = (2,3,); \"\" + if n.len() > 0 { \"Article \" + numbering(\"I\", n.at(0)) } else { \"\" } + "
       "if n.len() > 1 { \".\" + numbering(\"1\", n.at(1)) } else { \"\" } + \".\" }"},
      {format({{"Art\"icle ", 'I'}}, "\\"), std::nullopt,
       "{ let n = nums.pos(); \"\" + if n.len() > 0 { \"Art\\\"icle \" + numbering(\"I\", n.at(0)) } else { \"\" } "
       "+ \"\\\\\" }"},
  };
  for (const Case& c : cases) {
    std::string out;
    write_list_numbering_expr(out, c.format, c.counters);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(NumberingExpr, TheEngineEvaluatesThem) {
  const std::pair<std::optional<NumberingFormat>, std::string> cases[] = {
      {format({{"Article ", 'I'}, {".", '1'}}, "."), "ArticleII.3."},
      {format({{"", '1'}, {".", 'a'}}, ")"), "2.c)"},
      {std::nullopt, "2.3."},
  };
  for (const auto& [numbering, expected] : cases) {
    // The # switches to code, where the expression is evaluated.
    std::string markup = "#";
    write_list_numbering_expr(markup, numbering, std::vector<std::uint32_t>{2, 3});
    const auto typeset = testing::typeset_text(markup);
    ASSERT_TRUE(typeset.ok()) << markup << ": " << typeset.error();
    std::string got;
    for (const char c : *typeset) {
      if (c != ' ') got.push_back(c);
    }
    EXPECT_EQ(got, expected) << markup;
  }
}

}  // namespace
}  // namespace kestrevane::markup
