/*
 * Checks how DrawingML text attributes and elements are turned into run, paragraph, bullet and
 * text body properties. Most readers take a parsed tag and write over a style that may already
 * hold inherited values, so many tests start from a filled style and look at what survives.
 * Missing, unreadable and out-of-range input is covered beside the normal values, because they do
 * not all have the same effect. Lengths in the file are EMU, 12700 to a point, while sizes and
 * spacing in points are written in hundredths.
 */
#include "kestrevane/parser/drawingml/text_properties.h"

#include <gtest/gtest.h>

#include "xml_fixture.h"

namespace kestrevane::parser::drawingml {
namespace {

using testing::FirstTag;
using model::TriState;

// The minor face is a parameter so that a test can also have a theme without one; the major face
// and the hyperlink colour are fixed.
DrawingTheme theme_with_minor(std::optional<std::string> minor) {
  DrawingTheme theme;
  theme.fonts.minor = std::move(minor);
  theme.fonts.major = "Major Face";
  theme.colors["hlink"] = {0x05, 0x63, 0xC1};
  return theme;
}

// Takes the starting style by value, so one inherited style can serve several checks without being
// changed.
model::TextStyle run_props(const std::string& attributes, model::TextStyle style = {}) {
  FirstTag t("<a:rPr " + attributes + "/>");
  read_run_properties(t.tag(), style);
  return style;
}

TEST(RunProperties, AttributesOverInheritedValues) {
  model::TextStyle inherited;
  inherited.bold = TriState::On;
  inherited.kerning = model::kerning::From{10.0};
  inherited.baseline_shift = 0.1;

  // Sizes are hundredths of a point: 1050 / 100 = 10.5.
  EXPECT_EQ(run_props(R"(sz="1050")").size, 10.5);
  model::TextStyle sized;
  sized.size = 12.0;
  // A size outside the accepted range, below or above, is ignored and the inherited 12 stays.
  EXPECT_EQ(run_props(R"(sz="-500")", sized).size, 12.0);
  EXPECT_EQ(run_props(R"(sz="400001")", sized).size, 12.0);
  // An explicit 0 must give Off, not an unset state, or the inherited bold would show through;
  // only a missing attribute inherits.
  EXPECT_EQ(run_props(R"(b="0")", inherited).bold, TriState::Off);
  EXPECT_EQ(run_props(R"(b="true")").bold, TriState::On);
  EXPECT_EQ(run_props("", inherited).bold, TriState::On);
  EXPECT_EQ(run_props(R"(u="dbl")").underline, TriState::On);
  EXPECT_EQ(run_props(R"(u="none")").underline, TriState::Off);
  EXPECT_EQ(run_props(R"(strike="sngStrike")").strike, TriState::On);
  EXPECT_EQ(run_props(R"(strike="noStrike")").strike, TriState::Off);
  // The baseline is in hundred-thousandths: 30000 / 100000 = 0.3. Text that is no number keeps the
  // inherited shift.
  EXPECT_EQ(run_props(R"(baseline="30000")").baseline_shift, 0.3);
  EXPECT_EQ(run_props(R"(baseline="abc")", inherited).baseline_shift, 0.1);
  EXPECT_EQ(run_props(R"(spc="-150")").letter_spacing, -1.5);
  EXPECT_EQ(run_props(R"(kern="1200")").kerning, (model::Kerning{model::kerning::From{12.0}}));
  // Zero is a real value here: it removes the inherited kerning instead of being ignored.
  EXPECT_FALSE(run_props(R"(kern="0")", inherited).kerning.has_value());
}

TEST(RunProperties, SmallCapsThenNoneLeavesBothOff) {
  // The inner call runs first and turns small caps on; the outer one must then switch off both
  // kinds, not only all caps.
  const auto style = run_props(R"(cap="none")", run_props(R"(cap="small")"));
  EXPECT_EQ(style.all_caps, TriState::Off);
  EXPECT_EQ(style.small_caps, TriState::Off);
  EXPECT_EQ(run_props(R"(cap="all")").all_caps, TriState::On);
}

TEST(Typefaces, ThemeReferencesAndFirstUsableLatin) {
  EXPECT_EQ(resolve_theme_typeface(" +mn-lt ", theme_with_minor("Calibri").fonts), "Calibri");
  EXPECT_EQ(resolve_theme_typeface("+mn-lt", theme_with_minor(std::nullopt).fonts), std::nullopt);
  // The theme does have a major face, but it is not used for the East Asian reference.
  EXPECT_EQ(resolve_theme_typeface("+mj-ea", theme_with_minor("Calibri").fonts), std::nullopt);

  const DrawingTheme theme = theme_with_minor("Calibri");
  model::TextStyle style;
  style.font_family = "Inherited";
  // The two flags live across calls and record that a usable face was found, which makes later
  // elements of that kind have no effect.
  bool latin_seen = false, ea_seen = false;
  FirstTag first(R"(<a:latin typeface="+mn-lt"/>)");
  FirstTag second(R"(<a:latin typeface="Arial"/>)");
  read_typeface_element(latin_seen, ea_seen, first.tag(), style, theme);
  read_typeface_element(latin_seen, ea_seen, second.tag(), style, theme);
  EXPECT_EQ(style.font_family, "Calibri");

  // A blank face still drops the inherited family.
  model::TextStyle blank;
  blank.font_family = "Inherited";
  // The calls above set the flag, so it has to be cleared before the blank face is tried.
  latin_seen = false;
  FirstTag empty(R"(<a:latin typeface="  "/>)");
  read_typeface_element(latin_seen, ea_seen, empty.tag(), blank, theme);
  EXPECT_FALSE(blank.font_family.has_value());
  // With the flag still false, a later latin element can supply the family.
  EXPECT_FALSE(latin_seen);
}

TEST(Hyperlinks, ColouredAndUnderlinedUnlessUnderlineGiven) {
  const DrawingTheme theme = theme_with_minor("Calibri");
  model::TextStyle run;
  run.color = model::Rgb{1, 2, 3};
  run.color_opacity = 0.5;
  std::optional<model::TextStyle> base;
  // The style before the link is saved in base first, then the theme colour replaces the run's
  // own. The opacity goes too, since it belonged to the replaced colour.
  apply_hyperlink_style(run, base, false, theme);
  EXPECT_EQ(run.color, (model::Rgb{0x05, 0x63, 0xC1}));
  EXPECT_FALSE(run.color_opacity.has_value());
  EXPECT_EQ(run.underline, TriState::On);
  ASSERT_TRUE(base);
  EXPECT_EQ(base->color, (model::Rgb{1, 2, 3}));

  model::TextStyle no_underline = run_props(R"(u="none")");
  std::optional<model::TextStyle> other;
  // The third argument says that the run gave its own underline, so the Off is respected.
  apply_hyperlink_style(no_underline, other, true, theme);
  EXPECT_EQ(no_underline.underline, TriState::Off);
}

TEST(LineBreaks, FirstBreakTakesParagraphDefaults) {
  model::TextStyle defaults;
  defaults.size = 20.0;
  std::vector<model::Run> runs;
  push_line_break_run(runs, defaults);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "\u000B");
  EXPECT_EQ(runs[0].style, defaults);
  // Makes the first run differ from the defaults, so the next check can tell that a later break
  // copies the run before it.
  runs[0].style.bold = TriState::On;
  push_line_break_run(runs, defaults);
  EXPECT_EQ(runs[1].style.bold, TriState::On);
}

model::ParagraphStyle paragraph_props(const std::string& attributes, model::ParagraphStyle style = {}) {
  FirstTag t("<a:pPr " + attributes + "/>");
  read_paragraph_properties(t.tag(), style);
  return style;
}

TEST(ParagraphProperties, MarginsAlignmentAndTabs) {
  // Margins are EMU: 342900 / 12700 = 27 points. A negative indent is kept, which gives a hanging
  // first line.
  const auto style = paragraph_props(R"(marL="342900" indent="-342900" algn="just")");
  EXPECT_EQ(style.indent_left, 27.0);
  EXPECT_EQ(style.first_line_indent, -27.0);
  EXPECT_EQ(style.alignment, 3);
  // An alignment that the reader does not map gives 255 instead of a guess at the nearest one.
  EXPECT_EQ(paragraph_props(R"(algn="dist")").alignment, 255);

  model::ParagraphStyle rtl;
  rtl.right_to_left = TriState::On;
  rtl.default_tab_width = 36.0;
  // Neither attribute changes anything: a zero tab width is not stored, and rtl="0" leaves the
  // inherited On in place.
  EXPECT_EQ(paragraph_props(R"(rtl="0" defTabSz="0")", rtl), rtl);

  model::ParagraphStyle tabs;
  FirstTag far(R"(<a:tab pos="914400"/>)");
  FirstTag near(R"(<a:tab pos="457200" algn="ctr"/>)");
  // The farther stop is read first, yet the result is ordered by position: 457200 / 12700 = 36,
  // then 72.
  read_tab_stop(far.tag(), tabs);
  read_tab_stop(near.tag(), tabs);
  ASSERT_TRUE(tabs.tab_stops);
  ASSERT_EQ(tabs.tab_stops->size(), 2u);
  EXPECT_EQ((*tabs.tab_stops)[0], (model::TabStop{36.0, 1, 0}));
  EXPECT_EQ((*tabs.tab_stops)[1], (model::TabStop{72.0, 0, 0}));
}

TEST(ParagraphProperties, TabStopsKeepTheFirstByPosition) {
  model::ParagraphStyle style;
  // The positions arrive from 1000 down to 1, so each stop goes to the front, and once the list is
  // full the farthest one drops out.
  for (int i = 1000; i > 0; --i) {
    FirstTag tab("<a:tab pos=\"" + std::to_string(i * 12700) + "\"/>");
    read_tab_stop(tab.tag(), style);
  }
  // A stop at an existing position is added behind the first one, not merged. The list then holds
  // 1, 1, 2 and so on up to 63, because the insertion pushes 64 out.
  FirstTag twin(R"(<a:tab pos="12700" algn="r"/>)");
  read_tab_stop(twin.tag(), style);
  ASSERT_EQ(style.tab_stops->size(), kMaxParagraphTabStops);
  EXPECT_EQ(style.tab_stops->front(), (model::TabStop{1.0, 0, 0}));
  EXPECT_EQ((*style.tab_stops)[1], (model::TabStop{1.0, 2, 0}));
  EXPECT_EQ(style.tab_stops->back().position, 63.0);
}

TEST(ParagraphProperties, SpacingGoesToTheFirstOpenContext) {
  // Each case gives an element, the open spacing parents (line, before, after), the style before
  // and the style expected.
  struct Case {
    const char* element;
    SpacingContext open;
    model::ParagraphStyle before;
    model::ParagraphStyle expected;
  };
  model::ParagraphStyle with_fraction;
  with_fraction.space_before_lines = 0.2;
  model::ParagraphStyle line_15;
  line_15.line_spacing = model::LineSpacing{0, 1.5};
  model::ParagraphStyle before_12;
  before_12.space_before = 12.0;
  model::ParagraphStyle after_6;
  after_6.space_after = 6.0;
  model::ParagraphStyle bad_cleared;  // a value that is no number still clears the other form
  // Percentages are divided by 100000 and points by 100, so 150000 is 1.5 lines and 1200 is 12
  // points. Setting points before a paragraph removes the fraction of 0.2. An unreadable line
  // spacing keeps the old 1.5, and with no parent open nothing changes.
  const Case cases[] = {
      {R"(<a:spcPct val="150000"/>)", {true, false, false}, {}, line_15},
      {R"(<a:spcPts val="1200"/>)", {false, true, false}, with_fraction, before_12},
      {R"(<a:spcPts val="600"/>)", {false, false, true}, {}, after_6},
      {R"(<a:spcPts val="x"/>)", {false, true, false}, with_fraction, bad_cleared},
      {R"(<a:spcPct val="x"/>)", {true, false, false}, line_15, line_15},
      {R"(<a:spcPts val="600"/>)", {false, false, false}, {}, {}},
  };
  for (const auto& c : cases) {
    FirstTag t(c.element);
    model::ParagraphStyle style = c.before;
    apply_spacing_value(t.tag(), c.open, style);
    EXPECT_EQ(style, c.expected) << c.element;
  }
}

TEST(Levels, LevelOverlaysBaseAndSpacingIsOneUnit) {
  LevelStyles styles;
  styles.paragraph.space_before = 10.0;
  styles.paragraph.indent_left = 5.0;
  styles.run.size = 18.0;
  styles.bullet.kind = {BulletKind::Kind::Character, "\xE2\x80\xA2"};
  LevelStyle& second = styles.levels[1];
  // The base has 10 points before the paragraph and the level has half a line. The two forms
  // exclude each other, so the overlay must drop the base value.
  second.paragraph.space_before_lines = 0.5;
  second.paragraph.tab_stops = std::vector<model::TabStop>{{10.0, 0, 0}};
  second.run.bold = TriState::On;
  second.bullet.kind = {BulletKind::Kind::Character, "-"};
  styles.paragraph.tab_stops = std::vector<model::TabStop>{{1.0, 0, 0}, {2.0, 0, 0}};

  const auto paragraph = paragraph_style_for_level(styles, 1);
  EXPECT_FALSE(paragraph.space_before.has_value());
  EXPECT_EQ(paragraph.space_before_lines, 0.5);
  EXPECT_EQ(paragraph.indent_left, 5.0);
  // The level's tab stops replace the base list as a whole; the stops at 1 and 2 are not merged
  // in.
  EXPECT_EQ(paragraph.tab_stops, (std::vector<model::TabStop>{{10.0, 0, 0}}));
  const auto run = run_defaults_for_level(styles, 1);
  EXPECT_EQ(run.size, 18.0);
  EXPECT_EQ(run.bold, TriState::On);
  EXPECT_EQ(bullet_for_level(styles, 1).kind.character, "-");
  // Level 12 has no entry, so the lookup falls back to the base bullet instead of failing.
  EXPECT_EQ(bullet_for_level(styles, 12).kind.character, "\xE2\x80\xA2");
  EXPECT_EQ(paragraph_style_for_level(styles, 12), styles.paragraph);

  FirstTag bad("<a:pPr lvl=\"-1\"/>");
  FirstTag big("<a:pPr lvl=\"12\"/>");
  EXPECT_EQ(read_level(bad.tag()), 0u);
  // A negative level becomes 0, but a high one is passed on unchanged, so code that looks up
  // levels must cope with missing entries.
  EXPECT_EQ(read_level(big.tag()), 12u);
}

TEST(Bullets, CharactersAndAutoNumbers) {
  FirstTag two("<a:buChar char=\"ab\"/>");
  // Only the first character counts, and it is cut at a UTF-8 boundary: the dash below keeps its
  // three bytes.
  EXPECT_EQ(read_bullet_char(two.tag(), 3).character, "a");
  FirstTag multibyte("<a:buChar char=\"\xE2\x80\x93x\"/>");
  EXPECT_EQ(read_bullet_char(multibyte.tag(), 0).character, "\xE2\x80\x93");
  FirstTag none("<a:buChar/>");
  // Without a character attribute, level 0 gets the round bullet, while deeper levels set nothing.
  EXPECT_EQ(read_bullet_char(none.tag(), 0).character, "\xE2\x80\xA2");
  EXPECT_EQ(read_bullet_char(none.tag(), 1).kind, BulletKind::Kind::NotSet);

  FirstTag paren(R"(<a:buAutoNum type="alphaUcParenR" startAt="3"/>)");
  const BulletKind kind = read_auto_number(paren.tag(), 2);
  EXPECT_EQ(kind.kind, BulletKind::Kind::AutoNumber);
  ASSERT_TRUE(kind.pattern);
  // A pattern piece pairs the text before the number with the number format, and the closing
  // bracket is the suffix. The form with both brackets below has "(" in the piece instead of an
  // empty string.
  EXPECT_EQ(kind.pattern->pieces, (std::vector<model::NumberingPiece>{{"", 'A'}}));
  EXPECT_EQ(kind.pattern->suffix, ")");
  EXPECT_EQ(kind.start_at, 3u);
  EXPECT_EQ(kind.level, 2u);
  FirstTag both(R"(<a:buAutoNum type="arabicParenBoth"/>)");
  const BulletKind bracketed = read_auto_number(both.tag(), 0);
  ASSERT_TRUE(bracketed.pattern);
  EXPECT_EQ(bracketed.pattern->pieces, (std::vector<model::NumberingPiece>{{"(", '1'}}));
  EXPECT_EQ(bracketed.pattern->suffix, ")");
  FirstTag circled(R"(<a:buAutoNum type="circleNumDbPlain" startAt="-2"/>)");
  const BulletKind unknown = read_auto_number(circled.tag(), 0);
  // An unsupported numbering type is still an automatic number, only without a pattern, and the
  // negative start is dropped.
  EXPECT_EQ(unknown.kind, BulletKind::Kind::AutoNumber);
  EXPECT_FALSE(unknown.pattern);
  EXPECT_FALSE(unknown.start_at);
}

TEST(Bullets, SizeFontAndMerge) {
  const DrawingTheme theme = theme_with_minor("Calibri");
  BulletSpec bullet;
  for (const char* xml : {R"(<a:buSzPct val="75000"/>)", R"(<a:buFont typeface="+mn-lt"/>)"}) {
    FirstTag t(xml);
    // A true result means that the element was recognised as a bullet property.
    EXPECT_TRUE(apply_bullet_element(t.tag(), bullet, 0, theme));
  }
  EXPECT_EQ(bullet.size, (BulletSize{BulletSize::Kind::Percent, 0.75}));
  EXPECT_EQ(bullet.font, (BulletFont{BulletFont::Kind::Family, "Calibri"}));
  FirstTag points(R"(<a:buSzPts val="1400"/>)");
  apply_bullet_element(points.tag(), bullet, 0, theme);
  // The size holds one unit at a time: 1400 / 100 = 14 points replaces the 75 percent read before.
  EXPECT_EQ(bullet.size, (BulletSize{BulletSize::Kind::Points, 14.0}));

  BulletSpec overlay;
  overlay.color = {BulletColor::Kind::FollowText, {}};
  // Only fields set in the overlay are copied, so the size read above stays.
  merge_bullet_spec(bullet, overlay);
  EXPECT_EQ(bullet.size.kind, BulletSize::Kind::Points);
  EXPECT_EQ(bullet.color.kind, BulletColor::Kind::FollowText);
}

TEST(BodyProperties, DirectionInsetsAnchorWrap) {
  struct Case {
    const char* attributes;
    bool vertical;
    double angle;
  };
  // The angle is 90 for horizontal text too, so the angle alone does not tell whether the text is
  // vertical.
  const Case cases[] = {{R"(vert="vert270")", true, 90}, {R"(vert="eaVert")", true, 270}, {R"(vert="horz")", false, 90}};
  for (const auto& c : cases) {
    FirstTag t(std::string("<a:bodyPr ") + c.attributes + "/>");
    TextBodyProps props;
    read_body_pr_into(t.tag(), props);
    EXPECT_EQ(props.vertical, c.vertical) << c.attributes;
    EXPECT_EQ(props.vertical_angle, c.angle) << c.attributes;
  }
  const TextBodyProps defaults;
  // The default insets are 45720 / 12700 = 3.6 points at the top and 91440 / 12700 = 7.2 at the
  // left.
  EXPECT_EQ(defaults.inset_top, 3.6);
  EXPECT_EQ(defaults.inset_left, 7.2);

  TextBodyProps props;
  FirstTag first(R"(<a:bodyPr lIns="0" tIns="91440" anchor="ctr" wrap="none"/>)");
  FirstTag second(R"(<a:bodyPr wrap="square"/>)");
  read_body_pr_into(first.tag(), props);
  // The second element has no insets or anchor, so the values from the first one must survive.
  read_body_pr_into(second.tag(), props);
  EXPECT_EQ(props.inset_left, 0.0);
  EXPECT_EQ(props.inset_top, 7.2);
  EXPECT_EQ(props.inset_right, 7.2);
  EXPECT_EQ(props.anchor, 1);
  EXPECT_TRUE(props.wrap_none);
  FirstTag negative(R"(<a:bodyPr rIns="-12700"/>)");
  // A negative inset is treated as not given, so a caller can keep its default.
  EXPECT_FALSE(read_body_properties(negative.tag()).inset_right);
  FirstTag just(R"(<a:bodyPr anchor="just"/>)");
  EXPECT_EQ(read_body_properties(just.tag()).anchor, 0);
  // 255 marks a missing anchor, which differs from the 0 that an unmapped name such as just gives.
  EXPECT_EQ(read_body_properties(second.tag()).anchor, 255);
}

TEST(BodyProperties, AutofitScales) {
  struct Case {
    const char* attributes;
    std::optional<double> scale;
    std::optional<double> reduction;
  };
  const Case cases[] = {
      {R"(fontScale="62500" lnSpcReduction="20000")", 0.625, 0.2},
      {R"(fontScale="92.5%")", 0.925, std::nullopt},
      {R"(fontScale="0" lnSpcReduction="-5")", std::nullopt, std::nullopt},
      {R"(fontScale="1e999%")", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    FirstTag t(std::string("<a:normAutofit ") + c.attributes + "/>");
    TextBodyProps props;
    // Starts with an old scale to show that the element replaces it even when its own scale is
    // missing or unusable.
    props.font_scale = 0.5;
    read_norm_autofit(t.tag(), props);
    EXPECT_TRUE(props.autofit);
    EXPECT_EQ(props.font_scale, c.scale) << c.attributes;
    EXPECT_EQ(props.line_spacing_reduction, c.reduction) << c.attributes;
  }
  // A plain number is in hundred-thousandths, 62500 / 100000 = 0.625, while the 92.5% in the table
  // is divided by 100. The whole text must be a number, so trailing letters fail.
  EXPECT_EQ(parse_scale_value("62500"), 0.625);
  EXPECT_FALSE(parse_scale_value("-"));
  EXPECT_FALSE(parse_scale_value("625x"));
}

}  // namespace
}  // namespace kestrevane::parser::drawingml
