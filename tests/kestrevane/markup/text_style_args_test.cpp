/*
 * Checks how a text style becomes the argument list of Typst's text function, largely by comparing
 * whole strings, so that an argument too many fails as surely as a missing one. The tests build a
 * style, send it with a sample text through the writer and compare what comes back; one list is
 * also compiled by the engine to show that it is valid markup. Results depend on scopes too: the
 * font substitution context, right-to-left mode, glyph pacing and kept arguments. A scope holds
 * until its block ends, so the order in which a test opens scopes and makes calls decides what it
 * checks.
 */
#include "kestrevane/markup/text_style_args.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "kestrevane/fonts/builtin_faces.h"
#include "kestrevane/fonts/face_resolution.h"
#include "kestrevane/fonts/family_names.h"
#include "kestrevane/markup/text_state.h"
#include "typeset.h"

namespace kestrevane::markup {
namespace {

using model::TextStyle;
using model::TriState;

// Starts with an empty string and `first` set, so the result has no leading separator. Passing
// nullopt means that there is no sample at all; the second text is then empty.
std::string args(const TextStyle& style, std::optional<std::string_view> sample = "Sample") {
  std::string out;
  bool first = true;
  write_text_style_args(out, first, style, StyleTexts{sample, sample.value_or("")});
  return out;
}

TextStyle sized(double size) {
  TextStyle style;
  style.size = size;
  return style;
}

// Substitution that finds Selawik, and only Selawik, among the given faces.
fonts::FontSubstContext selawik_context(std::span<const render::Font> faces) {
  // The book and the font list are filled in step, so both hold the faces in the same order. The
  // family name is given in lower case, as are the keys of family_weights further down.
  fonts::FontSubstContext context;
  for (const render::Font& face : faces) {
    context.book.push(face.info());
    context.fonts.push_back(face);
  }
  context.available_families = {"selawik"};
  return context;
}

// Each row sets only the fields it is about, and the exact match also shows that unset fields
// write nothing.
TEST(TextStyleArgs, Cases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    TextStyle style;
    std::string expected;
  };
  // Opacity becomes an alpha of 0 to 255: 0.5 × 255 = 127.5 is written as 128, and 7 is held at
  // 255. A raise is a negative baseline: 12pt × 0.33 gives -3.96pt, and without a usable size it
  // stays relative, as -0.33em. Values that are not finite drop their argument. In the row with
  // 1e308 the size is still finite and is written at the largest 64-bit integer, while its product
  // with 1e10 overflows, so the baseline is left out.
  const Case cases[] = {
      {"size and bold", {.size = 11, .bold = TriState::On}, "size: 11pt, weight: \"bold\""},
      {"italic", {.italic = TriState::On}, "style: \"italic\""},
      {"colour with opacity", {.color = model::Rgb{255, 0, 0}, .color_opacity = 0.5}, "fill: rgb(255, 0, 0, 128)"},
      {"colour", {.color = model::Rgb{31, 78, 121}}, "fill: rgb(31, 78, 121)"},
      {"opacity above one", {.color = model::Rgb{1, 2, 3}, .color_opacity = 7}, "fill: rgb(1, 2, 3, 255)"},
      {"letter spacing", {.letter_spacing = 0.5}, "tracking: 0.5pt, ligatures: false, kerning: false"},
      {"zero letter spacing", {.letter_spacing = 0.0}, "tracking: 0pt"},
      {"zero spacing with ligatures",
       {.letter_spacing = 0.0, .ligatures = model::LigatureSet{.standard = true, .historical = true}},
       "tracking: 0pt, ligatures: true, historical-ligatures: true"},
      {"spacing hides ligatures", {.letter_spacing = 1.0, .ligatures = model::LigatureSet{.standard = true}},
       "tracking: 1pt, ligatures: false, kerning: false"},
      {"ligatures", {.ligatures = model::LigatureSet{.contextual = true, .discretionary = true}},
       "ligatures: false, discretionary-ligatures: true"},
      {"raised with a size", {.size = 12, .baseline_shift = 0.33}, "size: 12pt, baseline: -3.96pt"},
      {"raised without a size", {.baseline_shift = 0.33}, "baseline: -0.33em"},
      {"kerning from 14pt, size unset", {.font_family = "Selawik", .kerning = model::kerning::From{14}},
       "font: \"Selawik\", kerning: false"},
      {"kerning from 14pt at 16pt", {.font_family = "Selawik", .size = 16, .kerning = model::kerning::From{14}},
       "font: \"Selawik\", size: 16pt, kerning: true"},
      {"kerning off", {.font_family = "Selawik", .kerning = model::kerning::Off{}},
       "font: \"Selawik\", kerning: false"},
      {"a size that is not a number", {.size = nan, .bold = TriState::On}, "weight: \"bold\""},
      {"an endless size with a shift", {.size = inf, .baseline_shift = 0.5}, "baseline: -0.5em"},
      {"a shift too large to write", {.size = 1e308, .baseline_shift = 1e10}, "size: 9223372036854775807pt"},
      {"endless spacing", {.letter_spacing = inf}, ""},
      {"opacity that is not a number", {.color = model::Rgb{9, 9, 9}, .color_opacity = nan}, "fill: rgb(9, 9, 9)"},
  };
  for (const Case& c : cases) EXPECT_EQ(args(c.style), c.expected) << c.what;
}

// Letter spacing stays unset here, because any spacing but zero would turn ligatures and kerning
// off. The stretch of 75% comes from the word Narrow in the family name, as the style has no field
// for it. The shift of -0.25 lowers the text: 10.5 × 0.25 = 2.625pt, written as positive. Alpha is
// 0.25 × 255 = 63.75, rounded to 64, and kerning is on since 10.5 is at least 8.
TEST(TextStyleArgs, EveryArgumentInOrder) {
  const TextStyle style{
      .font_family = "Arial Narrow",
      .size = 10.5,
      .bold = TriState::On,
      .italic = TriState::On,
      .color = model::Rgb{0, 128, 255},
      .color_opacity = 0.25,
      .baseline_shift = -0.25,
      .kerning = model::kerning::From{8},
      .ligatures = model::LigatureSet{.standard = true},
  };
  const std::string expected =
      "font: (\"Arial Narrow\", \"Nimbus Sans Narrow\", \"Nimbus Sans\", \"Arial\", \"Liberation Sans\", "
      "\"Calibri\", \"Arimo\", \"DejaVu Sans\", \"Helvetica\"), size: 10.5pt, weight: \"bold\", stretch: 75%, style: \"italic\", "
      "fill: rgb(0, 128, 255, 64), ligatures: true, baseline: 2.625pt, kerning: true";
  EXPECT_EQ(args(style), expected);

  // The engine takes the arguments as written.
  const auto typeset = testing::typeset_text("#text(" + expected + ")[Hello]");
  // Stops the test on an error, since the next line dereferences the result.
  ASSERT_TRUE(typeset.ok()) << typeset.error();
  EXPECT_EQ(*typeset, "Hello");
}

// The arguments with the tracking taken apart are the full arguments less that one:
// a sheet binds the rest once, and the run adds its tracking back.
TEST(TextStyleArgs, TrackingTakenApartLeavesTheOthersAsWritten) {
  struct Case {
    const char* what;
    TextStyle style;
    std::string rest;
    std::string tracking;
  };
  const Case cases[] = {
      {"no tracking", {.size = 11, .bold = TriState::On}, "size: 11pt, weight: \"bold\"", ""},
      {"letter spacing", {.size = 11, .color = model::Rgb{1, 2, 3}, .letter_spacing = 0.5},
       "size: 11pt, fill: rgb(1, 2, 3), ligatures: false, kerning: false", "tracking: 0.5pt"},
      {"zero spacing keeps the run's ligatures",
       {.letter_spacing = 0.0, .ligatures = model::LigatureSet{.standard = true, .historical = true}},
       "ligatures: true, historical-ligatures: true", "tracking: 0pt"},
      {"spacing with a shift", {.size = 12, .baseline_shift = 0.33, .letter_spacing = 1.0},
       "size: 12pt, ligatures: false, baseline: -3.96pt, kerning: false", "tracking: 1pt"},
      {"spacing alone", {.letter_spacing = 2.0}, "ligatures: false, kerning: false", "tracking: 2pt"},
  };
  for (const Case& c : cases) {
    // Starts with text in it to show that the function replaces the string rather than adding to
    // it, even when there is no tracking and the result must be empty.
    std::string tracking = "left over";
    const std::string rest =
        text_style_args_but_tracking(c.style, StyleTexts{"Sample", "Sample"}, tracking);
    EXPECT_EQ(rest, c.rest) << c.what;
    EXPECT_EQ(tracking, c.tracking) << c.what;
    // Every argument of the full list is in one of the two, once.
    std::string full = args(c.style);
    // Searching for an empty string finds it at 0, so the condition below tests for empty tracking
    // before anything is erased.
    const std::size_t at = full.find(c.tracking);
    if (!c.tracking.empty() && at != std::string::npos) {
      // Takes the two characters of the ", " that follows the tracking as well, if something does
      // follow. From "size: 12pt, tracking: 1pt, ligatures: false" this leaves "size: 12pt,
      // ligatures: false".
      full.erase(at, c.tracking.size() + (at + c.tracking.size() < full.size() ? 2 : 0));
      // If the tracking was the last argument, the separator before it is still there and has to
      // go.
      if (full.ends_with(", ")) full.resize(full.size() - 2);
    }
    EXPECT_EQ(full, rest) << c.what;
  }
}

// The weight comes from the family name and the bold switch together, and the heavier wins: bold
// beats Semibold, but Black and ExtraBold stay as they are when bold is on. Arial names no weight,
// and with bold off there is nothing to write.
TEST(TextStyleArgs, WeightNamesFromFamilyNames) {
  const auto weight = [](const char* family, TriState bold) {
    return typst_weight_name(TextStyle{.font_family = family, .bold = bold});
  };
  EXPECT_EQ(weight("Segoe UI Semibold", TriState::NotSet), "semibold");
  EXPECT_EQ(weight("Segoe UI Semibold", TriState::On), "bold");
  EXPECT_EQ(weight("Arial Black", TriState::On), "black");
  EXPECT_EQ(weight("Kelp ExtraBold", TriState::On), "extrabold");
  EXPECT_EQ(weight("Segoe UI Light", TriState::Off), "light");
  EXPECT_EQ(weight("Arial", TriState::Off), std::nullopt);

  // In a conversion that cannot serve the family, its name gives no weight.
  fonts::FontSubstContext context;
  // The scope is given the address of the context, and the weight added to the context further
  // down changes later results without a new scope. The context must therefore outlive the scope.
  const fonts::FontSubstScope scope(&context);
  EXPECT_EQ(weight("Segoe UI Semibold", TriState::NotSet), std::nullopt);
  EXPECT_EQ(weight("Segoe UI Semibold", TriState::On), "bold");
  // The key is the family without its weight word, in lower case. Only 600 is listed, so Semibold
  // is now served, while Light still gives no weight at the end of the test.
  context.family_weights["segoe ui"] = {600};
  EXPECT_EQ(weight("Segoe UI Semibold", TriState::NotSet), "semibold");
  // A heavy face keeps its weight, so that the substitute shows its heaviest face.
  EXPECT_EQ(weight("Arial Black", TriState::NotSet), "black");
  EXPECT_EQ(weight("Franklin Gothic Heavy", TriState::NotSet), "black");
  EXPECT_EQ(weight("Kelp ExtraBold", TriState::Off), "extrabold");
  EXPECT_EQ(weight("Segoe UI Light", TriState::Off), std::nullopt);
}

// Kerning that is off is still written as true when there is no sample or the text runs right to
// left. The call without a sample has to come before the scope, which stays in force to the end of
// the test. An empty ligature set also gives ligatures: true in that mode.
TEST(TextStyleArgs, KerningInRightToLeftAndWithoutSample) {
  const TextStyle off{.font_family = "Selawik", .kerning = model::kerning::Off{}};
  EXPECT_EQ(args(off, std::nullopt), "font: \"Selawik\", kerning: true");
  const RtlModeScope rtl(true);
  EXPECT_EQ(args(off), "font: \"Selawik\", kerning: true");
  EXPECT_EQ(args(TextStyle{.ligatures = model::LigatureSet{}}), "ligatures: true");
}

TEST(TextStyleArgs, GlyphPacingSpreadsTheRoundingAsTracking) {
  const auto faces = fonts::builtin_selawik_faces();
  ASSERT_TRUE(faces.ok());
  // The context is declared before the scope that points to it, so it is destroyed after it.
  const fonts::FontSubstContext context = selawik_context(*faces);
  const fonts::FontSubstScope fonts_scope(&context);
  const GlyphPacingScope pacing(1.0);

  const TextStyle style{.font_family = "Selawik", .size = 11};
  const auto advances = fonts::char_advances_em((*faces)[0], "Wide");
  // The loop below reads the first three advances by index, so the test stops here unless there
  // are exactly four.
  ASSERT_TRUE(advances && advances->size() == 4);
  // Each advance but the last in whole dots of 600 to the inch, at any pacing step, of the
  // size the text prints at: 11 pt in whole dots, 11.04.
  const double dot = 72.0 / 600.0;
  // One dot is 72 / 600 = 0.12pt. The size of 11pt is 91.67 dots, rounded to 92, which is 11.04pt.
  // The loop adds up three advances, once exact and once each rounded to whole dots; the
  // difference divided by the three gaps is the tracking that makes the text as wide as the
  // rounded advances would.
  double exact = 0, paced = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    exact += (*advances)[i] * 11.04;
    paced += std::round((*advances)[i] * 11.04 / dot) * dot;
  }
  EXPECT_NE(args(style, "Wide").find("size: 11.04pt"), std::string::npos) << args(style, "Wide");
  const auto tracking = text_style_tracking(style, StyleTexts{"Wide", "Wide"});
  ASSERT_TRUE(tracking);
  EXPECT_DOUBLE_EQ(*tracking, (paced - exact) / 3);
  EXPECT_FALSE(text_style_tracking(style, StyleTexts{std::nullopt, "Wide"}));  // no sample, no pacing
  EXPECT_FALSE(text_style_tracking(style, StyleTexts{"W", "W"}));               // one glyph
}

// Kept arguments are those worked out afresh, whatever came before: the same style over
// texts whose tracking is none, zero or some, whose script asks for other families, in
// right-to-left text and without a sample.
TEST(TextStyleArgs, KeptArgumentsAreTheOnesWorkedOut) {
  const auto faces = fonts::builtin_selawik_faces();
  ASSERT_TRUE(faces.ok());
  const fonts::FontSubstContext context = selawik_context(*faces);
  const fonts::FontSubstScope fonts_scope(&context);
  const GlyphPacingScope pacing(1.0);

  struct Case {
    TextStyle style;
    std::optional<std::string_view> text;
    bool rtl = false;
  };
  const TextStyle plain{.font_family = "Selawik", .size = 11};
  const TextStyle bold{.font_family = "Selawik", .size = 11, .bold = TriState::On, .color = model::Rgb{9, 8, 7}};
  const TextStyle spaced{.font_family = "Selawik", .size = 11, .letter_spacing = 0.5};
  // Neighbouring rows share a style but differ in text, direction or sample, so arguments kept for
  // one row would be wrong for the next. The last two rows return to earlier inputs after other
  // styles have come between.
  const Case cases[] = {
      {plain, "Wide"},      {plain, "W"},        {plain, "Items"},   {plain, "\u4E2D\u6587"},
      {plain, "Wide", true}, {plain, std::nullopt}, {bold, "Wide"},    {bold, "W"},
      {spaced, "Wide"},     {spaced, "W"},       {plain, "Wide"},    {plain, "\u4E2D\u6587"},
  };
  const auto worked_out = [](const Case& c) {
    // Building the scope inside the optional keeps right-to-left mode on until the lambda returns,
    // and only for the rows that ask for it.
    const std::optional<RtlModeScope> rtl = c.rtl ? std::optional<RtlModeScope>(std::in_place, true) : std::nullopt;
    std::string tracking;
    std::string rest = text_style_args_but_tracking(c.style, StyleTexts{c.text, c.text.value_or("")}, tracking);
    return rest + " | " + tracking;
  };
  // These must be worked out before the memo scope opens, or the expected values could themselves
  // be kept ones.
  std::vector<std::string> fresh;
  for (const Case& c : cases) fresh.push_back(worked_out(c));
  // The fixture tells the cases apart: another script, another tracking.
  EXPECT_NE(fresh[0], fresh[3]);
  // A single glyph has no gap to pace, so "W" gets no tracking where "Wide" does.
  EXPECT_NE(fresh[0], fresh[1]);
  const TextArgsMemoScope kept;
  // The second round meets each input again after the whole table has gone by, so a kept result
  // that another row disturbed would show.
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(worked_out(cases[i]), fresh[i]) << "case " << i;
  }
}

// Names that differ only in case are one family and are written once. With a different East Asian
// family and Chinese text, the list runs from the Latin family to the East Asian one and then to
// Chinese fallbacks.
TEST(TextStyleArgs, EastAsianFamilyEqualButForCaseUsesOneChain) {
  const TextStyle same{.font_family = "Kelp", .east_asian_family = "KELP"};
  EXPECT_EQ(args(same), "font: \"Kelp\"");
  const TextStyle other{.font_family = "Kelp", .east_asian_family = "Sprat"};
  EXPECT_EQ(args(other, "漢字"), "font: (\"Kelp\", \"Sprat\", \"Microsoft YaHei\", \"PingFang SC\", "
                                 "\"Noto Sans CJK SC\", \"SimSun\")");
}

// Each quote and each backslash in the name gets a backslash before it, so the name cannot end the
// Typst string early.
TEST(TextStyleArgs, FontNamesAreEscaped) {
  EXPECT_EQ(args(TextStyle{.font_family = "Odd \"Quoted\" \\ Face"}), "font: \"Odd \\\"Quoted\\\" \\\\ Face\"");
}

// A field counts by being set, not by its value, so a baseline shift of 0 counts. Opacity without
// a colour, an East Asian family alone and bold switched off do not.
TEST(TextStyleSettings, WhatCounts) {
  EXPECT_FALSE(text_style_has_text_settings(TextStyle{}));
  EXPECT_FALSE(text_style_has_text_settings(TextStyle{.color_opacity = 0.5}));
  EXPECT_FALSE(text_style_has_text_settings(TextStyle{.east_asian_family = "MS Mincho"}));
  EXPECT_FALSE(text_style_has_text_settings(TextStyle{.bold = TriState::Off}));
  EXPECT_TRUE(text_style_has_text_settings(TextStyle{.baseline_shift = 0}));
  EXPECT_TRUE(text_style_has_text_settings(sized(8)));
}

}  // namespace
}  // namespace kestrevane::markup
