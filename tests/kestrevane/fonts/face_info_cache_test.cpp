/*
 * Checks a store that keeps parsed face descriptions on disk under a font's path and stamp, so
 * that discovery can skip parsing files that have not changed. The first tests put entries in,
 * save and load them, damage the saved bytes, and exercise the encoding of a single description.
 * The last one runs discovery itself with the cache folder redirected to temporary folders. Its
 * first run supplies both the reference listing and the reference cache file, which the later runs
 * are compared with, so the order of its steps matters.
 */
#include "kestrevane/fonts/face_info_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "font_files.h"
#include "kestrevane/fonts/discovery.h"

namespace kestrevane::fonts {
namespace {

namespace fs = std::filesystem;
using testing::CacheHome;
using testing::asset_font;
using testing::FileBytes;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// Throws where a test body would use ASSERT, since it has to return a value; gtest reports the
// exception as a failure of the calling test.
render::FontInfo info_of(const std::string& asset) {
  auto info = render::parse_font_info(asset_font(asset), 0);
  if (!info) throw std::runtime_error("asset font does not parse: " + asset);
  return *info;
}

void expect_same_info(const render::FontInfo& got, const render::FontInfo& want) {
  EXPECT_EQ(got.family(), want.family());
  EXPECT_EQ(got.variant().weight, want.variant().weight);
  EXPECT_EQ(got.variant().stretch, want.variant().stretch);
  EXPECT_EQ(got.variant().style, want.variant().style);
  EXPECT_EQ(got.flags(), want.flags());
  EXPECT_EQ(got.coverage_ranges(), want.coverage_ranges());
}

TEST(FaceInfoCache, SavedFacesComeBackOnlyUnderTheirStamp) {
  TempFolder folder;
  const fs::path file = folder.path() / "faces.bin";
  const render::FontInfo regular = info_of("Selawik-Regular.ttf");
  const render::FontInfo bold = info_of("NotoSerif-Bold.ttf");
  FaceInfoCache cache;
  // The stamp is file size, then modification time in nanoseconds. Face indices 0 and 2 leave a
  // gap on purpose: the index has to be stored with each face, because position 1 in the list does
  // not mean face 1 in the file.
  cache.put("/fonts/pair.ttc", {1000, 42}, {{0, regular}, {2, bold}});
  // An entry with no faces is still worth storing. It records that this version of the file was
  // read and gave nothing, so find returns an empty list for it, whereas a null pointer means the
  // file is unknown or has changed.
  cache.put("/fonts/broken.ttf", {6, 7}, {});
  ASSERT_TRUE(cache.save(file));

  const FaceInfoCache loaded = FaceInfoCache::load(file);
  EXPECT_TRUE(loaded.same_files(cache));
  const auto* faces = loaded.find("/fonts/pair.ttc", {1000, 42});
  ASSERT_NE(faces, nullptr);
  ASSERT_EQ(faces->size(), 2u);
  EXPECT_EQ((*faces)[0].index, 0u);
  EXPECT_EQ((*faces)[1].index, 2u);
  expect_same_info((*faces)[0].info, regular);
  expect_same_info((*faces)[1].info, bold);
  const auto* none = loaded.find("/fonts/broken.ttf", {6, 7});
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->empty());

  EXPECT_EQ(loaded.find("/fonts/pair.ttc", {1001, 42}), nullptr);  // grown
  EXPECT_EQ(loaded.find("/fonts/pair.ttc", {1000, 43}), nullptr);  // touched
  EXPECT_EQ(loaded.find("/fonts/other.ttc", {1000, 42}), nullptr);
}

TEST(FaceInfoCache, UntrustedFileIsIgnored) {
  TempFolder folder;
  const fs::path good = folder.path() / "good.bin";
  FaceInfoCache cache;
  cache.put("/fonts/a.ttf", {10, 20}, {{0, info_of("Selawik-Regular.ttf")}});
  cache.put("/fonts/b.ttf", {30, 40}, {{0, info_of("NotoSans-Regular.ttf")}});
  ASSERT_TRUE(cache.save(good));
  const FileBytes bytes = read_file(good);
  ASSERT_EQ(FaceInfoCache::load(good).size(), 2u);

  // Each case spoils a fresh copy of a good file with two entries. The offsets follow the header:
  // magic at 0, version at 8, and a payload length whose place depends on the size of the format
  // string, hence the computed index. XOR is used where a byte must change whatever its value was.
  const std::vector<std::pair<const char*, std::function<void(FileBytes&)>>> cases = {
      {"empty", [](FileBytes& b) { b.clear(); }},
      {"cut in half", [](FileBytes& b) { b.resize(b.size() / 2); }},
      {"last byte missing", [](FileBytes& b) { b.pop_back(); }},
      {"trailing byte", [](FileBytes& b) { b.push_back(0); }},
      {"other magic", [](FileBytes& b) { b[0] = 'X'; }},
      {"other version", [](FileBytes& b) { b[8] ^= 0x01; }},
      {"payload byte flipped", [](FileBytes& b) { b[b.size() - 10] ^= 0x40; }},
      {"huge payload length", [](FileBytes& b) { b[12 + 4 + render::font_info_format().size() + 6] = 0x7F; }},
  };
  for (const auto& [name, damage] : cases) {
    FileBytes copy = bytes;
    damage(copy);
    const fs::path bad = folder.path() / "bad.bin";
    write_file(bad, copy);
    // Loading is all or nothing. Even where one of the two entries could still be read, the
    // expected result is an empty cache, just as for the file that does not exist below.
    EXPECT_EQ(FaceInfoCache::load(bad).size(), 0u) << name;
  }
  EXPECT_EQ(FaceInfoCache::load(folder.path() / "missing.bin").size(), 0u);
}

TEST(FaceInfoCache, DecodingRefusesAnythingButOneDescription) {
  const std::vector<std::uint8_t> encoded = render::encode_font_info(info_of("Selawik-Bold.ttf"));
  // Must hold before the shortened copy is made further down: with an empty vector, size() - 1
  // would wrap round to a huge count.
  ASSERT_FALSE(encoded.empty());
  const auto back = render::decode_font_info(encoded);
  ASSERT_TRUE(back.has_value());
  expect_same_info(*back, info_of("Selawik-Bold.ttf"));
  std::vector<std::uint8_t> longer = encoded;
  longer.push_back(0);
  EXPECT_FALSE(render::decode_font_info(longer).has_value());
  // One byte too few is refused just as one byte too many is, so a description has to fill its
  // input exactly.
  EXPECT_FALSE(render::decode_font_info(std::span(encoded).first(encoded.size() - 1)).has_value());
  EXPECT_FALSE(render::decode_font_info({}).has_value());
}

using Listing = std::vector<std::pair<std::string, std::string>>;  // path, family

// Joins path and face index, as in "/fonts/pair.ttc#2", so that members of one collection stay
// distinct. The families come from infos, which lines up with slots by position.
Listing listing(const FontCollection& collection) {
  Listing out;
  for (std::size_t i = 0; i < collection.slots.size(); ++i) {
    out.emplace_back(collection.slots[i].path().string() + "#" + std::to_string(collection.slots[i].index()),
                     std::string(collection.infos[i].family()));
  }
  return out;
}

TEST(FaceInfoCache, DiscoveryTrustsFreshEntriesOnlyAndRepairsTheFile) {
  TempFolder first, damaged, edited;
  Listing parsed;
  {
    // The redirection lasts as long as this object, so the braces decide which cache folder a
    // discovery run uses. Each run gets its own folder and block.
    const CacheHome home(first.path());
    parsed = listing(discover_fonts({}, true));
  }
  // The second half needs two different font files, one whose entry stays valid and one whose
  // entry goes stale, so fewer than two faces cannot be enough.
  if (parsed.size() < 2) GTEST_SKIP() << "needs system fonts";
  const fs::path written = first.path() / "app.quintavellora.desktop" / "font-faces.bin";
  const FaceInfoCache stored = FaceInfoCache::load(written);
  ASSERT_GT(stored.size(), 0u);

  // A damaged file gives the same faces and is written anew.
  const fs::path damaged_file = damaged.path() / "app.quintavellora.desktop" / "font-faces.bin";
  write_file(damaged_file, FileBytes(64, 0xAB));
  {
    const CacheHome home(damaged.path());
    EXPECT_EQ(listing(discover_fonts({}, true)), parsed);
  }
  EXPECT_TRUE(FaceInfoCache::load(damaged_file).same_files(stored));

  // Entries are believed while their file's stamp holds, and parsed again otherwise.
  const auto hash = parsed[0].first.find('#');
  const std::string fresh_path = parsed[0].first.substr(0, hash);
  std::string stale_path;
  for (const auto& [path, family] : parsed) {
    if (path.substr(0, path.find('#')) != fresh_path) {
      stale_path = path.substr(0, path.find('#'));
      break;
    }
  }
  ASSERT_FALSE(stale_path.empty());
  FaceInfoCache cache = stored;
  for (const std::string& path : {fresh_path, stale_path}) {
    const FileStamp stamp = *file_stamp(path);
    // Dereferences the result directly: the entry was written by the first run, and the file's
    // stamp is expected not to have changed since.
    std::vector<CachedFace> faces = *stored.find(path, stamp);
    for (CachedFace& face : faces) face.info = face.info.with_family("Stored Family");
    // Both entries get the same made-up family, and the stamps decide which one shows up. The
    // stale one is stored one nanosecond off, so it no longer matches its file and has to be
    // parsed again.
    const FileStamp put_as = path == fresh_path ? stamp : FileStamp{stamp.size, stamp.mtime_ns + 1};
    cache.put(path, put_as, std::move(faces));
  }
  ASSERT_TRUE(cache.save(edited.path() / "app.quintavellora.desktop" / "font-faces.bin"));
  Listing seen;
  {
    const CacheHome home(edited.path());
    seen = listing(discover_fonts({}, true));
  }
  ASSERT_EQ(seen.size(), parsed.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const std::string path = seen[i].first.substr(0, seen[i].first.find('#'));
    // "Stored Family" is not what the font was parsed as, so seeing it proves that the entry was
    // used without parsing. Faces of other files, the stale one included, must match the first run
    // at the same position.
    if (path == fresh_path) EXPECT_EQ(seen[i].second, "Stored Family");
    else EXPECT_EQ(seen[i], parsed[i]);
  }
}

}  // namespace
}  // namespace kestrevane::fonts
