/*
 * Checks the readers that work on whole elements with children, such as list styles, effect lists,
 * pattern fills and gradients, and the rules that combine their results. The reader helpers start
 * just past an opening tag and must stop at its matching end, so several tests place further
 * elements behind it. Other tests cover how a placeholder finds its counterpart in the layout and
 * master, how text styles are layered, and how click actions become link targets.
 */
#include <gtest/gtest.h>

#include "kestrevane/parser/drawingml/effects_links.h"
#include "kestrevane/parser/drawingml/list_styles.h"
#include "kestrevane/parser/drawingml/pattern_fills.h"
#include "xml_fixture.h"

namespace kestrevane::parser::drawingml {
namespace {

using testing::FirstTag;

// FirstTag has already consumed the opening lstStyle, so the reader starts at the inner content.
LevelStyles list_style(const std::string& inner, const DrawingTheme& theme = {}) {
  FirstTag t("<a:lstStyle>" + inner + "</a:lstStyle>");
  return read_list_style(t.reader(), theme);
}

TEST(ListStyles, LevelsSpacingRunsAndBullets) {
  DrawingTheme theme;
  theme.fonts.minor = "Calibri";
  // The list mixes a default level, level 3 and two names outside the valid levels. The number in
  // the element name counts from 1, so lvl3pPr is stored under key 2, and lvl0pPr and lvl10pPr are
  // ignored.
  const LevelStyles styles = list_style(
      R"(<a:defPPr><a:spcBef><a:spcPct val="20000"/></a:spcBef></a:defPPr>
         <a:lvl3pPr marL="685800"><a:lnSpc><a:spcPct val="90000"/></a:lnSpc>
           <a:spcBef><a:spcPct val="20000"/><a:spcPts val="600"/></a:spcBef>
           <a:buClr><a:srgbClr val="FF0000"/></a:buClr><a:buSzPct val="75000"/><a:buChar char="-"/>
           <a:tabLst><a:tab pos="127000"/></a:tabLst>
           <a:defRPr sz="1400"><a:solidFill><a:srgbClr val="00FF00"><a:alpha val="50000"/></a:srgbClr></a:solidFill>
             <a:latin typeface="+mn-lt"/><a:latin typeface="Arial"/></a:defRPr></a:lvl3pPr>
         <a:lvl0pPr marL="1"><a:buChar char="x"/></a:lvl0pPr><a:lvl10pPr marL="1"/>)",
      theme);
  EXPECT_EQ(styles.paragraph.space_before_lines, 0.2);
  EXPECT_FALSE(styles.paragraph.space_before);
  ASSERT_EQ(styles.levels.size(), 1u);
  const LevelStyle& level = styles.levels.at(2);
  EXPECT_EQ(level.paragraph.indent_left, 54.0);
  EXPECT_EQ(level.paragraph.line_spacing, (model::LineSpacing{0, 0.9}));
  // Both spacing forms are present in the level; the later one wins and clears the other: 600 /
  // 100 = 6 points.
  EXPECT_EQ(level.paragraph.space_before, 6.0);
  EXPECT_FALSE(level.paragraph.space_before_lines);
  EXPECT_EQ(level.paragraph.tab_stops, (std::vector<model::TabStop>{{10.0, 0, 0}}));
  EXPECT_EQ(level.bullet.color, (BulletColor{BulletColor::Kind::Explicit, {255, 0, 0}}));
  EXPECT_EQ(level.bullet.size, (BulletSize{BulletSize::Kind::Percent, 0.75}));
  EXPECT_EQ(level.bullet.kind.character, "-");
  EXPECT_EQ(level.run.size, 14.0);
  EXPECT_EQ(level.run.color, (model::Rgb{0, 255, 0}));
  EXPECT_EQ(level.run.color_opacity, 0.5);
  // The first latin element wins, after its theme reference is resolved, so Arial has no effect.
  EXPECT_EQ(level.run.font_family, "Calibri");
  // Bullets read inside a level, or inside the ignored lvl0pPr, must not leak into the base style.
  EXPECT_EQ(styles.bullet, BulletSpec{});
}

TEST(ListStyles, ReadingStopsAtTheEndOfTheList) {
  // The second level lies behind the closing tag, so reading it would mean that the reader ran
  // past its own list.
  FirstTag nested(R"(<a:lstStyle><a:lvl1pPr algn="ctr"/></a:lstStyle><a:lvl2pPr algn="r"/>)");
  const LevelStyles styles = read_list_style(nested.reader(), {});
  EXPECT_EQ(styles.levels.size(), 1u);
  EXPECT_EQ(list_style(""), LevelStyles{});
}

// The preset serves as a label that tells the tests which placeholder was found; an empty one
// leaves the field unset.
LayoutPlaceholder placeholder(std::optional<std::string> type, std::optional<std::string> idx, std::string preset = "") {
  LayoutPlaceholder p;
  p.type = std::move(type);
  p.idx = std::move(idx);
  if (!preset.empty()) p.preset = preset;
  return p;
}

TEST(PlaceholderMatching, TypeRulesBeforeIndex) {
  const std::vector<LayoutPlaceholder> layout{
      placeholder("body", "10", "a"), placeholder("title", std::nullopt, "b"), placeholder("dt", "11", "c"),
      placeholder(std::nullopt, "1", "d"), placeholder("pic", "12", "e"), placeholder(std::nullopt, std::nullopt, "f")};
  struct Case {
    std::optional<std::string> type, idx;
    std::optional<std::string> preset;
  };
  // A type match beats an index match: ctrTitle with index 10 finds title b, not body a, and dt
  // finds c although its index differs. The index decides when no type is given. With neither, the
  // title is chosen, not the untyped entry f. A chart with no matching type or index finds
  // nothing.
  const Case cases[] = {
      {"ctrTitle", "10", "b"}, {"dt", "10", "c"},  {std::nullopt, "1", "d"}, {std::nullopt, std::nullopt, "b"},
      {"pic", "13", "e"},      {"chart", "13", std::nullopt},
  };
  for (const auto& c : cases) {
    const LayoutPlaceholder* found = find_inherited_placeholder(layout, c.type, c.idx);
    EXPECT_EQ(found ? found->preset : std::nullopt, c.preset) << c.type.value_or("-") << "/" << c.idx.value_or("-");
  }
  // The search by kind is looser than the one above: a table finds the body placeholder.
  EXPECT_EQ(find_placeholder_by_kind(layout, "tbl")->preset, "a");
  EXPECT_EQ(placeholder_kind("subTitle"), "body");
  EXPECT_EQ(placeholder_kind("ctrTitle"), "title");
  EXPECT_FALSE(find_inherited_placeholder({}, "title", std::nullopt));
}

TEST(PlaceholderText, MasterStylesThenPlaceholdersThenFontReference) {
  PlaceholderContext context;
  context.body_style.run.size = 28.0;
  context.title_style.run.size = 44.0;
  context.other_style.run.size = 12.0;
  LayoutPlaceholder master_title = placeholder("title", std::nullopt);
  master_title.list_style.emplace().levels[0].run.bold = model::TriState::On;
  master_title.body_properties.emplace().inset_left = 1.0;
  master_title.body_properties->inset_top = 2.0;
  // The body comes first, so the title can only be found by its type and not by its position.
  context.master = {placeholder("body", "1"), master_title};
  LayoutPlaceholder layout_title = placeholder("title", "3");
  layout_title.list_style.emplace().run.size = 40.0;
  layout_title.body_properties.emplace().anchor = 2;
  layout_title.body_properties->inset_left = 5.0;
  context.layout = {layout_title};

  // The kind picks the master style: a subtitle counts as body text and a date as other text.
  EXPECT_EQ(placeholder_text_style(&context, "subTitle", "1")->run.size, 28.0);
  EXPECT_EQ(placeholder_text_style(&context, "dt", std::nullopt)->run.size, 12.0);
  LevelStyles title = *placeholder_text_style(&context, "ctrTitle", std::nullopt);
  // The layers go from general to specific. The master title style gives 44, then the layout
  // placeholder overrides it with 40, while the bold of the master placeholder's first level stays
  // because the layout does not set it.
  EXPECT_EQ(title.run.size, 40.0);
  EXPECT_EQ(title.levels[0].run.bold, model::TriState::On);
  // Without a context there is no style at all, not an empty one.
  EXPECT_FALSE(placeholder_text_style(nullptr, "title", std::nullopt));

  TextBodyProps props;
  inherit_placeholder_body_properties(context, "ctrTitle", std::nullopt, props);
  EXPECT_EQ(props.anchor, 2);
  EXPECT_EQ(props.inset_left, 5.0);
  // The merge works field by field: the layout gives the anchor and left inset, and the top inset
  // comes from the master because the layout has none.
  EXPECT_EQ(props.inset_top, 2.0);

  title.levels[0].run.color = model::Rgb{1, 1, 1};
  // The reference colour also overwrites colours already set on single levels, so it has to be
  // applied before the shape's own list style, which is merged last and wins.
  apply_font_ref_color(title, {9, 9, 9});
  apply_font_ref_family(title, "Face");
  EXPECT_EQ(title.levels[0].run.color, (model::Rgb{9, 9, 9}));
  EXPECT_EQ(title.run.font_family, "Face");
  merge_text_body_style(title, list_style(R"(<a:lvl1pPr><a:defRPr><a:solidFill><a:srgbClr val="000001"/></a:solidFill></a:defRPr></a:lvl1pPr>)"));
  EXPECT_EQ(title.levels[0].run.color, (model::Rgb{0, 0, 1}));
}

// Adds shadows and a soft edge behind the closing tag; if the reader ran on, they would turn up in
// the tests that expect none.
EffectList effect_list_of(const std::string& inner, const DrawingTheme& theme = {}) {
  FirstTag t("<a:effectLst>" + inner + "</a:effectLst><a:outerShdw/><a:innerShdw/><a:softEdge rad=\"1\"/>");
  return read_effect_list(t.reader(), theme);
}

std::optional<model::Shadow> shadow(const std::string& inner, const DrawingTheme& theme = {}) {
  return effect_list_of(inner, theme).outer_shadow;
}

TEST(OuterShadows, LastShadowWithAColourWins) {
  const auto one = shadow(R"(<a:outerShdw blurRad="50800" dist="38100" dir="2700000"><a:srgbClr val="000000"><a:alpha val="40000"/></a:srgbClr></a:outerShdw>)");
  ASSERT_TRUE(one);
  // Lengths are EMU, 50800 / 12700 = 4 points, and directions are 60000ths of a degree, 2700000 /
  // 60000 = 45.
  EXPECT_EQ(one->blur_radius, 4.0);
  EXPECT_EQ(one->distance, 3.0);
  EXPECT_EQ(one->direction, 45.0);
  EXPECT_EQ(one->opacity, 0.4);
  EXPECT_EQ(one->color, model::Rgb{});
  // A colour that the theme cannot resolve drops the shadow, whereas a shadow with no colour
  // element at all, as in the next case, is kept at full opacity.
  EXPECT_FALSE(shadow(R"(<a:outerShdw><a:schemeClr val="accent9"/></a:outerShdw>)"));
  const auto bare = shadow("<a:outerShdw dist=\"12700\"/>");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->opacity, 1.0);
  EXPECT_EQ(bare->distance, 1.0);
  const auto two = shadow(R"(<a:outerShdw dist="12700"><a:srgbClr val="FF0000"/></a:outerShdw><a:glow/><a:outerShdw dist="25400"><a:srgbClr val="00FF00"/></a:outerShdw>)");
  ASSERT_TRUE(two);
  // The distance comes from the second shadow too, 25400 / 12700 = 2, so the later one replaces
  // the earlier as a whole.
  EXPECT_EQ(two->distance, 2.0);
  EXPECT_EQ(two->color, (model::Rgb{0, 255, 0}));
}

// An inner shadow is kept apart from the outer one, with its own colour and alpha; the
// soft edge gives its radius. Nothing after the list's end is taken.
TEST(EffectLists, InnerShadowAndSoftEdgeBesideTheOuterShadow) {
  const EffectList both = effect_list_of(
      R"(<a:outerShdw dist="12700"><a:srgbClr val="FF0000"/></a:outerShdw><a:innerShdw blurRad="63500" )"
      R"(dist="50800" dir="13500000"><a:prstClr val="black"><a:alpha val="50000"/></a:prstClr></a:innerShdw>)"
      R"(<a:softEdge rad="101600"/>)");
  ASSERT_TRUE(both.outer_shadow && both.inner_shadow && both.soft_edge);
  EXPECT_EQ(both.outer_shadow->color, (model::Rgb{255, 0, 0}));
  EXPECT_EQ(both.inner_shadow->blur_radius, 5.0);
  EXPECT_EQ(both.inner_shadow->distance, 4.0);
  // The angle may exceed half a turn: 13500000 / 60000 = 225 degrees.
  EXPECT_EQ(both.inner_shadow->direction, 225.0);
  EXPECT_EQ(both.inner_shadow->opacity, 0.5);
  EXPECT_EQ(both.inner_shadow->color, model::Rgb{});
  EXPECT_EQ(*both.soft_edge, 8.0);
  const EffectList inner_only = effect_list_of(R"(<a:innerShdw dist="12700"><a:srgbClr val="0000FF"/></a:innerShdw>)");
  EXPECT_FALSE(inner_only.outer_shadow);
  ASSERT_TRUE(inner_only.inner_shadow);
  EXPECT_EQ(inner_only.inner_shadow->color, (model::Rgb{0, 0, 255}));
  EXPECT_FALSE(inner_only.soft_edge);
  // A zero radius counts as no soft edge, so callers need not test for it.
  EXPECT_FALSE(effect_list_of(R"(<a:softEdge rad="0"/>)").soft_edge);
}

TEST(ClickTargets, AddressesAndSlideJumps) {
  PartRelationships rels;
  // Relationship targets are relative to this folder: slide3.xml becomes ppt/slides/slide3.xml,
  // which is the form of the keys in the slide index.
  rels.base_folder = "ppt/slides";
  rels.relationships["rId1"] = {" https://example.com/a ", "http://x/relationships/hyperlink"};
  rels.relationships["rId2"] = {"  ", "http://x/relationships/hyperlink"};
  rels.relationships["rId3"] = {"slide3.xml", "http://x/relationships/slide"};
  rels.relationships["rId4"] = {"slide9.xml", "http://x/relationships/slide"};
  const std::map<std::string, std::uint64_t> slide_index{{"ppt/slides/slide1.xml", 0}, {"ppt/slides/slide3.xml", 2}};
  // Only a pointer is stored, so the map has to outlive the relationships.
  rels.slide_index = &slide_index;
  rels.slide_count = 5;
  // Slide numbers count from 0, so this is the second of five slides.
  rels.current_slide = 1;
  using model::link_target::Internal;
  using model::link_target::Url;
  struct Case {
    std::optional<std::string> id, action;
    std::optional<model::LinkTarget> expected;
  };
  // Addresses are trimmed, and a blank one gives no link. An action that is not supported gives
  // none either, even when its relationship holds an address. From slide 1, next is 2, previous is
  // 0 and last is 5 - 1 = 4. A slide missing from the index gives nothing, and jump names are case
  // sensitive.
  const Case cases[] = {
      {"rId1", std::nullopt, Url{"https://example.com/a"}},
      {"rId2", std::nullopt, std::nullopt},
      {"rId1", "ppaction://macro?name=x", std::nullopt},
      {"rId3", "ppaction://hlinksldjump", Internal{2}},
      {"rId4", "ppaction://hlinksldjump", std::nullopt},
      {std::nullopt, "ppaction://hlinkshowjump?jump=nextslide", Internal{2}},
      {std::nullopt, "ppaction://hlinkshowjump?jump=previousslide", Internal{0}},
      {std::nullopt, "ppaction://hlinkshowjump?jump=lastslide", Internal{4}},
      {std::nullopt, "ppaction://hlinkshowjump?jump=NextSlide", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolve_click_target(rels, c.id, c.action), c.expected) << c.id.value_or("-") << c.action.value_or("-");
  // On the last slide the next one would be 5, which is outside the count, so no target is given.
  rels.current_slide = 4;
  EXPECT_FALSE(resolve_click_target(rels, std::nullopt, "ppaction://hlinkshowjump?jump=nextslide"));
}

TEST(RunTests, PageFieldAndPunctuation) {
  model::Run field;
  field.text = "\uE000\uE001";
  EXPECT_TRUE(is_lone_page_field_run(field, 1));
  // The text is unchanged, so the text alone does not make a lone page field; the second argument
  // must be 1.
  EXPECT_FALSE(is_lone_page_field_run(field, 2));
  EXPECT_TRUE(is_space_binding_char(U'}'));
  EXPECT_FALSE(is_space_binding_char(U'('));
  EXPECT_TRUE(is_closing_punctuation(0x3002));
  EXPECT_FALSE(is_closing_punctuation(U';'));
}

TEST(PatternFills, PresetsAndColours) {
  EXPECT_EQ(parse_pattern_preset("pct25"), 3);
  EXPECT_EQ(parse_pattern_preset("zigZag"), 53);
  // Names must match exactly; a wrong case and a missing attribute both give 255.
  EXPECT_EQ(parse_pattern_preset("Pct25"), 255);
  EXPECT_EQ(parse_pattern_preset(std::nullopt), 255);

  FirstTag cross(R"(<a:pattFill prst="cross"><a:bgClr><a:srgbClr val="00FF00"><a:lumMod val="50000"/></a:srgbClr></a:bgClr></a:pattFill><a:after/>)");
  const auto fill = read_pattern_fill(22, cross.reader(), {});
  EXPECT_EQ(fill.preset, 22);
  // There is no fgClr, so the foreground keeps its default, while the background only has to
  // differ from white, which shows that bgClr was read.
  EXPECT_EQ(fill.foreground, model::Rgb{});
  EXPECT_NE(fill.background, (model::Rgb{255, 255, 255}));
  auto after = cross.reader().next();
  ASSERT_TRUE(after);
  // The reader must have consumed the end tag of the fill, so that the caller carries on with the
  // next sibling.
  EXPECT_EQ(after->local_name(), "after");

  FirstTag none(R"(<a:pattFill><a:fgClr><a:srgbClr val="FF0000"/></a:fgClr></a:pattFill>)");
  // With preset 255 the function returns without reading, so the content is still there for the
  // caller to consume, as the next event shows.
  EXPECT_EQ(read_pattern_fill(255, none.reader(), {}).preset, 255);
  auto untouched = none.reader().next();
  ASSERT_TRUE(untouched);
  EXPECT_EQ(untouched->local_name(), "fgClr");
}

TEST(GradientFills, StopsInOrderAndAngleAsWritten) {
  FirstTag three(R"(<a:gradFill><a:gsLst><a:gs pos="0"><a:srgbClr val="FF0000"/></a:gs><a:gs pos="50000"><a:srgbClr val="00FF00"/></a:gs><a:gs pos="100000"><a:srgbClr val="0000FF"/></a:gs></a:gsLst><a:lin ang="27000000"/></a:gradFill>)");
  const auto gradient = read_shape_gradient_fill(three.reader(), {});
  ASSERT_TRUE(gradient);
  ASSERT_EQ(gradient->stops.size(), 3u);
  EXPECT_EQ(gradient->stops[1], (model::GradientStop{0.5, {0, 255, 0}}));
  // The angle is not wrapped into one turn: 27000000 / 60000 = 450 stays 450 and does not become
  // 90.
  EXPECT_EQ(gradient->angle, 450.0);
  FirstTag unknown(R"(<a:gradFill><a:gsLst><a:gs pos="0"><a:schemeClr val="accent1"/></a:gs></a:gsLst></a:gradFill>)");
  // The only stop has a colour that the empty theme cannot resolve, which leaves no gradient to
  // return.
  EXPECT_FALSE(read_shape_gradient_fill(unknown.reader(), {}));
}

TEST(ReaderHelpers, SkipAndParse) {
  // An element of the same name is nested inside, so the skip has to count depth; stopping at the
  // first closing extLst would leave the reader inside the outer one.
  FirstTag t(R"(<a:extLst><a:ext><a:extLst><a:x/></a:extLst></a:ext></a:extLst><a:next/>)");
  skip_xml_element(t.reader(), "extLst");
  auto next = t.reader().next();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->local_name(), "next");
  EXPECT_EQ(parse_opt_i64("+12"), 12);
  EXPECT_EQ(parse_opt_i64("-7"), -7);
  EXPECT_FALSE(parse_opt_i64("12a"));
  EXPECT_FALSE(parse_opt_i64("-"));
  // This is one more than the largest signed 64-bit value, so it is refused instead of wrapping
  // round.
  EXPECT_FALSE(parse_opt_i64("9223372036854775808"));
  EXPECT_TRUE(parse_bool_attr("true"));
  EXPECT_FALSE(parse_bool_attr("TRUE"));
  EXPECT_FALSE(parse_bool_attr(std::nullopt));
}

}  // namespace
}  // namespace kestrevane::parser::drawingml
