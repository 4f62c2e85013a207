/*
 * Checks the merge of one text style over another, in which a field set in the overlay replaces
 * the same field of the base and an unset field leaves it alone. Colour and opacity are the
 * exception, as they travel together under the control of the colour. The tests start from one
 * fully filled style and compare whole styles, so a change to a neighbouring field fails them too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kestrevane/model/text_style.h"

namespace kestrevane::model {
namespace overlay_text_style_test {
namespace {

// Supplies a base whose fields hold set values, so that one cleared by mistake shows up. Small
// caps is Off rather than NotSet, which still counts as set.
TextStyle full_style() {
  TextStyle s;
  s.font_family = "Base Sans";
  s.east_asian_family = "Base Mincho";
  s.size = 11.0;
  s.text_edges = TextEdges{0.8, 0.2};
  s.bold = TriState::On;
  s.italic = TriState::On;
  s.underline = TriState::On;
  s.strike = TriState::On;
  s.color = Rgb{10, 20, 30};
  s.color_opacity = 0.5;
  s.highlight = Rgb{255, 255, 0};
  s.vertical_align = VerticalAlign::Superscript;
  s.baseline_shift = 0.3;
  s.all_caps = TriState::On;
  s.small_caps = TriState::Off;
  s.letter_spacing = 1.5;
  s.kerning = kerning::From{14.0};
  s.ligatures = LigatureSet{true, true, false, false};
  return s;
}

TEST(OverlayTextStyle, AnEmptyOverlayChangesNothing) {
  TextStyle base = full_style();
  overlay_text_style(base, TextStyle{});
  EXPECT_EQ(base, full_style());

  TextStyle empty;
  overlay_text_style(empty, TextStyle{});
  EXPECT_EQ(empty, TextStyle{});
}

// Colour and opacity are left out of the table because a colour also changes the opacity, so it
// would not replace only itself.
TEST(OverlayTextStyle, EachSetFieldReplacesOnlyItself) {
  struct Case {
    const char* name;
    std::function<void(TextStyle&)> set;
  };
  // Values differ from full_style(), and "off" counts as set.
  const std::vector<Case> cases = {
      {"font_family", [](TextStyle& s) { s.font_family = "Top Serif"; }},
      {"east_asian_family", [](TextStyle& s) { s.east_asian_family = "Top Gothic"; }},
      {"size", [](TextStyle& s) { s.size = 20.0; }},
      {"text_edges", [](TextStyle& s) { s.text_edges = TextEdges{1.0, 0.0}; }},
      {"bold off", [](TextStyle& s) { s.bold = TriState::Off; }},
      {"italic off", [](TextStyle& s) { s.italic = TriState::Off; }},
      {"underline off", [](TextStyle& s) { s.underline = TriState::Off; }},
      {"strike off", [](TextStyle& s) { s.strike = TriState::Off; }},
      {"highlight", [](TextStyle& s) { s.highlight = Rgb{0, 0, 128}; }},
      {"vertical_align", [](TextStyle& s) { s.vertical_align = VerticalAlign::Subscript; }},
      {"baseline_shift", [](TextStyle& s) { s.baseline_shift = -0.25; }},
      {"all_caps off", [](TextStyle& s) { s.all_caps = TriState::Off; }},
      {"small_caps on", [](TextStyle& s) { s.small_caps = TriState::On; }},
      {"letter_spacing", [](TextStyle& s) { s.letter_spacing = 0.0; }},
      {"kerning off", [](TextStyle& s) { s.kerning = kerning::Off{}; }},
      {"ligatures", [](TextStyle& s) { s.ligatures = LigatureSet{false, false, true, true}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextStyle overlay;
    c.set(overlay);
    TextStyle expected = full_style();
    // The same setter builds both the overlay and the expected style, so a row names its field
    // once.
    c.set(expected);

    TextStyle base = full_style();
    overlay_text_style(base, overlay);
    EXPECT_EQ(base, expected);
  }
}

// The base has opacity 0.5. A new colour without an opacity must clear it, or the new colour would
// be drawn half transparent.
TEST(OverlayTextStyle, AColourBringsItsOpacityAlongEvenWhenAbsent) {
  TextStyle overlay;
  overlay.color = Rgb{200, 0, 0};
  TextStyle base = full_style();
  overlay_text_style(base, overlay);
  EXPECT_EQ(base.color, (Rgb{200, 0, 0}));
  EXPECT_FALSE(base.color_opacity.has_value());

  overlay.color_opacity = 0.25;
  // The first merge has already changed the base, so it is filled again.
  base = full_style();
  overlay_text_style(base, overlay);
  EXPECT_EQ(base.color_opacity, 0.25);
}

// The base keeps its own 0.5, since an opacity has meaning only with the colour it came with.
TEST(OverlayTextStyle, AnOpacityWithoutAColourIsNotTaken) {
  TextStyle overlay;
  overlay.color_opacity = 0.1;
  TextStyle base = full_style();
  overlay_text_style(base, overlay);
  EXPECT_EQ(base, full_style());
}

TEST(OverlayTextStyle, SetFieldsFillAnEmptyBase) {
  TextStyle base;
  overlay_text_style(base, full_style());
  EXPECT_EQ(base, full_style());
}

}  // namespace
}  // namespace overlay_text_style_test
}  // namespace kestrevane::model
