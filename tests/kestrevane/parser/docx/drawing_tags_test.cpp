/*
 * Checks the helpers that read a single drawing tag, apart from any walk through a document.
 * first_tag() parses a one-tag string and hands its event to the helper under test, whose result
 * is compared with the value listed beside the tag.
 */
#include "kestrevane/parser/docx/prescan/drawing_tags.h"

#include <gtest/gtest.h>

#include <string>

#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::docx {
namespace {

// The first tag of `text`.
xml::Event first_tag(const std::string& text) {
  xml::Reader reader(text);
  while (true) {
    auto event = reader.next();
    // A read error or a text without a tag ends the loop with an empty event.
    if (!event || event->is(xml::EventKind::Eof)) return {};
    if (event->opens()) return *event;
  }
}

TEST(DrawingTags, TextBoxBodyProperties) {
  struct Case {
    std::string tag;
    TextBoxBodyProps expected;
  };
  // The expected values run left, right, top, bottom, anchored at the bottom, wrapping. A tIns of
  // 12700 is 1 pt. The anchor is matched by case, so "B" is not "b", and insets that are not
  // finite take the default.
  const Case cases[] = {
      {R"(<wps:bodyPr/>)", {7.2, 7.2, 3.6, 3.6, false, true}},
      {R"(<wps:bodyPr lIns="0" tIns=" 12700 " anchor="b" wrap="none"/>)", {0.0, 7.2, 1.0, 3.6, true, false}},
      {R"(<wps:bodyPr anchor="ctr" wrap="square"/>)", {7.2, 7.2, 3.6, 3.6, false, true}},
      {R"(<wps:bodyPr anchor="B" rIns="inf" bIns="1e400"/>)", {7.2, 7.2, 3.6, 3.6, false, true}},
  };
  for (const Case& c : cases) {
    TextBoxBodyProps props;
    // Starts from a wrong value to prove that a missing lIns is set to its default and not left
    // alone.
    props.inset_left = -1;
    read_text_box_body_props(first_tag(c.tag), &props);
    EXPECT_EQ(props, c.expected) << c.tag;
  }
  // A null target must be accepted without a crash.
  read_text_box_body_props(first_tag(R"(<wps:bodyPr/>)"), nullptr);
}

TEST(DrawingTags, AttributeReaders) {
  // behindDoc is matched exactly, without trimming, while the lengths below accept spaces around
  // the number but no unit after it.
  const struct {
    const char* tag;
    bool behind;
  } anchors[] = {{R"(<wp:anchor behindDoc="1"/>)", true},
                 {R"(<wp:anchor behindDoc="true"/>)", true},
                 {R"(<wp:anchor behindDoc=" 1"/>)", false},
                 {R"(<wp:anchor behindDoc="TRUE"/>)", false},
                 {R"(<wp:anchor/>)", false}};
  for (const auto& c : anchors) EXPECT_EQ(read_behind_doc(first_tag(c.tag)), c.behind) << c.tag;

  const struct {
    const char* tag;
    std::optional<double> points;
  } lengths[] = {{R"(<wp:extent cx="12700"/>)", 1.0},     {R"(<wp:extent cx=" 12700 "/>)", 1.0},
                 {R"(<wp:extent cx="12700pt"/>)", std::nullopt}, {R"(<wp:extent cx="nan"/>)", std::nullopt},
                 {R"(<wp:extent cx="-inf"/>)", std::nullopt},     {R"(<wp:extent cy="1"/>)", std::nullopt}};
  for (const auto& c : lengths) EXPECT_EQ(attr_emu_pt(first_tag(c.tag), "cx"), c.points) << c.tag;

  // The value comes back as written, with the entity still encoded.
  EXPECT_EQ(attr_value_raw(first_tag(R"(<a:prstGeom prst="a&amp;b"/>)"), "prst"), "a&amp;b");
  EXPECT_EQ(attr_value_raw(first_tag(R"(<a:prstGeom/>)"), "prst"), std::nullopt);
}

}  // namespace
}  // namespace kestrevane::parser::docx
