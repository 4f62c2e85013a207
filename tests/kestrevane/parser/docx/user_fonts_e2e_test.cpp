// Fonts the user installs, replaces or removes between two conversions: each conversion
// prints with the fonts there are at its start, whatever the caches kept on disk say.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "../../fonts/font_files.h"
#include "../../render/test_support.h"
#include "docx_fixture.h"

namespace kestrevane::parser::docx {
namespace user_fonts_e2e_test {
namespace {

namespace fs = std::filesystem;
namespace ft = kestrevane::fonts::testing;
namespace rt = kestrevane::render::testing;

class UserFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rt::tool_available("pdffonts")) GTEST_SKIP() << "poppler-utils missing";
    fs::create_directories(fonts_);
    const std::string run = "<w:r><w:rPr><w:rFonts w:ascii=\"Kest Swap\" w:hAnsi=\"Kest Swap\"/></w:rPr>"
                            "<w:t>Swapped</w:t></w:r>";
    rt::write_bytes(dir_.path() / "x.docx",
                    testing::zip_parts(testing::word_package("<w:p>" + run + "</w:p>" + testing::kLetterSection)));
  }

  // The fonts the PDF prints with, and how wide the word is: the renamed faces keep no
  // name of print of their own, their widths tell them apart.
  struct Printed {
    std::string fonts;
    double width = 0;
    bool operator==(const Printed&) const = default;
  };
  Printed convert() {
    const fs::path pdf = dir_.path() / "x.pdf";
    fs::remove(pdf);
    const auto result = rt::run_command("XDG_DATA_HOME='" + (dir_.path() / "data").string() + "' XDG_CACHE_HOME='" +
                                        cache_.string() + "' " + QV_BIN + "/qv convert '" +
                                        (dir_.path() / "x.docx").string() + "' pdf 2>&1");
    EXPECT_EQ(result.exit_code, 0) << result.out;
    Printed printed{rt::run_command("pdffonts '" + pdf.string() + "' 2>&1").out, 0};
    if (const auto words = rt::pdf_words(rt::read_bytes(pdf)); words && words->size() == 1) {
      printed.width = words->front().x_max - words->front().x_min;
    }
    return printed;
  }

  static ft::FileBytes swap_face(const char* asset) { return ft::renamed_font(ft::asset_font(asset), {"Kest Swap"}); }

  rt::TempDir dir_;
  const fs::path fonts_ = dir_.path() / "data" / "fonts";
  const fs::path cache_ = dir_.path() / "cache";
  const fs::path kept_ = cache_ / "app.quintavellora.desktop";
};

// The renamed faces have no name of print.
bool prints_with_renamed(const std::string& fonts) { return fonts.find("+unknown") != std::string::npos; }

TEST_F(UserFonts, AddedReplacedAndRemovedFacesAreSeenByTheNextConversion) {
  const Printed before = convert();
  ASSERT_FALSE(prints_with_renamed(before.fonts)) << before.fonts;
  ASSERT_GT(before.width, 0);
  // The kept collection is taken from here on while nothing changes.
  EXPECT_TRUE(fs::exists(kept_ / "font-collection.bin"));
  EXPECT_EQ(convert(), before);

  const fs::path face = fonts_ / "kest-swap.ttf";
  ft::write_file(face, swap_face("NotoSerif-Regular.ttf"));
  const Printed added = convert();
  EXPECT_TRUE(prints_with_renamed(added.fonts)) << added.fonts;
  EXPECT_EQ(convert(), added);

  // Written over in place, as a copy onto the old file does, the folder itself unchanged:
  // first by a face of another family, then by another face of the document's.
  ft::write_file(face, ft::renamed_font(ft::asset_font("Selawik-Regular.ttf"), {"Kest Other"}));
  EXPECT_EQ(convert(), before);
  ft::write_file(face, swap_face("Selawik-Regular.ttf"));
  const Printed replaced = convert();
  EXPECT_TRUE(prints_with_renamed(replaced.fonts)) << replaced.fonts;
  EXPECT_GT(std::abs(replaced.width - added.width), 1.0) << replaced.width << " " << added.width;

  fs::remove(face);
  EXPECT_EQ(convert(), before);
}

TEST_F(UserFonts, DamagedCachesAreIgnoredAndWrittenAgain) {
  ft::write_file(fonts_ / "kest-swap.ttf", swap_face("NotoSerif-Regular.ttf"));
  const Printed intact = convert();
  ASSERT_TRUE(prints_with_renamed(intact.fonts)) << intact.fonts;
  const fs::path collection = kept_ / "font-collection.bin";
  const ft::FileBytes whole = ft::read_file(collection);
  ASSERT_GT(whole.size(), 64u);

  struct Damage {
    const char* name;
    ft::FileBytes bytes;
  };
  ft::FileBytes flipped = whole;
  flipped[flipped.size() / 2] ^= 0x5A;
  const Damage damages[] = {
      {"empty", {}},
      {"cut short", ft::FileBytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2))},
      {"a byte changed", flipped},
      {"noise", ft::FileBytes(4096, 0xA7)},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    ft::write_file(collection, damage.bytes);
    ft::write_file(kept_ / "font-faces.bin", damage.bytes);
    EXPECT_EQ(convert(), intact);
    EXPECT_EQ(ft::read_file(collection), whole);
  }
}

}  // namespace
}  // namespace user_fonts_e2e_test
}  // namespace kestrevane::parser::docx
