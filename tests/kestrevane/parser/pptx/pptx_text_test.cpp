/*
 * Checks the steps that turn a slide's paragraphs into model blocks, each called on its own with
 * hand-built input. They join and repair runs, work out a list marker from the bullet settings and
 * the first run, scale text for autofit, and group marked paragraphs into lists. The last test
 * covers the insets that preset shapes put around their text. Small builders fill the structures,
 * so a case states little beyond what it is about.
 */
#include "kestrevane/parser/pptx/pptx_text.h"
#include "kestrevane/parser/drawingml/symbol_fonts.h"

#include <gtest/gtest.h>

namespace kestrevane::parser::pptx {
namespace {

namespace dml = drawingml;
using model::TriState;

model::Run run(std::string text, TriState bold = TriState::NotSet) {
  model::Run r;
  r.text = std::move(text);
  r.style.bold = bold;
  return r;
}

TEST(SlideRuns, EqualRunsMergeAndBindingSpacesHold) {
  std::vector<model::Run> runs;
  push_run(runs, run("Bold", TriState::On));
  push_run(runs, run(" text", TriState::On));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "Bold text");

  model::Run linked = run(" more", TriState::On);
  linked.link = model::link_target::Url{"https://example.com"};
  push_run(runs, linked);
  // Runs join when both style and link are equal. This one has the same bold style and stays apart
  // because of its link.
  EXPECT_EQ(runs.size(), 2u);

  std::vector<model::Run> spaced;
  push_run(spaced, run("Total"));
  push_run(spaced, run(" :)", TriState::On));
  // A run that starts with a space after text that ends without one gets U+00A0 instead, so no
  // line can break there. When the text before already ends in a space, the leading space stays
  // ordinary.
  EXPECT_EQ(spaced[1].text, "\u00A0:)");
  std::vector<model::Run> after_space;
  push_run(after_space, run("Total "));
  push_run(after_space, run(" :)", TriState::On));
  EXPECT_EQ(after_space[1].text, " :)");
}

// A zero-width space, U+200B, goes between Hangul and closing punctuation. The third run holds
// nothing but the mark, so the function must look back at the last character of the run before it.
TEST(SlideRuns, HangulBeforeClosingPunctuationGetsABreak) {
  std::vector<model::Run> runs{run("\uD55C\uAE00."), run("\uD55C\uAE00"), run("!")};
  insert_hangul_punctuation_breaks(runs);
  EXPECT_EQ(runs[0].text, "\uD55C\uAE00\u200B.");
  EXPECT_EQ(runs[2].text, "\u200B!");
}

TEST(SlideRuns, LineBreaksTakeTheStyleBeforeThem) {
  model::TextStyle level;
  level.size = 10.0;
  std::vector<model::Run> runs{run("\v"), run("Bold", TriState::On), run("\v")};
  restyle_line_break_runs(runs, level);
  // The first break has no text before it and takes the level's style; the last one follows the
  // bold run and becomes bold.
  EXPECT_EQ(runs[0].style, level);
  EXPECT_EQ(runs[2].style.bold, TriState::On);
  EXPECT_FALSE(paragraph_has_visible_text({run(" \t")}));
  EXPECT_FALSE(paragraph_has_visible_text({run("\uE000\uE001")}));
  EXPECT_TRUE(paragraph_has_visible_text({run(" x")}));
}

TEST(SlideRuns, ParagraphMarkFont) {
  ThemeFonts fonts;
  fonts.minor = "Minor";
  model::TextStyle mark;
  std::vector<model::Run> runs{run("a"), run("b"), run("c")};
  runs[0].style.font_family = "First";
  runs[1].style.font_family = "Second";
  // The last run that names a font wins, even with an unnamed one after it. A list of runs without
  // any font gives no answer, while passing no list at all falls back to the theme's minor font.
  EXPECT_EQ(paragraph_mark_font(mark, fonts, &runs), "Second");
  std::vector<model::Run> plain{run("a")};
  EXPECT_FALSE(paragraph_mark_font(mark, fonts, &plain));
  EXPECT_EQ(paragraph_mark_font(mark, fonts, nullptr), "Minor");
  mark.font_family = "Mark";
  EXPECT_EQ(paragraph_mark_font(mark, fonts, nullptr), "Mark");
}

dml::BulletSpec character_bullet(std::string character) {
  dml::BulletSpec bullet;
  bullet.kind = {dml::BulletKind::Kind::Character, std::move(character)};
  return bullet;
}

TEST(ListMarkers, StyleFromTheFirstRunWithBulletOverrides) {
  dml::BulletSpec bullet = character_bullet("-");
  bullet.font = {dml::BulletFont::Kind::Family, "Courier New"};
  bullet.color = {dml::BulletColor::Kind::Explicit, {255, 0, 0}};
  bullet.size = {dml::BulletSize::Kind::Percent, 0.5};
  model::Run first = run("Item", TriState::On);
  first.style.size = 20.0;
  first.style.underline = TriState::On;
  first.style.color_opacity = 0.5;
  model::TextStyle level;
  const ListMarker marker = paragraph_list_marker(bullet, 1, {first}, std::nullopt, {}, level);
  EXPECT_EQ(marker.kind, ListMarker::Kind::Bullet);
  EXPECT_EQ(marker.character, "-");
  EXPECT_EQ(marker.level, 1u);
  ASSERT_TRUE(marker.style);
  // Half of the first run's 20 points. Bold carries over to the marker but underline does not, and
  // the bullet's own colour also drops the run's opacity.
  EXPECT_EQ(marker.style->size, 10.0);
  EXPECT_EQ(marker.style->bold, TriState::On);
  EXPECT_EQ(marker.style->underline, TriState::NotSet);
  EXPECT_EQ(marker.style->font_family, "Courier New");
  EXPECT_EQ(marker.style->color, (model::Rgb{255, 0, 0}));
  EXPECT_FALSE(marker.style->color_opacity);

  dml::BulletSpec none;
  none.kind.kind = dml::BulletKind::Kind::None;
  EXPECT_EQ(paragraph_list_marker(none, 0, {first}, std::nullopt, {}, level).kind, ListMarker::Kind::None);
  EXPECT_FALSE(paragraph_list_marker(character_bullet("-"), 0, {}, std::nullopt, {}, level).style);
}

// PowerPoint names a symbol font's byte ("§" in Wingdings is its small square); the marker
// shows the glyph's Unicode character in the text's own face.
TEST(ListMarkers, SymbolFontBulletsShowTheirGlyphs) {
  struct Case {
    const char* font;
    const char* character;
    const char* shown;
  };
  // Besides plain lookups the rows cover a font name in lower case, U+F0A7 as the private-use form
  // of byte A7, and characters that come out as a plain round bullet, such as U+00E6. Arial is no
  // symbol font, so its character passes through unchanged.
  const Case cases[] = {
      {"Wingdings", "\u00A7", "\u25AA"}, {"Wingdings", "\u00D8", "\u27A2"}, {"Wingdings", "\u00FC", "\u2713"},
      {"Wingdings", "n", "\u25A0"},       {"Wingdings", "q", "\u2751"},       {"wingdings", "v", "\u2756"},
      {"Wingdings", "\uF0A7", "\u25AA"}, {"Symbol", "\u00B7", "\u2022"},    {"Wingdings", "\u00E6", "\u2022"},
      {"Wingdings 2", "\u0097", "\u2022"}, {"Wingdings 3", "\uF075", "\u25B6"}, {"Wingdings 3", "\u00E6", "\u2022"},
      {"Arial", "\u00A7", "\u00A7"}};
  model::Run first = run("Item");
  first.style.font_family = "Calibri";
  for (const Case& c : cases) {
    dml::BulletSpec bullet = character_bullet(c.character);
    bullet.font = {dml::BulletFont::Kind::Family, c.font};
    const ListMarker marker = paragraph_list_marker(bullet, 0, {first}, std::nullopt, {}, {});
    EXPECT_EQ(marker.character, c.shown) << c.font << " " << c.character;
    ASSERT_TRUE(marker.style);
    // A symbol font's bullet is drawn in the text's face; other faces keep their own.
    EXPECT_EQ(marker.style->font_family, std::string_view(c.font) == "Arial" ? "Arial" : "Calibri") << c.font;
  }
}

SlideParagraph item(ListMarker::Kind kind, std::uint32_t level, std::string text, std::string character = "\u2022",
                    std::optional<std::uint32_t> start = std::nullopt) {
  SlideParagraph p;
  if (!text.empty()) p.paragraph.runs.push_back(run(std::move(text)));
  p.marker.kind = kind;
  p.marker.level = level;
  p.marker.character = std::move(character);
  if (kind == ListMarker::Kind::Number) p.marker.pattern = model::NumberingFormat{{{"", '1'}}, "."};
  // Whether a start was given is kept apart from its value, because a missing start also reads as
  // 1.
  p.marker.start_given = start.has_value();
  p.marker.start_at = start.value_or(1);
  return p;
}

// The kinds of blocks in order: 'p' paragraph, a digit the items of a list.
std::string shape_of(const std::vector<model::Block>& blocks) {
  // A list of three items followed by a list of one gives 31. Counts above nine would make the
  // string ambiguous.
  std::string out;
  for (const auto& block : blocks) {
    if (const auto* list = std::get_if<model::List>(&block.kind)) out += std::to_string(list->items.size());
    else out += 'p';
  }
  return out;
}

TEST(TextBlocks, MarkedParagraphsGroupIntoLists) {
  using K = ListMarker::Kind;
  struct Case {
    std::vector<SlideParagraph> paragraphs;
    std::string shape;
  };
  std::vector<Case> cases;
  // Markers are compared within a level: the dash at level 1 does not end the list, and c carries
  // on with the bullet of a. The en dash of d differs from that bullet at level 0 and opens a new
  // list.
  cases.push_back({{item(K::Bullet, 0, "a"), item(K::Bullet, 1, "b", "-"), item(K::Bullet, 0, "c"),
                    item(K::Bullet, 0, "d", "\u2013")},
                   "31"});
  cases.push_back({{item(K::Bullet, 0, "a"), item(K::None, 0, "b"), item(K::Bullet, 0, "c")}, "1p1"});
  cases.push_back({{item(K::Number, 0, "a"), item(K::Number, 1, "b"), item(K::Number, 0, "c")}, "3"});
  // A start given in the middle opens a new list, so a stands alone and b and c follow together.
  cases.push_back({{item(K::Number, 0, "a"), item(K::Number, 0, "b", "", 5), item(K::Number, 0, "c")}, "12"});
  cases.push_back({{item(K::Bullet, 0, "a"), item(K::Number, 0, "b")}, "11"});
  for (auto& c : cases) EXPECT_EQ(shape_of(paragraphs_to_blocks(std::move(c.paragraphs))), c.shape);

  const auto blocks = paragraphs_to_blocks({item(K::Number, 0, "a", "", 3), item(K::Number, 0, "b")});
  const auto& list = std::get<model::List>(blocks.at(0).kind);
  EXPECT_EQ(list.items[0].start_override, 3u);
  EXPECT_FALSE(list.items[1].start_override);
  EXPECT_EQ(list.levels.at(0).numbering, (model::NumberingFormat{{{"", '1'}}, "."}));
  EXPECT_FALSE(list.levels.at(0).bullet);
}

TEST(TextBlocks, EmptyBulletedParagraphKeepsItsMarker) {
  SlideParagraph empty = item(ListMarker::Kind::Bullet, 0, "");
  empty.end_size = 14.0;
  const auto blocks = paragraphs_to_blocks({std::move(empty), item(ListMarker::Kind::None, 0, "")});
  ASSERT_EQ(blocks.size(), 2u);
  const auto& list = std::get<model::List>(blocks[0].kind);
  const auto& runs = list.items.at(0).paragraphs.at(0).runs;
  ASSERT_EQ(runs.size(), 1u);
  // A private-use pair takes the place of the missing text, so the item has a run that can carry
  // end_size. An unmarked empty paragraph stays without runs.
  EXPECT_EQ(runs[0].text, "\uE000\uE001");
  EXPECT_EQ(runs[0].style.size, 14.0);
  EXPECT_TRUE(std::get<model::Paragraph>(blocks[1].kind).runs.empty());
}

TEST(TextBlocks, ScriptSizesAndPercentSpacing) {
  SlideParagraph p = item(ListMarker::Kind::None, 0, "x");
  p.paragraph.runs[0].style.size = 18.0;
  p.paragraph.runs[0].style.baseline_shift = 0.3;
  p.paragraph.runs.push_back(run("y"));
  p.paragraph.runs[1].style.size = 24.0;
  p.paragraph.style.space_before_lines = 0.5;
  SlideParagraph bare = item(ListMarker::Kind::None, 0, "z");
  bare.paragraph.style.space_after_lines = 0.5;
  const auto blocks = paragraphs_to_blocks({p, bare});
  const auto& first = std::get<model::Paragraph>(blocks[0].kind);
  // Raised text shrinks to two thirds, 18 to 12. The shift is a share of the size, so it grows to
  // 0.3 * 18 / 12 = 0.45 and the text still rises by 5.4 points.
  EXPECT_EQ(first.runs[0].style.size, 12.0);
  EXPECT_DOUBLE_EQ(*first.runs[0].style.baseline_shift, 0.45);
  // Half a line of the largest run: 24 * 1.2 * 0.5 = 14.4. The second paragraph has no size and is
  // reckoned at 11 points: 11 * 1.2 * 0.5 = 6.6.
  EXPECT_DOUBLE_EQ(*first.style.space_before, 14.4);
  EXPECT_FALSE(first.style.space_before_lines);
  EXPECT_DOUBLE_EQ(*std::get<model::Paragraph>(blocks[1].kind).style.space_after, 6.6);
}

TEST(TextBlocks, AutofitScalesSizesAndSpacing) {
  std::vector<SlideParagraph> paragraphs{item(ListMarker::Kind::None, 0, "x"), item(ListMarker::Kind::None, 0, "y")};
  paragraphs[0].paragraph.runs[0].style.size = 18.0;
  paragraphs[1].paragraph.style.line_spacing = model::LineSpacing{0, 0.9};
  dml::TextBodyProps props;
  props.font_scale = 0.925;
  props.line_spacing_reduction = 0.2;
  apply_autofit(paragraphs, props);
  // 18 * 0.925 = 16.65 rounds to a whole 17. The line reduction is subtracted, not multiplied: 0.9
  // - 0.2 = 0.7, and a paragraph without spacing starts from 1.
  EXPECT_EQ(paragraphs[0].paragraph.runs[0].style.size, 17.0);
  EXPECT_DOUBLE_EQ(paragraphs[0].paragraph.style.line_spacing->value, 0.8);
  EXPECT_DOUBLE_EQ(paragraphs[1].paragraph.style.line_spacing->value, 0.7);
}

TEST(PresetTextRects, PentagonAndCallout) {
  const auto pentagon = preset_text_rect_insets("pentagon", 100, 100, {});
  ASSERT_TRUE(pentagon);
  EXPECT_NEAR(pentagon->top, 23.61, 0.01);
  EXPECT_NEAR(pentagon->right, 19.10, 0.01);
  EXPECT_NEAR(pentagon->left, 19.10, 0.01);
  EXPECT_GT(pentagon->bottom, 0.0);
  EXPECT_LT(pentagon->bottom, 1.0);
  const auto callout = preset_text_rect_insets("wedgeRoundRectCallout", 200, 100, {});
  ASSERT_TRUE(callout);
  // The default corner radius is 16.667 percent of the shorter side, 16.67 points, and the text is
  // inset by 1 - cos 45 degrees of it: 16.67 * 0.2929 = 4.88.
  EXPECT_NEAR(callout->top, 4.88, 0.01);
  EXPECT_EQ(callout->top, callout->left);
  EXPECT_FALSE(preset_text_rect_insets("star5", 100, 100, {}));
}

}  // namespace
}  // namespace kestrevane::parser::pptx
