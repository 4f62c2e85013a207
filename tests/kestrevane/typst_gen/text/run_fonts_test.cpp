/*
 * Checks which family stands for a list of runs and whether it counts as an East Asian one, judged
 * by the script of the text first and by the family name otherwise.
 */
#include "kestrevane/typst_gen/text/run_fonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrevane::typst_gen {
namespace run_fonts_test {
namespace {

using Runs = std::vector<model::Run>;

model::Run run(std::string text, std::optional<std::string> family, std::optional<std::string> east_asian = {}) {
  model::Run r;
  r.text = std::move(text);
  r.style.font_family = std::move(family);
  r.style.east_asian_family = std::move(east_asian);
  return r;
}

TEST(RunFonts, PrimaryFamilyFollowsTheScript) {
  // The second run holds CJK text, so its East Asian family wins over the earlier Arial. Below,
  // Batang is set on Latin text and is ignored.
  const Runs korean{run("a", "Arial"), run("\xED\x95\x9C", "Arial", "Batang")};
  EXPECT_EQ(runs_primary_font_family(korean), "Batang");
  EXPECT_TRUE(runs_use_cjk_font(korean));
  const Runs latin{run("a", "Arial"), run("b", "Cambria", "Batang")};
  EXPECT_EQ(runs_primary_font_family(latin), "Arial");
  EXPECT_FALSE(runs_use_cjk_font(latin));
  EXPECT_EQ(runs_primary_font_family(Runs{run("\xED\x95\x9C", std::nullopt), run("b", "Gulim")}), "Gulim");
  EXPECT_FALSE(runs_primary_font_family(Runs{run("a", std::nullopt)}));

  model::Run note = run("", "Arial");
  // Text in a footnote does not count for the run that carries it.
  note.footnote = Runs{run("\xED\x95\x9C", "Arial", "Batang")};
  EXPECT_FALSE(runs_use_cjk_font(Runs{note}));
}

TEST(RunFonts, KnownEastAsianFamiliesWithoutCjkText) {
  EXPECT_TRUE(runs_use_cjk_font(Runs{run("a", "MS Mincho")}));
  // Names match without regard to case or outer spaces.
  EXPECT_TRUE(runs_use_cjk_font(Runs{run("a", " malgun gothic ")}));
  EXPECT_FALSE(runs_use_cjk_font(Runs{run("a", "Arial")}));
  EXPECT_FALSE(runs_use_cjk_font(Runs{run("a", std::nullopt)}));
}

}  // namespace
}  // namespace run_fonts_test
}  // namespace kestrevane::typst_gen
