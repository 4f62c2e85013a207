/*
 * Covers how a family name and a bold flag lead to a face, and how text is then measured with it.
 * context_with builds a conversion context from fonts in memory, and a FontSubstScope makes that
 * context the one text_advances_for_family consults. Answers found in the conversion's own fonts
 * stay out of the shared cache of resolved faces; other answers, absent ones included, are kept
 * there under lower-case family, bold flag and candidate list. That cache outlives a single call,
 * so the tests that inspect it use invented family names.
 */
#include "kestrevane/fonts/face_resolution.h"

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "font_files.h"
#include "kestrevane/fonts/builtin_faces.h"
#include "kestrevane/fonts/family_names.h"
#include "kestrevane/fonts/font_cache.h"

namespace kestrevane::fonts {
namespace {

using testing::asset_font;

// Book and fonts are filled in the same order, so a position in the book leads to the font at that
// position. The family set holds normalized keys, not names as written.
FontSubstContext context_with(std::span<const render::Font> faces) {
  FontSubstContext context;
  for (const render::Font& face : faces) {
    context.book.push(face.info());
    context.fonts.push_back(face);
    context.available_families.insert(family_key(face.info().family()));
  }
  return context;
}

TEST(FamilyVariant, WeightAndStretchFromTheName) {
  struct Case {
    std::string family;
    bool bold;
    std::uint16_t weight;
    std::uint16_t stretch;
  };
  // The weight comes from the name, and bold raises it to at least 700: "Segoe UI Light" goes from
  // 300 to 700, while "Arial Black" stays at 900 either way. Stretch is in thousandths, so
  // Narrow's 750 is three quarters of normal width.
  const Case cases[] = {
      {"Arial Black", true, 900, 1000}, {"Arial Black", false, 900, 1000}, {"Segoe UI Light", true, 700, 1000},
      {"Segoe UI Light", false, 300, 1000}, {"Arial", true, 700, 1000}, {"Arial", false, 400, 1000},
      {"Arial Narrow", false, 400, 750},
  };
  for (const Case& c : cases) {
    const auto variant = family_variant(c.family, c.bold, 700);
    EXPECT_EQ(variant.weight, c.weight) << c.family << c.bold;
    EXPECT_EQ(variant.stretch, c.stretch) << c.family;
    EXPECT_EQ(variant.style, render::FontStyle::Normal);
  }
}

TEST(CharAdvances, AgreeWithTheEngine) {
  const auto faces = builtin_noto_serif_faces();
  ASSERT_TRUE(faces.ok());
  for (const render::Font& face : *faces) {
    std::string text;
    std::vector<double> engine;
    // The mix includes a ligature that is one code point and a letter beyond U+FFFF that takes
    // four bytes in UTF-8, so an advance counted per byte would show up as a wrong size.
    for (const char32_t c : std::u32string(U"H\u00e9, w\u00f6rld! \u20b9 \u2014 \ufb01 \U0001D400")) {
      const auto glyph = face.glyph_index(c);
      // A character the face lacks is left out of both lists. Left in the text, it would make
      // char_advances_em refuse the whole string.
      if (!glyph) continue;
      qv::base::append_utf8(text, c);
      engine.push_back(*face.glyph_advance_em(*glyph));
    }
    // Guards against a hollow pass, in case skipping left next to nothing to compare.
    ASSERT_GT(engine.size(), 10u);
    const auto ours = char_advances_em(face, text);
    ASSERT_TRUE(ours);
    ASSERT_EQ(ours->size(), engine.size());
    for (std::size_t i = 0; i < engine.size(); ++i) EXPECT_DOUBLE_EQ((*ours)[i], engine[i]) << i;
  }
}

TEST(CharAdvances, WholeTextOrNothing) {
  const auto faces = builtin_selawik_faces();
  ASSERT_TRUE(faces.ok());
  const render::Font& face = (*faces)[0];
  // Empty text succeeds with an empty list, which callers can tell apart from the missing result
  // for text the face cannot fully cover. One missing character costs the whole answer, even
  // though "a" and "b" have glyphs.
  EXPECT_EQ(char_advances_em(face, ""), std::vector<double>{});
  EXPECT_EQ(char_advances_em(face, "ab")->size(), 2u);
  EXPECT_FALSE(char_advances_em(face, "a\u4E2Db").has_value());  // Selawik has no ideographs
}

TEST(SelectFace, InTheConversionsOwnFonts) {
  const auto faces = builtin_noto_serif_faces();
  ASSERT_TRUE(faces.ok());
  const FontSubstContext context = context_with(*faces);
  const auto bold = select_face(context, " noto serif ", {700, 1000, render::FontStyle::Normal});
  ASSERT_TRUE(bold);
  EXPECT_EQ(bold->info().variant().weight, 700);
  EXPECT_EQ(select_face(context, "Noto Serif", {400, 1000, render::FontStyle::Normal})->info().variant().weight,
            400);
  EXPECT_FALSE(select_face(context, "Kelp", {400, 1000, render::FontStyle::Normal}));
}

TEST(SelectFace, NamedMemberOfALargerFamily) {
  // Three weight-600 faces the book files under "Kelp"; only one names itself
  // "Kelp Semibold".
  std::vector<render::Font> fonts;
  const auto regular = asset_font("Selawik-Regular.ttf");
  for (const auto& [names, weight] : std::vector<std::pair<std::vector<std::string>, std::uint16_t>>{
           {{"Kelp Demibold"}, 600}, {{"Kelp"}, 600}, {{"Kelp Semibold"}, 600}, {{"Kelp"}, 400}}) {
    auto parsed = render::parse_font_faces(testing::renamed_font(regular, names, weight));
    ASSERT_EQ(parsed.size(), 1u);
    // Confirms the premise: the engine drops "Demibold" and "Semibold", so by family and weight
    // alone the three 600 faces look the same.
    ASSERT_EQ(parsed[0].info().family(), "Kelp");
    fonts.push_back(parsed[0]);
  }
  const FontSubstContext context = context_with(fonts);
  const auto face = select_face(context, "Kelp Semibold", {600, 1000, render::FontStyle::Normal});
  ASSERT_TRUE(face);
  // Weight cannot identify the chosen face, as three share it, so its data pointer is compared
  // with that of the third font, the one named "Kelp Semibold".
  EXPECT_EQ(face->data().data(), fonts[2].data().data());
}

TEST(TextAdvancesForFamily, InsideAConversionItsOwnFontsServe) {
  const auto faces = builtin_selawik_faces();
  ASSERT_TRUE(faces.ok());
  const FontSubstContext context = context_with(*faces);
  // Takes a pointer to the context, so the context has to live longer. Declared later, the scope
  // is destroyed first.
  const FontSubstScope scope(&context);
  const auto advances = text_advances_for_family("Selawik", true, "Hi");
  ASSERT_TRUE(advances);
  EXPECT_EQ(*advances, *char_advances_em((*faces)[1], "Hi"));
  EXPECT_FALSE(lookup_resolved_face({"selawik", true, {"selawik"}}).has_value());  // cache untouched
}

TEST(TextAdvancesForFamily, KeptCharactersMeasureAsTheFaceDoes) {
  const auto faces = builtin_selawik_faces();
  ASSERT_TRUE(faces.ok());
  const FontSubstContext context = context_with(*faces);
  const FontSubstScope scope(&context);
  const FaceMemoScope memo;
  struct Case {
    bool bold;
    std::string text;
  };
  // More texts than the last few measures kept, both weights in turn, a character the
  // face lacks among ones it has, and then those same ones alone.
  const Case cases[] = {
      {false, "Hi"},         {true, "Hi"},   {false, "1,234.50"},   {true, "caf\u00e9"}, {false, "a\u4E2Db"},
      {false, "ab"},         {true, "ab"},   {false, "(1,234.50)"}, {true, "Hi"},        {false, "a\u4E2Db"},
      {false, "caf\u00e9"}, {false, "Hi"},   {false, "a\tb"},       {true, "1,234.50"},  {false, "(ab)"},
      {true, "caf\u00e9"},  {false, "ab"},   {false, "a\tb"},
  };
  for (const Case& c : cases) {
    // Measured directly on the face, without any lookup by family, so kept answers cannot affect
    // it. For the text with the ideograph it is empty, and the later "ab" must still succeed after
    // that refusal.
    const auto expected = char_advances_em((*faces)[c.bold ? 1 : 0], c.text);
    EXPECT_EQ(text_advances_for_family("Selawik", c.bold, c.text), expected) << c.text << " bold " << c.bold;
  }
}

TEST(TextAdvancesForFamily, MissingFamilyIsRememberedAsAbsent) {
  EXPECT_FALSE(text_advances_for_family("Qvx Nowhere Face", false, "text").has_value());
  // The result is nested: the outer optional says whether this question has been answered before,
  // the inner one whether a face was found. Here the first is set and the second empty. The key is
  // in lower case, which is why the upper-case spelling below asks the same question.
  const auto cached = lookup_resolved_face({"qvx nowhere face", false, {"qvx nowhere face"}});
  ASSERT_TRUE(cached.has_value());
  EXPECT_FALSE(cached->has_value());
  EXPECT_FALSE(text_advances_for_family("QVX NOWHERE FACE", false, "text").has_value());
}

TEST(TextAdvancesForFamily, AnswersAreNotSharedAcrossDifferentCandidates) {
  // Outside a conversion "Aptos" is tried itself; in a conversion without an Aptos font
  // it is not. The two ask different questions, so they are two cache entries.
  EXPECT_FALSE(text_advances_for_family("Qvx Aptos Probe", false, "a").has_value());
  FontSubstContext context;
  // The default family becomes a second candidate inside the scope, so the key there lists two
  // names where the earlier call had one. The context has no fonts of its own to serve the
  // request, so this answer goes into the shared cache too.
  context.default_family = "Qvx Default Probe";
  {
    const FontSubstScope scope(&context);
    EXPECT_FALSE(text_advances_for_family("Qvx Aptos Probe", false, "a").has_value());
  }
  EXPECT_TRUE(lookup_resolved_face({"qvx aptos probe", false, {"qvx aptos probe"}}).has_value());
  EXPECT_TRUE(
      lookup_resolved_face({"qvx aptos probe", false, {"qvx aptos probe", "qvx default probe"}}).has_value());
}

}  // namespace
}  // namespace kestrevane::fonts
