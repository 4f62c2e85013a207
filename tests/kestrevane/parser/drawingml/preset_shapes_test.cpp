/*
 * Checks the lookup of preset shape definitions in one large embedded XML text. The index maps a
 * preset name to a start and end offset in that text, and a definition is the slice between the
 * two. The first tests read the shared text and index, while the last two build small indexes from
 * literal strings to reach the failure and duplicate cases.
 */
#include "kestrevane/parser/drawingml/preset_shapes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrevane/xml/reader.h"

namespace kestrevane::shapes {
namespace {

TEST(PresetShapes, HoldsThePublishedFile) {
  const std::string_view text = parser::drawingml::preset_shape_definitions();
  EXPECT_EQ(text.size(), 538970u);
  EXPECT_TRUE(text.starts_with("<?xml"));
}

TEST(PresetShapes, IndexesEveryPresetInNameOrder) {
  const parser::drawingml::PresetShapeIndex& index = parser::drawingml::preset_shape_index();
  ASSERT_EQ(index.size(), 187u);
  EXPECT_TRUE(index.contains("rect"));
  EXPECT_FALSE(index.contains("presetShapeDefinitons"));  // the root is no preset
  EXPECT_FALSE(index.contains("avLst"));                  // nor are the elements inside one
  EXPECT_FALSE(index.contains("gd"));
  // Both calls must return the same object, so references taken from the index stay comparable
  // between callers.
  EXPECT_EQ(&index, &parser::drawingml::preset_shape_index());
}

TEST(PresetShapes, FirstAndLastPresetOfTheFile) {
  const std::string_view text = parser::drawingml::preset_shape_definitions();
  const parser::drawingml::PresetShapeIndex& index = parser::drawingml::preset_shape_index();
  // The starting values lie at the opposite ends of the text, so the first range visited replaces
  // both.
  std::size_t first = text.size(), last = 0;
  std::string first_name, last_name;
  for (const auto& [name, range] : index) {
    if (range.start < first) first = range.start, first_name = name;
    if (range.start > last) last = range.start, last_name = name;
  }
  EXPECT_EQ(first_name, "accentBorderCallout1");
  EXPECT_EQ(last_name, "wedgeRoundRectCallout");
}

TEST(PresetShapes, SliceIsTheContentBetweenTheTags) {
  const std::string_view text = parser::drawingml::preset_shape_definitions();
  const parser::drawingml::PresetRange range = parser::drawingml::preset_shape_index().at("accentBorderCallout1");
  // The range is half open: start is the offset just past the opening tag, and end is the offset
  // of the closing tag.
  EXPECT_TRUE(text.substr(0, range.start).ends_with("<accentBorderCallout1>"));
  EXPECT_TRUE(text.substr(range.end).starts_with("</accentBorderCallout1>"));

  xml::Reader reader(parser::drawingml::preset_shape_definition("accentBorderCallout1"));
  std::vector<std::string> children;
  int depth = 0;
  for (;;) {
    auto event = reader.next();
    ASSERT_TRUE(event.ok()) << event.error();
    if (event->is(xml::EventKind::Eof)) break;
    // The depth is tested before the start event raises it, so only direct children are collected.
    if (event->opens() && depth == 0) children.emplace_back(event->local_name());
    if (event->is(xml::EventKind::Start)) ++depth;
    if (event->is(xml::EventKind::End)) --depth;
  }
  EXPECT_EQ(children, (std::vector<std::string>{"avLst", "gdLst", "ahLst", "cxnLst", "rect", "pathLst"}));
  EXPECT_TRUE(parser::drawingml::preset_shape_definition("noSuchPreset").empty());
}

TEST(PresetShapes, ParseErrorKeepsWhatWasIndexed) {
  // The broken tag lies inside c, which therefore never closes; c and d are left out, but a and b
  // were complete before the error.
  const std::string text =
      "<?xml version=\"1.0\"?><root><a><x/></a><b>text</b><c><oops</c><d></d></root>";
  const auto index = parser::drawingml::build_preset_shape_index(text);
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(text.substr(index.at("a").start, index.at("a").end - index.at("a").start), "<x/>");
  EXPECT_TRUE(index.contains("b"));
}

TEST(PresetShapes, ALaterPresetOfTheSameNameWins) {
  const std::string text = "<root><a>1</a><a>22</a></root>";
  const auto index = parser::drawingml::build_preset_shape_index(text);
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(text.substr(index.at("a").start, index.at("a").end - index.at("a").start), "22");
}

}  // namespace
}  // namespace kestrevane::shapes
