/*
 * Feeds small theme parts, built as strings, to the colour scheme parser and checks the map from
 * slot name to RGB that comes back. A helper wraps slot markup in the surrounding theme elements,
 * so a case can state just its slots; the cut-off input bypasses it in order to stay unclosed.
 */
#include "kestrevane/parser/theme_colors.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrevane::parser {
namespace {

std::string theme(const std::string& scheme) {
  return "<?xml version=\"1.0\"?><a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
         "<a:themeElements><a:clrScheme name=\"Office\">" + scheme + "</a:clrScheme></a:themeElements></a:theme>";
}

TEST(ThemeColorScheme, ReadsTheTwelveSlots) {
  // Three entries must be missing from the result: accent2, whose value has a leading #, accent3,
  // whose G is no hex digit, and tx1, which is not a slot of the scheme. The lumMod child leaves
  // 4472C4 unchanged, and of the two colours in folHlink the last one counts.
  const ThemeColorMap map = parse_theme_color_scheme(theme(
      "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
      "<a:lt1><a:sysClr val=\"window\"/></a:lt1>"
      "<a:accent1><a:srgbClr val=\"4472C4\"><a:lumMod val=\"75000\"/></a:srgbClr></a:accent1>"
      "<a:accent2><a:srgbClr val=\"#ED7D31\"/></a:accent2>"
      "<a:accent3><a:srgbClr val=\"A5A5G5\"/></a:accent3>"
      "<a:hlink><a:srgbClr val=\"0563c1\"/></a:hlink>"
      "<a:folHlink><a:srgbClr val=\"111111\"/><a:srgbClr val=\"954F72\"/></a:folHlink>"
      "<a:tx1><a:srgbClr val=\"222222\"/></a:tx1>"));
  // A system colour without its last value is the system's usual one.
  const ThemeColorMap expected{{"dk1", {0, 0, 0}},
                               {"lt1", {0xFF, 0xFF, 0xFF}},
                               {"accent1", {0x44, 0x72, 0xC4}},
                               {"hlink", {0x05, 0x63, 0xC1}},
                               {"folHlink", {0x95, 0x4F, 0x72}}};
  EXPECT_EQ(map, expected);
}

TEST(ThemeColorScheme, BrokenOrEmptyParts) {
  EXPECT_TRUE(parse_theme_color_scheme(theme("")).empty());
  EXPECT_TRUE(parse_theme_color_scheme("").empty());
  // What was read before the fault stays.
  const ThemeColorMap cut = parse_theme_color_scheme(
      "<a:clrScheme><a:dk2><a:srgbClr val=\"44546A\"/></a:dk2><a:lt2><a:srgbClr val=\"E7E6E6\"");
  EXPECT_EQ(cut.at("dk2"), (model::Rgb{0x44, 0x54, 0x6A}));
}

}  // namespace
}  // namespace kestrevane::parser
