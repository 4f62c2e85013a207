/*
 * Checks reading font faces from bytes, who keeps those bytes alive, and how a FontBook picks a
 * face by family, style or sample text. The bundled fonts supply the real data, and bundled_book()
 * lists them in a book whose indices match bundled_fonts(). The three ways of reading a face
 * differ in ownership: parsing takes plain bytes, adopting takes over a vector, and lending reads
 * memory that a shared keeper holds. The last test calls the C bridge with null handles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/render/typst_fonts.h"
#include "typst_bridge/typst_bridge.h"

namespace kestrevane::render {
namespace {

// Pushing in the order of bundled_fonts() makes an index from the book usable as an index into
// that list.
FontBook bundled_book() {
  FontBook book;
  for (const Font& font : bundled_fonts()) book.push(font.info());
  return book;
}

TEST(TypstFonts, BundledFacesAreAvailable) {
  std::set<std::string> families;
  for (const Font& font : bundled_fonts()) {
    families.insert(std::string(font.info().family()));
    EXPECT_FALSE(font.data().empty());
  }
  EXPECT_TRUE(families.count("Libertinus Serif"));
  EXPECT_TRUE(families.count("New Computer Modern"));
  EXPECT_TRUE(families.count("DejaVu Sans Mono"));
}

TEST(TypstFonts, FacesParseFromBytes) {
  const Font& bundled = bundled_fonts().front();
  const std::vector<std::uint8_t> data(bundled.data().begin(), bundled.data().end());
  const std::vector<Font> faces = parse_font_faces(data);
  // The first bundled font holds a single face, which the index checks here and in the lending
  // test rely on.
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0].info().family(), bundled.info().family());
  EXPECT_EQ(font_face_count(data), 1u);
  const auto info = parse_font_info(data, 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->family(), bundled.info().family());
  // Index 1 is one past the only face, and gives no result rather than the first face again.
  EXPECT_FALSE(parse_font_info(data, 1));

  const std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
  EXPECT_TRUE(parse_font_faces(garbage).empty());
  EXPECT_TRUE(parse_font_faces({}).empty());
  EXPECT_FALSE(parse_font_info(garbage, 0));
}

// Lent bytes stay with the faces read from them, copies of a face included, and go back
// once the last of them is gone; bytes of no face go back at once.
TEST(TypstFonts, LentBytesLiveAsLongAsTheirFaces) {
  const Font& bundled = bundled_fonts().front();
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool single_face;
    bool parses;
  };
  const std::vector<std::uint8_t> font(bundled.data().begin(), bundled.data().end());
  const std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
  const Case cases[] = {{"file", font, false, true},
                        {"one face", font, true, true},
                        {"garbage", garbage, false, false},
                        {"garbage face", garbage, true, false},
                        {"face past the file's", font, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool released = false;
    // The bytes live on the heap behind held, so their address stays the same while ownership
    // moves to the keeper.
    auto held = std::make_shared<std::vector<std::uint8_t>>(c.bytes);
    const std::span<const std::uint8_t> bytes(*held);
    // The deleter owns a second reference to the bytes. When the last copy of keeper goes, it sets
    // the flag and then lets the bytes go.
    std::shared_ptr<const void> keeper(held.get(), [&released, held](const void*) mutable {
      released = true;
      held.reset();
    });
    // Drops the local reference, so from here on the bytes live exactly as long as the keeper
    // does.
    held.reset();
    std::vector<Font> faces;
    // Index 1 asks a file of one face for a second, so valid font bytes can also end without a
    // face.
    const std::uint32_t index = std::string_view(c.name) == "face past the file's" ? 1 : 0;
    if (c.single_face) {
      if (auto face = lend_font_face(bytes, index, std::move(keeper))) faces.push_back(std::move(*face));
    } else {
      faces = lend_font_faces(bytes, std::move(keeper));
    }
    ASSERT_EQ(faces.size(), c.parses ? 1u : 0u);
    // The keeper was moved into the call, so with no face to hold it, it is already gone by now.
    EXPECT_EQ(released, !c.parses);
    if (!c.parses) continue;
    EXPECT_EQ(faces[0].data().data(), bytes.data());  // read in place, not copied
    EXPECT_EQ(faces[0].info().family(), bundled.info().family());
    {
      // The copy has to hold the keeper itself, since clearing the vector destroys the face it was
      // made from.
      const Font copy = faces[0];
      faces.clear();
      EXPECT_FALSE(released);
      // Looks a glyph up after the original is gone, which needs the lent bytes to be still there.
      EXPECT_TRUE(copy.glyph_index(U'A'));
    }
    // The copy was the last holder and ended with the block above.
    EXPECT_TRUE(released);
  }
}

TEST(TypstFonts, AdoptedBytesAreNotCopied) {
  const Font& bundled = bundled_fonts().front();
  std::vector<std::uint8_t> data(bundled.data().begin(), bundled.data().end());
  // Taken before the move: moving a vector hands over its buffer, so the same address must turn up
  // in the face.
  const std::uint8_t* const at = data.data();
  const std::vector<Font> faces = adopt_font_faces(std::move(data));
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0].data().data(), at);
  EXPECT_EQ(faces[0].info().family(), bundled.info().family());
  EXPECT_TRUE(adopt_font_faces({}).empty());
}

TEST(TypstFonts, FaceMetricsAndCoverage) {
  const FontBook book = bundled_book();
  const auto index = book.select("Libertinus Serif", FontVariant{});
  ASSERT_TRUE(index);
  // Valid because bundled_book() keeps the order of bundled_fonts().
  const Font& font = bundled_fonts().at(*index);
  EXPECT_EQ(font.family_name(), "Libertinus Serif");
  EXPECT_GT(font.units_per_em(), 0.0);
  const auto glyph = font.glyph_index(U'A');
  ASSERT_TRUE(glyph);
  const auto advance = font.glyph_advance_em(*glyph);
  ASSERT_TRUE(advance);
  // The advance is a fraction of the em and not in font units, so a capital A falls well below 1.
  EXPECT_GT(*advance, 0.3);
  EXPECT_LT(*advance, 1.0);
  // U+10FFFD is a private-use code point near the end of Unicode, which this face does not cover.
  EXPECT_FALSE(font.glyph_index(0x10FFFD));

  const FontInfo info = font.info();
  EXPECT_TRUE(info.covers(U'A'));
  EXPECT_FALSE(info.covers(0x10FFFD));
  EXPECT_EQ(info.flags() & kFontMonospace, 0u);
  const auto mono = book.select("DejaVu Sans Mono", FontVariant{});
  ASSERT_TRUE(mono);
  // flags() is a bit mask, so the bit is singled out before comparing; the serif face above has it
  // clear.
  EXPECT_EQ(book.info(*mono)->flags() & kFontMonospace, kFontMonospace);
  const auto ranges = info.coverage_ranges();
  ASSERT_FALSE(ranges.empty());
  // Ranges are half open: the second value is the first code point no longer covered.
  EXPECT_TRUE(std::any_of(ranges.begin(), ranges.end(), [](const auto& r) { return r.first <= U'A' && U'A' < r.second; }));
  EXPECT_TRUE(std::is_sorted(ranges.begin(), ranges.end()));
}

TEST(TypstFonts, BookSelectsVariantsLikeTheEngine) {
  const FontBook book = bundled_book();
  EXPECT_EQ(book.size(), bundled_fonts().size());
  // Family names match without regard to case.
  EXPECT_TRUE(book.contains_family("LIBERTINUS SERIF"));
  EXPECT_FALSE(book.contains_family("No Such Family"));

  struct Case {
    FontVariant asked;
    std::uint16_t weight;
    FontStyle style;
  };
  // The last case has no exact match: asked for oblique at 800, the book settles on the italic at
  // 700.
  const Case cases[] = {
      {{400, 1000, FontStyle::Normal}, 400, FontStyle::Normal},
      {{700, 1000, FontStyle::Normal}, 700, FontStyle::Normal},
      {{400, 1000, FontStyle::Italic}, 400, FontStyle::Italic},
      {{800, 1000, FontStyle::Oblique}, 700, FontStyle::Italic},
  };
  for (const Case& c : cases) {
    const auto index = book.select("Libertinus Serif", c.asked);
    ASSERT_TRUE(index);
    const auto info = book.info(*index);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->family(), "Libertinus Serif");
    EXPECT_EQ(info->variant().weight, c.weight) << c.asked.weight;
    EXPECT_EQ(info->variant().style, c.style) << c.asked.weight;
  }
  EXPECT_FALSE(book.select("No Such Family", FontVariant{}));
  // The cases above already reach four faces: 400 and 700, upright and italic.
  EXPECT_GE(book.select_family("libertinus serif").size(), 4u);
  // The size is one past the last valid index and gives no info.
  EXPECT_FALSE(book.info(book.size()));

  // Picks a face by the sample text alone, with no family and a null first argument.
  const auto cyrillic = book.select_fallback(nullptr, FontVariant{}, "Жук");
  ASSERT_TRUE(cyrillic);
  EXPECT_TRUE(book.info(*cyrillic)->covers(U'Ж'));
  EXPECT_FALSE(book.select_fallback(nullptr, FontVariant{}, "\U0010FFFD"));
}

TEST(TypstFonts, CopiesShareTheFace) {
  const Font& original = bundled_fonts().front();
  const Font copy = original;  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_EQ(copy.data().data(), original.data().data());
  FontBook book;
  book.push(copy.info());
  // The copy is taken between two pushes of the same face, so it stays at 1 while the original
  // grows to 2.
  const FontBook book_copy = book;
  book.push(copy.info());
  EXPECT_EQ(book_copy.size(), 1u);
  EXPECT_EQ(book.size(), 2u);
}

TEST(TypstBridge, PanicsStopAtTheBoundary) {
  // Null handles make the Rust side panic; the bridge must answer with its fallbacks.
  EXPECT_EQ(tb_font_units_per_em(nullptr), 0.0);
  // The bridge answers with a null pointer here and with zero for the numbers, so callers cannot
  // tell a zero length from a failed call.
  EXPECT_EQ(tb_font_info(nullptr), nullptr);
  EXPECT_EQ(tb_font_book_len(nullptr), 0u);
  // Both compile functions share a signature and must report a null world through the error
  // string, which the caller frees.
  for (const auto compile : {tb_compile, tb_compile_alone}) {
    char* error = nullptr;
    EXPECT_EQ(compile(nullptr, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "world handle is null");
    tb_string_free(error);
  }
}

}  // namespace
}  // namespace kestrevane::render
