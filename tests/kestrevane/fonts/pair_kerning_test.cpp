#include "kestrevane/fonts/pair_kerning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "../markup/typeset.h"
#include "font_files.h"

namespace kestrevane::fonts {
namespace {

// What the engine's shaper adds to a glyph run's advances, in font units: the markup
// sets the text at one point per unit and prints, for each text, its width less the
// widths of its letters set alone.
std::vector<double> shaper_kerning(const std::string& family, double units_per_em,
                                   const std::vector<std::string>& texts) {
  std::string markup = "#set page(width: auto, height: auto)\n#set text(font: \"" + family + "\", size: " +
                       std::to_string(units_per_em) + "pt, ligatures: false)\n#context text(size: 10pt)[";
  for (const std::string& text : texts) {
    markup += "#str(calc.round((measure(text(\"" + text + "\")).width";
    for (const char c : text) markup += " - measure(text(\"" + std::string(1, c) + "\")).width";
    markup += ") / 1pt * 100) / 100)|";
  }
  markup += "]";
  const auto typeset = markup::testing::typeset_text(markup);
  EXPECT_TRUE(typeset.ok()) << (typeset.ok() ? "" : typeset.error());
  std::vector<double> out;
  if (!typeset.ok()) return out;
  std::istringstream values(*typeset);
  for (std::string value; std::getline(values, value, '|');) {
    // The engine writes its minus sign as U+2212.
    if (value.rfind("\xE2\x88\x92", 0) == 0) value = "-" + value.substr(3);
    out.push_back(std::stod(value));
  }
  return out;
}

TEST(PairKerning, GposPairsAsTheShaperAppliesThem) {
  // Noto Serif kerns through glyph-pair and class-pair subtables of one lookup.
  const render::Font face = testing::load_face(testing::asset_font("NotoSerif-Regular.ttf"));
  ASSERT_FALSE(face.has_horizontal_kern_table());
  const PairKerning kerning = PairKerning::open(face.data(), face.face_index(), false);
  const std::vector<std::string> texts = {"AV", "To", "Ta", "Yo", "WA", "LT", "r,", "y.", "AVA", "VAT", "P.", "ab", "F,"};
  const std::vector<double> expected = shaper_kerning("Noto Serif", face.units_per_em(), texts);
  ASSERT_EQ(expected.size(), texts.size());
  bool any = false;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::vector<std::uint16_t> glyphs;
    for (const char c : texts[i]) glyphs.push_back(face.glyph_index(static_cast<unsigned char>(c)).value());
    EXPECT_NEAR(static_cast<double>(kerning.run_adjustment(glyphs)), expected[i], 0.02) << texts[i];
    any = any || expected[i] != 0.0;
  }
  EXPECT_TRUE(any);
}

TEST(PairKerning, FacesWithoutKerningOrWithBrokenTablesAdjustNothing) {
  const testing::FileBytes noto = testing::asset_font("NotoSerif-Regular.ttf");
  const render::Font face = testing::load_face(noto);
  const std::uint16_t glyphs[] = {face.glyph_index('A').value(), face.glyph_index('V').value()};
  // Asked for a legacy table the face does not have.
  EXPECT_EQ(PairKerning::open(face.data(), face.face_index(), true).run_adjustment(glyphs), 0);
  // A GPOS table cut short reads as none, never past its end.
  testing::FileBytes cut = noto;
  testing::set_table_length(cut, "GPOS", 12);
  const render::Font cut_face = testing::load_face(cut);
  EXPECT_EQ(PairKerning::open(cut_face.data(), cut_face.face_index(), false).run_adjustment(glyphs), 0);
  EXPECT_EQ(PairKerning::open({}, 0, false).run_adjustment(glyphs), 0);
  EXPECT_EQ(PairKerning::open(face.data(), face.face_index(), false).run_adjustment({}), 0);
}

}  // namespace
}  // namespace kestrevane::fonts
