/*
 * Feeds single v:rect elements to the reader of VML horizontal rules, comparing the whole rule or
 * its absence, and then checks the lookup of properties and lengths in a style string that such
 * sizes are written in.
 */
#include "kestrevane/parser/docx/prescan/vml_rule.h"

#include <gtest/gtest.h>

#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::docx {
namespace {

std::optional<model::HorizontalRule> rule(const std::string& attributes) {
  const std::string xml = "<v:rect " + attributes + "/>";
  xml::Reader reader(xml);
  auto event = reader.next();
  EXPECT_TRUE(event && event->opens());
  return read_vml_horizontal_rule(*event);
}

// A false first field makes the 1.0 a share of the full width; the case with a width of 200pt has
// true there and holds points. The last field is the alignment, 0 here and 2 for a rule on the
// right.
model::HorizontalRule full(double height, std::optional<model::Rgb> color = std::nullopt) {
  return model::HorizontalRule{false, 1.0, height, color, 0};
}

TEST(VmlHorizontalRule, Cases) {
  struct Case {
    std::string attributes;
    std::optional<model::HorizontalRule> expected;
  };
  const std::string base = R"(o:hr="t" o:hrpct="1000" style="width:0;height:1.5pt")";
  // An o:hrpct of 1000 is the full width, and 0 hands the width over to the style, which must then
  // state one. With o:hrnoshade a colour that is missing or unknown gives no rule at all. A height
  // of 4px is 4 × 0.75 = 3 pt, and a height of zero gives no rule.
  const Case cases[] = {
      {base, full(1.5)},
      {base + R"( o:hrnoshade="t" fillcolor="#a0a0a0 [2]")", full(1.5, model::Rgb{160, 160, 160})},
      {base + R"( o:hrnoshade="true" fillcolor="Navy")", full(1.5, model::Rgb{0, 0, 128})},
      {base + R"( o:hrnoshade="t" fillcolor="#f80")", full(1.5, model::Rgb{255, 136, 0})},
      {base + R"( o:hrnoshade="t" fillcolor="buttonShadow")", std::nullopt},
      {base + R"( o:hrnoshade="t")", std::nullopt},
      {R"(o:hr="t" o:hrpct="0" style="width:200pt;height:2pt")", model::HorizontalRule{true, 200, 2, std::nullopt, 0}},
      {R"(o:hr="t" o:hrpct="0" style="height:2pt")", std::nullopt},
      {R"(o:hr="t" style="width:100pt;height:2pt")", std::nullopt},
      {R"(o:hr="t" style="height:2pt")", full(2)},
      {R"(o:hr="t" style="height:4px")", full(3)},
      {R"(o:hr="t" style="height:0")", std::nullopt},
      {R"(o:hr="f" style="height:2pt")", std::nullopt},
      {R"(style="height:2pt")", std::nullopt},
      {R"(o:hr=" t " o:hralign="Center" style="height:2pt")", full(2)},
      {R"(o:hr="t" o:hralign="right" style="height:2pt")", model::HorizontalRule{false, 1, 2, std::nullopt, 2}},
      // Numbers that are not finite never make a rule's size.
      {R"(o:hr="t" o:hrpct="inf" style="height:2pt")", full(2)},
      {R"(o:hr="t" o:hrpct="nan" style="height:2pt")", full(2)},
      {R"(o:hr="t" o:hrpct="1e400" style="height:2pt")", full(2)},
      {R"(o:hr="t" style="height:inf")", std::nullopt},
      {R"(o:hr="t" style="height:1e400pt")", std::nullopt},
      {R"(o:hr="t" o:hrpct="0" style="width:nan;height:2pt")", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(rule(c.attributes), c.expected) << c.attributes;
}

TEST(VmlStyle, PropertiesAndLengths) {
  const std::string_view style = " width : 12pt ;height:3px; margin-left:x";
  EXPECT_EQ(style_property(style, "width"), "12pt");
  EXPECT_EQ(style_property(style, "margin-left"), "x");
  // Names are matched whole, so "left" is not found inside "margin-left".
  EXPECT_EQ(style_property(style, "left"), std::nullopt);
  EXPECT_EQ(style_length_pt(style, "width"), 12.0);
  EXPECT_EQ(style_length_pt(style, "height"), 2.25);
  EXPECT_EQ(style_length_pt(style, "margin-left"), std::nullopt);
}

}  // namespace
}  // namespace kestrevane::parser::docx
