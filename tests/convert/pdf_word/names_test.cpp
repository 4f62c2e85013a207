// Font names, glyph texts and path shapes: the pure rules behind the device.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "convert/pdf_word/font_names.h"
#include "convert/pdf_word/glyph_text.h"
#include "convert/pdf_word/path_shape.h"

namespace qv::convert::pdf_word {
namespace {

// Plain values, with no PDF behind them, check three groups of pure functions. The first turns a
// PDF font name into a family and a bold and italic style, the second turns a glyph's code points
// into text and an unmapped flag, and the third judges and measures paths. The tests share no
// state; a table row or a path literal holds all the input.
struct NameCase {
  std::string name;
  std::optional<std::uint32_t> weight;
  bool italic_flag;
  std::string family;
  bool bold;
  bool italic;
};

TEST(FontNames, FamilyAndStyle) {
  // A subset tag goes only when it is six capitals and a plus: "ABCDEF+" is dropped, while five
  // letters or lower case stay in the family. Weight 600 makes a font bold and 500 doesn't. An
  // empty name stays empty but still takes its style from weight and flag.
  const std::vector<NameCase> cases = {
      {"ABCDEF+TimesNewRomanPS-BoldMT", std::nullopt, false, "Times New Roman", true, false},
      {"Times-Roman", std::nullopt, false, "Times New Roman", false, false},
      {"Helvetica-Oblique", std::nullopt, false, "Arial", false, true},
      {"Arial,BoldItalic", std::nullopt, false, "Arial", true, true},
      {"ArialBlack", std::nullopt, false, "Arial", true, false},
      {"Arial-Black", std::nullopt, false, "Arial", true, false},
      {"CourierNewPSMT", std::nullopt, false, "Courier New", false, false},
      {"LiberationMono-Regular", std::nullopt, false, "Courier New", false, false},
      {"DejaVuSansMono-Bold", std::nullopt, false, "Consolas", true, false},
      {"SourceCodePro-Regular", std::nullopt, false, "Consolas", false, false},
      {"JetBrainsMono-Regular", std::nullopt, false, "Consolas", false, false},
      {"DejaVuSans", std::nullopt, false, "DejaVuSans", false, false},
      {"SegoeUI-Semibold", std::nullopt, false, "Segoe UI", true, false},
      {"Segoe UI", std::nullopt, false, "Segoe UI", false, false},
      {"MyriadPro-Regular", std::nullopt, false, "MyriadPro", false, false},
      {"Symbol", std::nullopt, false, "Symbol", false, false},
      {"ABCDE+Arial", std::nullopt, false, "ABCDE+Arial", false, false},
      {"abcdef+Arial", std::nullopt, false, "abcdef+Arial", false, false},
      {"Foo", 600, false, "Foo", true, false},
      {"Foo", 500, false, "Foo", false, false},
      {"Foo", std::nullopt, true, "Foo", false, true},
      {"", std::nullopt, false, "", false, false},
      {"", 700, true, "", true, true},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(map_pdf_font_name(c.name), c.family) << c.name;
    const FontStyle style = pdf_font_style(c.name, c.weight, c.italic_flag);
    EXPECT_EQ(style.bold, c.bold) << c.name;
    EXPECT_EQ(style.italic, c.italic) << c.name;
  }
}

TEST(GlyphText, SuspectTextAndSymbolSubstitutes) {
  struct Case {
    std::u32string in;
    std::string text;
    bool unmapped;
  };
  // Being unmapped doesn't empty the text: U+E123 comes back as itself with the flag set. Two
  // private-use codes have ordinary substitutes, so U+F0B7 becomes a bullet and counts as mapped.
  // One U+FFFD among good characters is enough to set the flag.
  const std::vector<Case> cases = {
      {U"A", "A", false},
      {U"\uF0B7", "\u2022", false},
      {U"\uF0FC", "\u2713", false},
      {U"\uE123", "\uE123", true},
      {U"\uFFFD", "\uFFFD", true},
      {U"\t", "\t", false},
      {U"\n", "\n", true},
      {U"", "", true},
      {U"fi", "fi", false},
      {U"a\uFFFD", "a\uFFFD", true},
      {U"a\n", "a\n", false},  // control characters count only alone
  };
  for (const Case& c : cases) {
    const GlyphText got = classify_glyph_text(c.in);
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.unmapped, c.unmapped) << got.text;
  }
}

// Five elements: the fourth side is left to Close. Two such rectangles make ten, which is over the
// limit of 7 that the polyline check allows.
Path rect_by_lines(double x, double y, double w, double h) {
  using K = PathElement::Kind;
  return {{K::MoveTo, {x, y}, {}, {}},
          {K::LineTo, {x + w, y}, {}, {}},
          {K::LineTo, {x + w, y + h}, {}, {}},
          {K::LineTo, {x, y + h}, {}, {}},
          {K::Close, {}, {}, {}}};
}

TEST(PathShape, AxisAlignedPolylines) {
  using K = PathElement::Kind;
  EXPECT_TRUE(is_axis_aligned_polyline({}));
  EXPECT_TRUE(is_axis_aligned_polyline(rect_by_lines(0, 0, 10, 10)));
  Path two = rect_by_lines(0, 0, 10, 10);
  const Path second = rect_by_lines(20, 20, 10, 10);
  two.insert(two.end(), second.begin(), second.end());
  EXPECT_FALSE(is_axis_aligned_polyline(two));  // more than 7 elements
  EXPECT_FALSE(is_axis_aligned_polyline({{K::LineTo, {1, 1}, {}, {}}}));  // no current point
  EXPECT_FALSE(is_axis_aligned_polyline({{K::MoveTo, {0, 0}, {}, {}}, {K::LineTo, {1, 1}, {}, {}}}));
  // A drift of 0.01 across a 5 unit line still counts as upright.
  EXPECT_TRUE(is_axis_aligned_polyline({{K::MoveTo, {0, 0}, {}, {}}, {K::LineTo, {0.01, 5}, {}, {}}}));
  // This curve lies flat on the x axis, yet its kind alone rules it out.
  EXPECT_FALSE(is_axis_aligned_polyline({{K::MoveTo, {0, 0}, {}, {}}, {K::CurveTo, {1, 0}, {0, 0}, {1, 0}}}));
}

TEST(PathShape, BoundsFollowCurvesNotControlPoints) {
  using K = PathElement::Kind;
  // A hump from (0,0) to (10,0) whose control points reach y = 10; the curve peaks at 7.5.
  const Path hump = {{K::MoveTo, {0, 0}, {}, {}}, {K::CurveTo, {10, 0}, {0, 10}, {10, 10}}};
  // The matrix flips y and shifts: x becomes x + 100 and y becomes 200 - y. Halfway along, the
  // curve's height is 30 x 0.5 x 0.5 = 7.5, so the top edge is 200 - 7.5 = 192.5; bounds taken
  // from the control points would give 190.
  const Box box = transformed_bounds(hump, Affine{1, 0, 0, -1, 100, 200});
  EXPECT_NEAR(box.x0, 100, 1e-9);
  EXPECT_NEAR(box.x1, 110, 1e-9);
  EXPECT_NEAR(box.y0, 192.5, 1e-9);
  EXPECT_NEAR(box.y1, 200, 1e-9);
}

}  // namespace
}  // namespace qv::convert::pdf_word
