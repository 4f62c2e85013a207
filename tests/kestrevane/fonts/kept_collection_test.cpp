/*
 * Saves a collection to a file, reads it back and checks that it is taken only for the folders and
 * files it was made of. One good file is tried first as it is, then against altered folder and
 * file lists, and last with its own bytes damaged. Both steps of loading go through read_and_take,
 * so a refusal at either one gives an empty result.
 */
#include "kestrevane/fonts/kept_collection.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "font_files.h"
#include "kestrevane/fonts/discovery.h"

namespace kestrevane::fonts {
namespace {

namespace fs = std::filesystem;
using testing::asset_font;
using testing::FileBytes;
using testing::TempFolder;

// One line per face, with its path, index, family and the size of the book, such as "a.ttf#0
// Selawik 2" after the folder. Comparing two listings checks the slots, the infos and their order
// at once.
std::vector<std::string> kept_listing(const FontCollection& collection) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < collection.slots.size(); ++i) {
    out.push_back(collection.slots[i].path().string() + "#" + std::to_string(collection.slots[i].index()) + " " +
                  std::string(collection.infos[i].family()) + " " + std::to_string(collection.book.size()));
  }
  return out;
}

// As discovery does: read, then taken for the scan made meanwhile.
std::optional<FontCollection> read_and_take(const fs::path& file, const std::vector<fs::path>& folders,
                                            const std::vector<ScannedFontFile>& files) {
  auto kept = KeptCollection::read(file);
  if (!kept) return std::nullopt;
  // take_for is called on a moved object, so the kept collection is used up whether or not it is
  // taken.
  return std::move(*kept).take_for(folders, files);
}

// Taken only for the very folders and files, in their order and under their stamps, that
// it was made of; every other file, however it differs, is not believed.
TEST(KeptCollection, TakenOnlyForTheFilesItWasMadeOf) {
  TempFolder fonts, cache;
  testing::write_file(fonts.path() / "a.ttf", asset_font("Selawik-Regular.ttf"));
  testing::write_file(fonts.path() / "b.ttf", testing::renamed_font(asset_font("NotoSans-Regular.ttf"), {"Kest Kept"}));
  const std::vector<fs::path> folders{fonts.path()};
  // The stamps are invented, not those of the files on disk; what counts is that the same values
  // are given when saving and when taking.
  const std::vector<ScannedFontFile> files{{fonts.path() / "a.ttf", {100, 1}}, {fonts.path() / "b.ttf", {200, 2}}};
  const SharedFontCollection made = indexed_collection(discover_fonts({{fonts.path()}}, false));
  ASSERT_EQ(made->slots.size(), 2u);
  const fs::path file = cache.path() / "kept.bin";
  ASSERT_TRUE(save_kept_collection(file, folders, files, *made));
  // Held in memory so that every damage below starts from the good bytes.
  const FileBytes whole = testing::read_file(file);

  const auto taken = read_and_take(file, folders, files);
  ASSERT_TRUE(taken);
  EXPECT_EQ(kept_listing(*taken), kept_listing(*made));
  EXPECT_EQ(taken->families.names, made->families.names);
  EXPECT_EQ(taken->families.scripts, made->families.scripts);
  EXPECT_EQ(taken->families.weights, made->families.weights);

  struct Other {
    const char* name;
    std::function<void(std::vector<fs::path>&, std::vector<ScannedFontFile>&)> change;
  };
  const Other others[] = {
      {"a stamp's size", [](auto&, auto& f) { f[1].stamp.size += 1; }},
      {"a stamp's time", [](auto&, auto& f) { f[0].stamp.mtime_ns += 1; }},
      {"a file gone", [](auto&, auto& f) { f.pop_back(); }},
      {"a file more", [&](auto&, auto& f) { f.push_back({fonts.path() / "c.ttf", {1, 1}}); }},
      {"another order", [](auto&, auto& f) { std::swap(f[0], f[1]); }},
      {"another folder", [](auto& d, auto&) { d.push_back("/nowhere"); }},
  };
  for (const Other& other : others) {
    SCOPED_TRACE(other.name);
    // Fresh copies, so each case differs from the saved lists in one way only.
    std::vector<fs::path> d = folders;
    std::vector<ScannedFontFile> f = files;
    other.change(d, f);
    EXPECT_FALSE(read_and_take(file, d, f));
  }

  struct Damage {
    const char* name;
    std::function<void(FileBytes&)> apply;
  };
  // Some of these change the length; the others flip a single bit and leave the length as it was,
  // so a size check alone would not catch them.
  const Damage damages[] = {
      {"empty", [](FileBytes& b) { b.clear(); }},
      {"cut short", [](FileBytes& b) { b.resize(b.size() - 1); }},
      {"one byte longer", [](FileBytes& b) { b.push_back(0); }},
      {"a byte near the end", [](FileBytes& b) { b[b.size() - 40] ^= 0x10; }},
      {"another magic", [](FileBytes& b) { b[0] ^= 0x01; }},
      {"a byte of the head", [](FileBytes& b) { b[20] ^= 0x01; }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    FileBytes bytes = whole;
    damage.apply(bytes);
    // Overwrites the good file, so this loop has to come after the one that reads it unchanged.
    testing::write_file(file, bytes);
    EXPECT_FALSE(read_and_take(file, folders, files));
  }
}

}  // namespace
}  // namespace kestrevane::fonts
