/*
 * Checks two readings of a VML text box: its inset list, turned into margins in points, and the
 * vertical anchor of its text, taken from the shape's style.
 */
#include "kestrevane/parser/docx/walk/vml_text_box.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kestrevane::parser::docx {
namespace {

TEST(VmlTextBox, InsetsInEachUnitWithWordsDefaultsForTheRest) {
  struct Case {
    std::optional<std::string> inset;
    model::Insets expected;  // top, right, bottom, left
  };
  // The attribute runs left, top, right, bottom, while Insets starts at the top:
  // "18pt,9pt,12px,1in" gives left 18, top 9, right 12 × 0.75 = 9 and bottom 72. A bare number
  // counts as points.
  const Case cases[] = {
      {std::nullopt, {3.6, 7.2, 3.6, 7.2}},
      {"0,0,0,0", {0, 0, 0, 0}},
      {"18pt,9pt,12px,1in", {9, 9, 72, 18}},
      // Parts left out or unreadable keep the default; a short list stops early.
      {",2.54cm,,", {72, 7.2, 3.6, 7.2}},
      {"5mm", {3.6, 7.2, 3.6, 72 * 5 / 25.4}},
      {"abc,-4pt,1e999pt,pt", {3.6, 7.2, 3.6, 7.2}},
      {" 1.5 ,  .5pt ", {0.5, 7.2, 3.6, 1.5}},
  };
  for (const Case& c : cases) {
    const model::Insets insets = vml_text_box_insets(c.inset);
    SCOPED_TRACE(c.inset.value_or("(none)"));
    EXPECT_NEAR(insets.top, c.expected.top, 1e-9);
    EXPECT_NEAR(insets.right, c.expected.right, 1e-9);
    EXPECT_NEAR(insets.bottom, c.expected.bottom, 1e-9);
    EXPECT_NEAR(insets.left, c.expected.left, 1e-9);
  }
}

TEST(VmlTextBox, TextAnchorFromTheShapeStyle) {
  // A style without an anchor means top, and suffixes such as "-center" or "-center-baseline" do
  // not change the result.
  EXPECT_EQ(vml_text_anchor("position:absolute;width:10pt"), 0);
  EXPECT_EQ(vml_text_anchor("v-text-anchor:top-center"), 0);
  EXPECT_EQ(vml_text_anchor("width:10pt; v-text-anchor: middle"), 1);
  EXPECT_EQ(vml_text_anchor("v-text-anchor:bottom-center-baseline;height:4pt"), 2);
}

}  // namespace
}  // namespace kestrevane::parser::docx
