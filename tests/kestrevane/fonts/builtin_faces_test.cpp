/*
 * Checks how font faces are loaded from bytes, both the built-in lists and arbitrary blobs. The
 * built-in lists are reduced to family and weight pairs for comparison, and their data pointers
 * show that repeated calls share storage. Blobs go through a helper that passes views to the
 * loader, and the tests then look at which faces survive, in what order, and whether faces of one
 * collection share their bytes.
 */
#include "kestrevane/fonts/builtin_faces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font_files.h"

namespace kestrevane::fonts {
namespace {

using testing::asset_font;
using testing::FileBytes;
using testing::make_collection;

struct Expected {
  std::string family;
  std::uint16_t weight;
};

// Besides collecting the pairs, this checks that each face is upright and of normal width (1000).
// Those checks do not stop the test, so the list is still returned whole for comparison.
std::vector<Expected> described(std::span<const render::Font> faces) {
  std::vector<Expected> out;
  for (const render::Font& face : faces) {
    const render::FontInfo info = face.info();
    EXPECT_EQ(info.variant().style, render::FontStyle::Normal);
    EXPECT_EQ(info.variant().stretch, 1000);
    out.push_back({std::string(info.family()), info.variant().weight});
  }
  return out;
}

// GoogleTest finds this operator and PrintTo by argument-dependent lookup, so both must stay in
// the namespace of Expected. Without PrintTo, a failed comparison would not show the family and
// weight.
bool operator==(const Expected& a, const Expected& b) { return a.family == b.family && a.weight == b.weight; }
void PrintTo(const Expected& e, std::ostream* os) { *os << e.family << " " << e.weight; }

TEST(BuiltinFaces, ListsHoldTheirFamiliesAndWeights) {
  const auto selawik = builtin_selawik_faces();
  const auto sans = builtin_noto_sans_face();
  const auto serif = builtin_noto_serif_faces();
  ASSERT_TRUE(selawik.ok()) << selawik.error();
  ASSERT_TRUE(sans.ok()) << sans.error();
  ASSERT_TRUE(serif.ok()) << serif.error();
  EXPECT_EQ(described(*selawik), (std::vector<Expected>{{"Selawik", 400}, {"Selawik", 700}}));
  EXPECT_EQ(described(*sans), (std::vector<Expected>{{"Noto Sans", 400}}));
  EXPECT_EQ(described(*serif), (std::vector<Expected>{{"Noto Serif", 400}, {"Noto Serif", 700}}));
}

TEST(BuiltinFaces, LaterCallsShareTheSameFaces) {
  const auto first = builtin_noto_serif_faces();
  const auto second = builtin_noto_serif_faces();
  ASSERT_TRUE(first.ok() && second.ok());
  // Comparing addresses, not contents, is the point: equal copies would pass a comparison by
  // value.
  EXPECT_EQ(first->data(), second->data());
  EXPECT_EQ((*first)[0].data().data(), (*second)[0].data().data());
  // Both faces of one list come from their own files, each copied once.
  EXPECT_NE((*first)[0].data().data(), (*first)[1].data().data());
}

std::vector<std::uint32_t> indices(const std::vector<render::Font>& faces) {
  std::vector<std::uint32_t> out;
  for (const auto& face : faces) out.push_back(face.face_index());
  return out;
}

// The views do not own any bytes; blobs must stay alive and unchanged until the loader returns.
std::vector<render::Font> load(const std::vector<FileBytes>& blobs) {
  std::vector<std::span<const std::uint8_t>> views(blobs.begin(), blobs.end());
  return load_font_faces(views);
}

TEST(LoadFontFaces, CollectionSkipsTheFaceTheEngineRejects) {
  // The four-byte middle entry is no usable font. The faces around it keep their places in the
  // collection, 0 and 2, rather than being numbered again as 0 and 1.
  const FileBytes ttc = make_collection(
      {asset_font("Selawik-Regular.ttf"), FileBytes{0, 1, 0, 0}, asset_font("Selawik-Bold.ttf")});
  const auto faces = load({ttc});
  EXPECT_EQ(indices(faces), (std::vector<std::uint32_t>{0, 2}));
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(faces[0].data().data(), faces[1].data().data());  // one shared copy of the blob
  EXPECT_EQ(faces[1].info().variant().weight, 700);
}

TEST(LoadFontFaces, BlobsThatYieldNothing) {
  const std::vector<FileBytes> cases = {
      {},                                     // empty
      {'t', 't', 'c', 'f', 0, 1, 0, 0},       // a collection header cut short
      {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 0},  // a collection of no fonts
      {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'},
  };
  // The printed size tells the cases apart: 0, 8, 12 and 10 bytes.
  for (const FileBytes& blob : cases) EXPECT_TRUE(load({blob}).empty()) << blob.size();
}

TEST(LoadFontFaces, BlobsKeepTheirOrder) {
  const auto faces = load({asset_font("NotoSerif-Bold.ttf"), asset_font("Selawik-Regular.ttf")});
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(faces[0].info().family(), "Noto Serif");
  EXPECT_EQ(faces[1].info().family(), "Selawik");
}

}  // namespace
}  // namespace kestrevane::fonts
