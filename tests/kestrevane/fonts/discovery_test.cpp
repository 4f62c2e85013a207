/*
 * Runs font discovery over temporary folders and compares what comes back with hand-written lists
 * of family, weight, face index and file name. The folders are filled from asset fonts, renamed
 * copies and cut-off files, and faces_of turns the resulting collection into such a list by
 * reading its book and slots side by side. Further tests call the later steps directly: splitting
 * faces that share a family and variant, loading a font through its slot, and reading a family
 * name straight from a file. Where the order of the folder walk could matter, lists are sorted
 * before they are compared.
 */
#include "kestrevane/fonts/discovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "font_files.h"
#include "kestrevane/fonts/disambiguation.h"

namespace kestrevane::fonts {
namespace {

namespace fs = std::filesystem;
using testing::asset_font;
using testing::FileBytes;
using testing::make_collection;
using testing::renamed_font;
using testing::TempFolder;
using testing::write_file;

// family, weight, face index, file name
using Face = std::tuple<std::string, std::uint16_t, std::uint32_t, std::string>;

// Position i means the same face in book, infos and slots, so the sizes are checked before they
// are read together. These are EXPECT checks because gtest's ASSERT macros return without a value
// and do not compile in a function that returns one. A face without info is reported and left out,
// which makes the list shorter than slots.
std::vector<Face> faces_of(const FontCollection& collection) {
  EXPECT_EQ(collection.book.size(), collection.slots.size());
  EXPECT_EQ(collection.infos.size(), collection.slots.size());
  std::vector<Face> faces;
  for (std::size_t i = 0; i < collection.slots.size(); ++i) {
    const auto info = collection.book.info(i);
    if (!info) {
      ADD_FAILURE() << "no info at " << i;
      continue;
    }
    faces.emplace_back(std::string(info->family()), info->variant().weight, collection.slots[i].index(),
                       collection.slots[i].path().filename().string());
  }
  return faces;
}

// Tuples compare from left to right, so the order is family, then weight, then face index, then
// file name: Selawik 400 comes before Selawik 700 whatever file each is in.
std::vector<Face> sorted(std::vector<Face> faces) {
  std::sort(faces.begin(), faces.end());
  return faces;
}

// Fonts in a sub-folder, an upper-case extension, a mixed-case one that does not count,
// a collection with a broken member, a link to a file seen already and a link loop.
void build_font_folder(const fs::path& root) {
  write_file(root / "Selawik-Regular.ttf", asset_font("Selawik-Regular.ttf"));
  write_file(root / "sub" / "NOTOSANS.TTF", asset_font("NotoSans-Regular.ttf"));
  write_file(root / "sub" / "ignored.Ttf", asset_font("NotoSerif-Regular.ttf"));
  write_file(root / "sub" / "deeper" / "notes.txt", FileBytes{'h', 'i'});
  // The four-byte middle member cannot be parsed but still takes up index 1. The good faces around
  // it must therefore keep indices 0 and 2 and not be renumbered to 0 and 1.
  write_file(root / "pair.ttc", make_collection({asset_font("Selawik-Bold.ttf"), FileBytes{0, 1, 0, 0},
                                                 asset_font("NotoSerif-Bold.ttf")}));
  write_file(root / "broken.otf", FileBytes{0, 1, 0, 0, 0, 0});
  fs::create_symlink(root / "Selawik-Regular.ttf", root / "sub" / "again.ttf");
  fs::create_directory_symlink(root, root / "sub" / "deeper" / "loop");
}

TEST(DiscoverFonts, FolderGivesItsCollection) {
  TempFolder folder;
  build_font_folder(folder.path());
  const FontCollection collection = discover_fonts({{folder.path()}}, false);
  auto faces = faces_of(collection);
  // The link and the file it names are one file; whichever the walk met first counts.
  for (auto& face : faces) {
    // Directory order is up to the file system, so either name may be reported for the shared
    // file. Mapping the link's name back makes the expected list the same in both cases.
    if (std::get<3>(face) == "again.ttf") std::get<3>(face) = "Selawik-Regular.ttf";
  }
  // Four faces remain: one from each of the two plain fonts and two from pair.ttc. The .Ttf file,
  // the text file and the six-byte broken.otf add nothing, and the broken file does not stop the
  // others from being found.
  EXPECT_EQ(sorted(faces), (std::vector<Face>{
                               {"Noto Sans", 400, 0, "NOTOSANS.TTF"},
                               {"Noto Serif", 700, 2, "pair.ttc"},
                               {"Selawik", 400, 0, "Selawik-Regular.ttf"},
                               {"Selawik", 700, 0, "pair.ttc"},
                           }));
  // The family is filed as "Selawik" but asked for as "selawik", so this also checks that
  // selection ignores case.
  EXPECT_TRUE(collection.book.select("selawik", {700, 1000, render::FontStyle::Normal}).has_value());
}

TEST(DiscoverFonts, FolderListedTwiceGivesItsFacesTwice) {
  TempFolder folder;
  write_file(folder.path() / "Selawik-Regular.ttf", asset_font("Selawik-Regular.ttf"));
  // The second entry is the same folder with a trailing separator and the third does not exist.
  // Files are merged within one listed folder, as the link in the test above shows, but not across
  // two listings, so one file gives two faces here. The missing folder adds none and causes no
  // failure.
  const FontCollection collection =
      discover_fonts({{folder.path()}, {folder.path() / ""}, {folder.path() / "missing"}}, false);
  // Two equal faces of one family keep it: both carry the family's own name.
  EXPECT_EQ(faces_of(collection), (std::vector<Face>{{"Selawik", 400, 0, "Selawik-Regular.ttf"},
                                                      {"Selawik", 400, 0, "Selawik-Regular.ttf"}}));
}

TEST(DiscoverFonts, NoFoldersNoFaces) {
  const FontCollection collection = discover_fonts({}, false);
  EXPECT_EQ(collection.book.size(), 0u);
  EXPECT_TRUE(collection.slots.empty());
}

TEST(DiscoverFonts, SplitsFacesTheEngineCannotTellApart) {
  TempFolder folder;
  const FileBytes regular = asset_font("Selawik-Regular.ttf");
  write_file(folder.path() / "a.ttf", renamed_font(regular, {"Kelp Sans"}, 400));
  write_file(folder.path() / "b.ttf", renamed_font(regular, {"Kelp Sans"}, 700));
  // The engine drops "Demi" and reports "Kelp Sans" at 700, the same family and weight as b.ttf,
  // so a request for bold Kelp Sans could not tell the two apart. Discovery has to give c.ttf its
  // full name back, while a.ttf and b.ttf stay because their own name is the family's.
  const FileBytes demi = renamed_font(regular, {"Kelp Sans Demi"}, 700);
  write_file(folder.path() / "c.ttf", demi);
  ASSERT_EQ(render::parse_font_info(demi, 0)->family(), "Kelp Sans");  // what the engine makes of it
  const auto faces = sorted(faces_of(discover_fonts({{folder.path()}}, false)));
  EXPECT_EQ(faces, (std::vector<Face>{{"Kelp Sans", 400, 0, "a.ttf"},
                                      {"Kelp Sans", 700, 0, "b.ttf"},
                                      {"Kelp Sans Demi", 700, 0, "c.ttf"}}));
}

TEST(FamilyDisambiguation, Cases) {
  const render::FontVariant regular{400, 1000, render::FontStyle::Normal};
  const render::FontVariant bold{700, 1000, render::FontStyle::Normal};
  using Names = std::vector<std::optional<std::string>>;
  // The three lists run in parallel: faces[i] is what the engine reports, own[i] the name in the
  // font itself, and moves[i] the family the face should move to. An empty move means the face
  // stays where it is.
  struct Case {
    const char* what;
    std::vector<FaceFamily> faces;
    Names own;
    Names moves;
  };
  // A face moves when its variant clashes with another's and its own name extends the family name.
  // In the first case faces 1 and 2 are both bold; face 1 calls itself "Kelp Sans" and stays, face
  // 2 calls itself "Kelp Sans Demi" and moves. Names are compared without regard to case, so "KELP
  // SANS" counts as the family itself, and "kelp sans heavy" moves in its own spelling.
  const Case cases[] = {
      {"a demi face beside the base family moves",
       {{"Kelp Sans", regular}, {"Kelp Sans", bold}, {"Kelp Sans", bold}},
       {"Kelp Sans", "Kelp Sans", "Kelp Sans Demi"},
       {{}, {}, "Kelp Sans Demi"}},
      {"without base faces every sub-family moves",
       {{"Kelp Sans", bold}, {"Kelp Sans", bold}},
       {"Kelp Sans Bold", "Kelp Sans Demi"},
       {"Kelp Sans Bold", "Kelp Sans Demi"}},
      {"faces that all carry the family's name stay",
       {{"Kelp Sans", bold}, {"Kelp Sans", bold}},
       {"Kelp Sans", "KELP SANS"},
       {{}, {}}},
      {"no equal variants, nothing to split",
       {{"Kelp Sans", regular}, {"Kelp Sans", bold}},
       {"Kelp Sans", "Kelp Sans Demi"},
       {{}, {}}},
      {"a sub-family whose variants the base lacks stays",
       {{"Kelp Sans", regular}, {"Kelp Sans", regular}, {"Kelp Sans", bold}},
       {"Kelp Sans", "Kelp Sans", "Kelp Sans Demi"},
       {{}, {}, {}}},
      {"unreadable and unrelated names keep their family",
       {{"Kelp Sans", bold}, {"Kelp Sans", bold}, {"Kelp Sans", bold}},
       {std::nullopt, "Sprat", "kelp sans heavy"},
       {{}, {}, "kelp sans heavy"}},
  };
  for (const Case& c : cases) {
    const auto moves = disambiguated_families(c.faces, [&](std::size_t i) { return c.own[i]; });
    EXPECT_EQ(moves, c.moves) << c.what;
  }
}

TEST(FontSlots, LoadOnceAndKeepAFailure) {
  TempFolder folder;
  const fs::path file = folder.path() / "Selawik-Bold.ttf";
  write_file(file, asset_font("Selawik-Bold.ttf"));
  const FontCollection collection = discover_fonts({{folder.path()}}, false);
  ASSERT_EQ(collection.slots.size(), 1u);
  const FontSlot loaded = collection.slots[0];
  const auto font = load_slot_font(loaded);
  ASSERT_TRUE(font.has_value());
  EXPECT_EQ(font->info().variant().weight, 700);
  // Compares addresses, not contents. The first font is still held here, so a second read of the
  // file would have to sit in another buffer; equal pointers show that the slot handed out the
  // bytes it had already loaded.
  EXPECT_EQ(load_slot_font(loaded)->data().data(), font->data().data());

  const FontSlot missing(folder.path() / "gone.ttf", 0);
  EXPECT_FALSE(load_slot_font(missing).has_value());
  // The file now exists and is a valid font, yet the slot must still answer with nothing: its
  // first attempt failed, and that result is kept instead of the disk being tried again.
  write_file(folder.path() / "gone.ttf", asset_font("Selawik-Bold.ttf"));
  EXPECT_FALSE(load_slot_font(missing).has_value());
}

TEST(FamilyNamesFromFiles, Cases) {
  TempFolder folder;
  const fs::path plain = folder.path() / "plain.ttf";
  const fs::path pair = folder.path() / "pair.ttc";
  const fs::path huge = folder.path() / "huge.ttf";
  write_file(plain, asset_font("NotoSans-Regular.ttf"));
  write_file(pair, make_collection({asset_font("Selawik-Bold.ttf"), renamed_font(asset_font("Selawik-Regular.ttf"),
                                                                                 {"  ", "Kelp", "Kelp Two"})}));
  FileBytes big = asset_font("Selawik-Regular.ttf");
  const std::size_t record = testing::table_record(big, "name");
  // A table record holds tag, checksum, offset and length, four bytes each, so the length starts
  // at byte 12 and is stored high byte first: 00 10 00 01 is 1,048,577. For a name table of this
  // stated length the expected answer is no name.
  big[record + 12] = 0, big[record + 13] = 0x10, big[record + 14] = 0, big[record + 15] = 1;  // 1 MiB + 1
  write_file(huge, big);

  EXPECT_EQ(file_first_family_name(plain, 0), "Noto Sans");
  // A plain font file has just face 0, so index 1 is out of range and gives no name. The same
  // holds for index 2 in the two-member collection below.
  EXPECT_EQ(file_first_family_name(plain, 1), std::nullopt);
  EXPECT_EQ(file_first_family_name(pair, 0), "Selawik");
  EXPECT_EQ(file_first_family_name(pair, 1), "Kelp");  // the blank record is skipped
  EXPECT_EQ(file_first_family_name(pair, 2), std::nullopt);
  EXPECT_EQ(file_first_family_name(huge, 0), std::nullopt);
  EXPECT_EQ(file_first_family_name(folder.path() / "none.ttf", 0), std::nullopt);
}

}  // namespace
}  // namespace kestrevane::fonts
