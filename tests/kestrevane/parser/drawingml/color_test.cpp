/*
 * Checks how one DrawingML colour element becomes an RGB value with an optional alpha, how scheme
 * names resolve against a theme, and how accents and fonts are taken from a theme. Many tests go
 * through read(), which puts a reader on the element's start tag and hands both to read_color; two
 * call read_color directly to see where the reader stands afterwards. Modifier children apply one
 * after another in document order, so swapping two can change the result. Colour and alpha are
 * found separately: either may be absent while the other is set.
 */
#include "kestrevane/parser/drawingml/color.h"

#include <gtest/gtest.h>

#include "xml_fixture.h"

namespace kestrevane::parser::drawingml {
namespace color_test {
namespace {

using testing::FirstTag;

// Theme and map are empty by default, so a schemeClr finds its colour here only when the caller
// passes a theme. The reader lives in t and ends with the call; a test that inspects the following
// event has to build its own FirstTag.
DrawingColor read(const std::string& xml, const ThemeColorMap& theme = {}, const ColorMap& map = {}) {
  FirstTag t(xml);
  return read_color(t.reader(), t.tag(), theme, map);
}

// All cases start from pure red. Percentages count in 100000ths and angles in 60000ths of a
// degree. The two 50% cases show the two colour spaces: shade halves the linear channel, and
// linear 0.5 encodes as 188, while lumMod halves the HSL lightness from 0.5 to 0.25, which gives
// 128.
TEST(DrawingColorRead, ModifiersInLinearLightThenHsl) {
  struct Case {
    const char* children;
    model::Rgb expected;
  };
  // For lumMod 75% then lumOff 25%, lightness goes 0.5 * 0.75 + 0.25 = 0.625; at full saturation
  // the channels then span 0.25 to 1, so 64 and 255. A blue of 21600 sets linear 0.216, which
  // encodes to about 0.502, or 128. alphaMod leaves the channels alone, so the 77 comes from gray
  // only.
  const Case cases[] = {
      {R"(<a:lumMod val="50000"/>)", {128, 0, 0}},
      {R"(<a:shade val="50000"/>)", {188, 0, 0}},
      {R"(<a:hueOff val="10800000"/>)", {0, 255, 255}},
      {R"(<a:tint val="0"/>)", {255, 255, 255}},
      {R"(<a:shade val="0"/>)", {0, 0, 0}},
      {R"(<a:tint val="100000"/><a:shade val="100000"/>)", {255, 0, 0}},
      {R"(<a:satMod val="0"/>)", {128, 128, 128}},
      {R"(<a:lumMod val="75000"/><a:lumOff val="25000"/>)", {255, 64, 64}},
      {R"(<a:alphaMod val="10"/><a:gray/>)", {77, 77, 77}},
      {R"(<a:comp/>)", {0, 255, 255}},
      {R"(<a:inv/>)", {0, 255, 255}},
      {R"(<a:lum val="75000"/>)", {255, 128, 128}},
      {R"(<a:hue val="14400000"/>)", {0, 0, 255}},
      {R"(<a:sat val="0"/>)", {128, 128, 128}},
      {R"(<a:greenOff val="100000"/>)", {255, 255, 0}},
      {R"(<a:red val="0"/><a:blue val="21600"/>)", {0, 0, 128}},
  };
  for (const Case& c : cases) {
    const auto color = read(std::string(R"(<a:srgbClr val="FF0000">)") + c.children + "</a:srgbClr><after/>");
    EXPECT_EQ(color.color, c.expected) << c.children;
  }
}

// Doubling 120 degrees gives 240, blue. Order matters: adding 60 first gives 180, doubled to 360,
// which wraps to red, while doubling first and then adding 60 gives 300, magenta.
TEST(DrawingColorRead, HueScalesAndShiftsInDocumentOrder) {
  struct Case {
    const char* children;
    model::Rgb expected;
  };
  // Green stands at 120 degrees.
  const Case cases[] = {
      {R"(<a:hueMod val="200000"/>)", {0, 0, 255}},
      {R"(<a:hueMod val="50000"/>)", {255, 255, 0}},
      {R"(<a:hueOff val="3600000"/><a:hueMod val="200000"/>)", {255, 0, 0}},
      {R"(<a:hueMod val="200000"/><a:hueOff val="3600000"/>)", {255, 0, 255}},
      {R"(<a:hueMod val="0"/>)", {255, 0, 0}},
  };
  for (const Case& c : cases) {
    const auto color = read(std::string(R"(<a:srgbClr val="00FF00">)") + c.children + "</a:srgbClr><after/>");
    EXPECT_EQ(color.color, c.expected) << c.children;
  }
}

// The short prefixes dk, lt and med name the same colours as the long ones, and the long spelling
// is accepted too, as darkOrange shows. A bare prefix or a missing val yields no colour rather
// than black. Black with lumOff 50% goes from lightness 0 to 0.5, hence 128.
TEST(DrawingColorRead, PresetColoursByTheirDrawingNames) {
  struct Case {
    const char* xml;
    std::optional<model::Rgb> expected;
  };
  const Case cases[] = {
      {R"(<a:prstClr val="black"/>)", model::Rgb{0, 0, 0}},
      {R"(<a:prstClr val="dkBlue"/>)", model::Rgb{0, 0, 139}},
      {R"(<a:prstClr val="ltGoldenrodYellow"/>)", model::Rgb{250, 250, 210}},
      {R"(<a:prstClr val="medSeaGreen"/>)", model::Rgb{60, 179, 113}},
      {R"(<a:prstClr val="darkOrange"/>)", model::Rgb{255, 140, 0}},
      {R"(<a:prstClr val="black"><a:lumOff val="50000"/></a:prstClr>)", model::Rgb{128, 128, 128}},
      {R"(<a:prstClr val="dk"/>)", std::nullopt},
      {R"(<a:prstClr/>)", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read(std::string(c.xml) + "<after/>").color, c.expected) << c.xml;
}

TEST(DrawingColorRead, TintsAreNotRoundedBetweenEachOther) {
  // Two tints of 0.5 on a mid grey: rounding in between would land one step away.
  const auto once = read(R"(<a:srgbClr val="808080"><a:tint val="25000"/></a:srgbClr>)").color;
  // A tint keeps its share of the linear distance to white, so two of 0.5 leave 0.5 * 0.5 = 0.25
  // of it, the same as the single tint of 0.25. The results match only if the working value stays
  // in floating point until the last modifier.
  const auto twice = read(R"(<a:srgbClr val="808080"><a:tint val="50000"/><a:tint val="50000"/></a:srgbClr>)").color;
  EXPECT_EQ(once, twice);
}

TEST(DrawingColorRead, ConsumesExactlyTheColourElement) {
  // The child inside a:alpha makes sure that nested content is skipped as well; stopping at the
  // first end tag would leave the reader inside srgbClr and the next event would not be the
  // sibling.
  FirstTag t(R"(<a:srgbClr val="00FF00"><a:alpha val="40000"><x/></a:alpha></a:srgbClr><next/>)");
  const auto color = read_color(t.reader(), t.tag(), {}, {});
  EXPECT_EQ(color, (DrawingColor{model::Rgb{0, 255, 0}, 0.4}));
  auto after = t.reader().next();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->local_name(), "next");
}

// An unknown preset name loses the colour but keeps the 0.4, so a caller can still apply the alpha
// to a colour from elsewhere.
TEST(DrawingColorRead, AlphaWithoutBaseAndAlphaReset) {
  EXPECT_EQ(read(R"(<a:prstClr val="notAColour"><a:alpha val="40000"/></a:prstClr>)"),
            (DrawingColor{std::nullopt, 0.4}));
  // An a:alpha without val clears the earlier 0.4 instead of leaving it in force.
  EXPECT_EQ(read(R"(<a:srgbClr val="000000"><a:alpha val="40000"/><a:alpha/></a:srgbClr>)").alpha, std::nullopt);
  // hslClr needs all three components; with lum missing, a modifier has no base to work on and the
  // colour stays absent.
  EXPECT_EQ(read(R"(<a:hslClr hue="0" sat="100000"><a:lumMod val="50000"/></a:hslClr>)").color, std::nullopt);
}

// Every kind of colour element, each as PowerPoint writes it with and without modifiers.
TEST(DrawingColorRead, EveryColourKind) {
  struct Case {
    const char* xml;
    DrawingColor expected;
  };
  const ThemeColorMap theme{{"accent1", {68, 114, 196}}};
  // Relative alpha modifiers start from full opacity: alphaMod 50% with no earlier alpha gives
  // 0.5, and alpha 80% followed by an offset of -30% gives 0.5 as well. A lastClr that is not a
  // hex colour falls back to the value known for the system name, and scrgbClr missing one channel
  // has no colour. Channels and HSL parts are accepted both as 100000ths and with a percent sign.
  const Case cases[] = {
      {R"(<a:srgbClr val="00B050"/>)", {model::Rgb{0, 176, 80}, std::nullopt}},
      {R"(<a:schemeClr val="accent1"/>)", {model::Rgb{68, 114, 196}, std::nullopt}},
      {R"(<a:sysClr val="window" lastClr="FFFFFF"/>)", {model::Rgb{255, 255, 255}, std::nullopt}},
      // Without lastClr (it is optional), the system colour's usual value.
      {R"(<a:sysClr val="window"/>)", {model::Rgb{255, 255, 255}, std::nullopt}},
      {R"(<a:sysClr val="windowText"><a:alpha val="50000"/></a:sysClr>)", {model::Rgb{0, 0, 0}, 0.5}},
      {R"(<a:sysClr val="highlight" lastClr="bad"/>)", {model::Rgb{0x33, 0x99, 0xFF}, std::nullopt}},
      {R"(<a:sysClr val="noSuchColour"/>)", {std::nullopt, std::nullopt}},
      {R"(<a:prstClr val="white"/>)", {model::Rgb{255, 255, 255}, std::nullopt}},
      {R"(<a:prstClr val="black"><a:alpha val="43137"/></a:prstClr>)", {model::Rgb{0, 0, 0}, 0.43137}},
      // scRGB channels are linear light.
      {R"(<a:scrgbClr r="100000" g="0" b="0"/>)", {model::Rgb{255, 0, 0}, std::nullopt}},
      {R"(<a:scrgbClr r="50000" g="50000" b="50000"/>)", {model::Rgb{188, 188, 188}, std::nullopt}},
      {R"(<a:scrgbClr r="0%" g="100%" b="0%"><a:lumMod val="50000"/></a:scrgbClr>)",
       {model::Rgb{0, 128, 0}, std::nullopt}},
      {R"(<a:scrgbClr r="100000" g="0"/>)", {std::nullopt, std::nullopt}},
      {R"(<a:hslClr hue="14400000" sat="100000" lum="50000"/>)", {model::Rgb{0, 0, 255}, std::nullopt}},
      {R"(<a:hslClr hue="0" sat="0%" lum="25%"><a:alphaMod val="50000"/></a:hslClr>)",
       {model::Rgb{64, 64, 64}, 0.5}},
      {R"(<a:srgbClr val="FF0000"><a:alpha val="80000"/><a:alphaOff val="-30000"/></a:srgbClr>)",
       {model::Rgb{255, 0, 0}, 0.5}},
  };
  for (const Case& c : cases) {
    const auto color = read(std::string(c.xml) + "<after/>", theme);
    EXPECT_EQ(color.color, c.expected.color) << c.xml;
    // Fatal on purpose: the comparison below dereferences the expected alpha, which must exist
    // whenever the read one does.
    ASSERT_EQ(color.alpha.has_value(), c.expected.alpha.has_value()) << c.xml;
    if (color.alpha) {
      // Compared with a tolerance because sums such as 0.8 - 0.3 are not exact in binary.
      EXPECT_NEAR(*color.alpha, *c.expected.alpha, 1e-9) << c.xml;
    }
    // The check takes the local name, without the a: prefix, and must accept each kind that
    // read_color handles above.
    EXPECT_TRUE(is_color_element(FirstTag(c.xml).tag().local_name())) << c.xml;
  }
  EXPECT_FALSE(is_color_element("solidFill"));
}

// An empty colour element has nothing to consume: the reader stays on its sibling.
TEST(DrawingColorRead, EmptyElementLeavesTheNextEvent) {
  // A self-closing element has no end tag. Reading on until one turned up would swallow the
  // sibling that is expected below.
  FirstTag t(R"(<a:prstClr val="red"/><next/>)");
  EXPECT_EQ(read_color(t.reader(), t.tag(), {}, {}), (DrawingColor{model::Rgb{255, 0, 0}, std::nullopt}));
  auto after = t.reader().next();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->local_name(), "next");
}

TEST(DrawingColorRead, SchemeResolution) {
  const ThemeColorMap dk1_only{{"dk1", {1, 2, 3}}};
  // Without a map entry, tx1 falls back to the theme's dk1.
  EXPECT_EQ(resolve_scheme_color(dk1_only, {}, "tx1"), (model::Rgb{1, 2, 3}));
  const ThemeColorMap bg1_only{{"bg1", {9, 9, 9}}};
  // The map sends bg1 to lt1, which this theme lacks, so the theme's own bg1 entry is used.
  EXPECT_EQ(resolve_scheme_color(bg1_only, {{"bg1", "lt1"}}, "bg1"), (model::Rgb{9, 9, 9}));
  const ThemeColorMap lt1{{"lt1", {7, 7, 7}}, {"dk1", {1, 1, 1}}};
  // Two steps are needed: the map turns tx1 into bg1, and bg1 then stands for lt1. The dk1 entry
  // is there to show that the default for tx1 is not taken when the map names another slot.
  EXPECT_EQ(resolve_scheme_color(lt1, {{"tx1", "bg1"}}, "tx1"), (model::Rgb{7, 7, 7}));
  EXPECT_EQ(resolve_scheme_color({}, {{"tx1", "dk1"}}, "tx1"), std::nullopt);
  EXPECT_EQ(resolve_scheme_color(lt1, {}, "accent1"), std::nullopt);
  FirstTag scheme(R"(<a:schemeClr val="tx1"/>)");
  EXPECT_EQ(color_from_element(scheme.tag(), dk1_only, {}), (model::Rgb{1, 2, 3}));
  // This variant takes no theme, so a scheme name has nothing to resolve against; the sysClr below
  // works because it carries its own colour in lastClr.
  EXPECT_EQ(simple_color_from_element(scheme.tag()), std::nullopt);
  FirstTag sys(R"(<a:sysClr val="windowText" lastClr="102030"/>)");
  EXPECT_EQ(simple_color_from_element(sys.tag()), (model::Rgb{16, 32, 48}));
}

TEST(DrawingColorTheme, AccentsAllOrNone) {
  ThemeColorMap theme;
  for (unsigned i = 1; i <= 5; ++i) theme["accent" + std::to_string(i)] = model::Rgb{static_cast<std::uint8_t>(i), 0, 0};
  // Five of six accents count as none, so a caller never gets a palette with a gap; with all six,
  // the list runs in order and index 5 is accent6.
  EXPECT_TRUE(theme_accent_colors(theme).empty());
  theme["accent6"] = {6, 0, 0};
  const auto accents = theme_accent_colors(theme);
  ASSERT_EQ(accents.size(), 6u);
  EXPECT_EQ(accents[5], (model::Rgb{6, 0, 0}));
}

TEST(DrawingColorTheme, FontsFromEmptyLatinElementsOnly) {
  const char* xml = R"(<a:theme><a:fontScheme>
    <a:majorFont><a:latin typeface=""/><a:latin typeface="Late"/></a:majorFont>
    <a:minorFont><a:latin typeface="Written">x</a:latin><a:latin typeface="Calibri"/><a:latin typeface="Arial"/></a:minorFont>
  </a:fontScheme></a:theme>)";
  // A latin element with content is passed over, so "Written" is not taken. After that the first
  // usable typeface wins, and Arial does not replace Calibri.
  const ThemeFonts fonts = read_theme_fonts(xml);
  EXPECT_EQ(fonts.major, "Late");
  EXPECT_EQ(fonts.minor, "Calibri");
  const ThemeFonts empty_major = read_theme_fonts(
      R"(<t><a:majorFont><a:latin typeface=""/></a:majorFont><a:minorFont><a:latin typeface="Calibri"/></a:minorFont></t>)");
  EXPECT_EQ(empty_major.major, std::nullopt);
  EXPECT_EQ(empty_major.minor, "Calibri");
}

}  // namespace
}  // namespace color_test
}  // namespace kestrevane::parser::drawingml
