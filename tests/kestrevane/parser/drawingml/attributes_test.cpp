/*
 * Checks how attributes are looked up on a parsed XML tag and converted to numbers, angles,
 * colours and flags. Two lookup families run side by side: one decodes references, the other
 * returns the raw text, and they also differ in the keys they accept. Most cases parse a small
 * literal tag and query it, with an empty optional standing for absent or unusable values. The
 * last test drives the reader itself to collect entity references.
 */
#include "kestrevane/parser/drawingml/attributes.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "xml_fixture.h"

namespace kestrevane::parser::drawingml {
namespace {

using testing::FirstTag;

TEST(DrawingAttributes, FirstMatchWinsForBothKeyForms) {
  FirstTag t(R"(<e val="one" a:val="two" r:id="rId5"/>)");
  EXPECT_EQ(attr_value(t.tag(), "val"), "one");
  EXPECT_EQ(attr_local_value(t.tag(), "val"), "one");
  // The decoding lookup accepts the bare local name or the full prefixed key; the local one
  // compares only local names, so "r:id" cannot match there.
  EXPECT_EQ(attr_value(t.tag(), "id"), "rId5");
  EXPECT_EQ(attr_value(t.tag(), "r:id"), "rId5");
  EXPECT_EQ(attr_local_value(t.tag(), "r:id"), std::nullopt);
  EXPECT_EQ(attr_value(t.tag(), "missing"), std::nullopt);
}

TEST(DrawingAttributes, ReferencesResolvedOnlyByTheDecodingLookup) {
  FirstTag t(R"(<e a="x&amp;y" b="x&bogus;y"/>)");
  EXPECT_EQ(attr_value(t.tag(), "a"), "x&y");
  EXPECT_EQ(attr_local_value(t.tag(), "a"), "x&amp;y");
  // One unresolvable reference makes the decoded value empty, though the attribute exists.
  EXPECT_EQ(attr_value(t.tag(), "b"), std::nullopt);
  EXPECT_EQ(attr_local_value(t.tag(), "b"), "x&bogus;y");
}

TEST(DrawingAttributes, MalformedAttributeIsSkipped) {
  FirstTag t(R"(<e bad=x val="7"/>)");
  EXPECT_EQ(attr_i64(t.tag(), "val"), 7);
}

TEST(DrawingAttributes, IntegerSyntax) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> expected;
  };
  // A leading plus is accepted but surrounding spaces are not. 9223372036854775808 is one above
  // the int64 maximum and is rejected instead of wrapping, while the minimum still parses.
  const Case cases[] = {
      {"+5", 5},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"1.0", std::nullopt},
  };
  for (const Case& c : cases) {
    FirstTag t(std::string(R"(<e v=")") + c.text + R"("/>)");
    EXPECT_EQ(attr_i64(t.tag(), "v"), c.expected) << c.text;
  }
}

TEST(DrawingAttributes, FloatLookupsDifferInTrimmingAndKeys) {
  FirstTag t("<e a=\" 1.5 \" b=\"1e3\" c=\"INF\" d:e=\"2\"/>");
  EXPECT_EQ(attr_f64(t.tag(), "a"), 1.5);
  // Only the decoding variant trims spaces before parsing.
  EXPECT_EQ(attr_local_f64(t.tag(), "a"), std::nullopt);
  EXPECT_EQ(attr_f64(t.tag(), "b"), 1000.0);
  EXPECT_EQ(attr_local_f64(t.tag(), "b"), 1000.0);
  EXPECT_TRUE(std::isinf(*attr_f64(t.tag(), "c")));
  EXPECT_TRUE(std::isinf(*attr_local_f64(t.tag(), "c")));
  EXPECT_EQ(attr_f64(t.tag(), "e"), 2.0);
  EXPECT_EQ(attr_f64(t.tag(), "d:e"), std::nullopt);
}

TEST(DrawingAttributes, RotationIsReducedAndNoTurnIsNone) {
  struct Case {
    const char* rot;
    std::optional<double> expected;
  };
  // Angles are in 60000ths of a degree: -5400000 is -90, which wraps to 270. A full turn of
  // 21600000 reduces to 0 and so counts as no rotation. Non-finite values, including the
  // overflowing 1e400, give none.
  const Case cases[] = {
      {"-5400000", 270.0}, {"5400000", 90.0}, {"0", std::nullopt},    {"21600000", std::nullopt},
      {"abc", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"1e400", std::nullopt},
  };
  for (const Case& c : cases) {
    FirstTag t(std::string(R"(<a:xfrm rot=")") + c.rot + R"("/>)");
    EXPECT_EQ(rotation_degrees(t.tag()), c.expected) << c.rot;
  }
}

TEST(DrawingAttributes, EmuPointsWidthsFlagsAndHex) {
  FirstTag t(R"(<e cx="914400" cy="12.5" w="12700" on="True" yes="1" c="FF0080" d="+F+F+F"/>)");
  // 12700 EMU make one point, so 914400 gives 72.
  EXPECT_EQ(attr_emu_int_pt(t.tag(), "cx"), 72.0);
  EXPECT_EQ(attr_emu_int_pt(t.tag(), "cy"), std::nullopt);
  EXPECT_EQ(line_width_emu(t.tag()), 12700);
  FirstTag bare("<e/>");
  EXPECT_EQ(line_width_emu(bare.tag()), 0);
  // Flag matching is case-sensitive.
  EXPECT_FALSE(attr_local_flag(t.tag(), "on"));
  EXPECT_TRUE(attr_local_flag(t.tag(), "yes"));
  EXPECT_FALSE(attr_local_flag(t.tag(), "absent"));
  EXPECT_EQ(hex_color_from_value(attr_value(t.tag(), "c")), (model::Rgb{255, 0, 128}));
  // Six characters long, but signs are not hex digits, so a parser that takes a sign in each pair
  // would wrongly pass this.
  EXPECT_EQ(hex_color_from_value(attr_value(t.tag(), "d")), std::nullopt);
  EXPECT_EQ(hex_color_from_value(std::nullopt), std::nullopt);
}

TEST(DrawingAttributes, GeneralReferencesResolve) {
  const std::string text = "<t>a&amp;&#x41;&#66;&nope;</t>";
  // Splitting makes the reader emit each reference as its own event, apart from the surrounding
  // text.
  xml::Reader reader(text, {.split_references = true});
  std::vector<std::optional<std::string>> refs;
  while (true) {
    auto e = reader.next();
    if (!e || e->is(xml::EventKind::Eof)) break;
    if (e->is(xml::EventKind::GeneralRef)) refs.push_back(resolve_general_ref(*e));
  }
  // Stops the test here on a wrong count, since the indexing below would otherwise run past the
  // end.
  ASSERT_EQ(refs.size(), 4u);
  EXPECT_EQ(refs[0], "&");
  EXPECT_EQ(refs[1], "A");
  EXPECT_EQ(refs[2], "B");
  EXPECT_EQ(refs[3], std::nullopt);
}

}  // namespace
}  // namespace kestrevane::parser::drawingml
