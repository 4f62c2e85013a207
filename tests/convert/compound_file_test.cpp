/*
 * Builds compound files in memory, changes single fields in them and checks which verdict the
 * structure check returns. One base is the .xls fixture, whose workbook lies in ordinary sectors,
 * and the other is assembled here so that its workbook lies in the mini stream. The table test
 * hands bytes straight to the check, while the later tests go through files on disk, the
 * spreadsheet guard and the writer and reader pair. The byte offsets are shared constants tied to
 * those two layouts, so a changed layout needs new offsets.
 */
#include "convert/richdoc/tables/compound_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "convert/guards/sheet_guard.h"
#include "test_folder.h"

namespace qv::convert {
namespace compound_file_test {
namespace {

using testing::read_file;
using testing::TestFolder;
using testing::write_file;

using Bytes = std::vector<std::uint8_t>;

// Stores the value low byte first, the order compound files use: 0x7FFF becomes FF 7F 00 00.
// Nothing checks the range, so at + 3 must lie inside the buffer.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Returns a new copy on each call, so a mutation can't reach the next case. The offsets below hold
// for this one file; another sheet.xls would need them worked out again.
Bytes fixture_xls() {
  const std::string text = read_file(std::filesystem::path(QV_FIXTURES) / "tables" / "sheet.xls");
  return Bytes(text.begin(), text.end());
}

// The fixture: 512-byte sectors, the allocation table in sector 8, the directory in
// sector 9, the workbook stream in sectors 0-7.
constexpr std::size_t kFat = 9 * 512;
// The header fills the first 512 bytes, so sector n starts at (n + 1) * 512 and directory sector 9
// at 10 * 512. Entries take 128 bytes; the root is first and the workbook second.
constexpr std::size_t kWorkbookEntry = 10 * 512 + 128;

// A version 3 file whose workbook stream of 100 bytes sits in the mini stream: the
// allocation table in sector 0, the directory in 1, the mini table in 2, the mini stream
// (the root's chain) in 3.
constexpr std::size_t kMiniFat = 3 * 512;
constexpr std::size_t kMiniEntry = 2 * 512 + 128;
// Five blocks of 512 bytes are the header plus sectors 0 to 3. The buffer starts zeroed, and
// fields not written below rely on that.
Bytes mini_stream_file() {
  Bytes b(5 * 512, 0);
  const std::uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(b.data(), signature, 8);
  put16(b, 26, 3);
  put16(b, 28, 0xFFFE);
  // Sector sizes are stored as powers of two: 9 gives 512-byte sectors, and the 6 in the next
  // field gives 64-byte mini sectors.
  put16(b, 30, 9);
  put16(b, 32, 6);
  put32(b, 44, 1);           // FAT sectors
  put32(b, 48, 1);           // first directory sector
  put32(b, 56, 4096);        // mini stream cutoff
  put32(b, 60, 2);           // first mini FAT sector
  put32(b, 64, 1);           // mini FAT sectors
  put32(b, 68, 0xFFFFFFFE);  // no DIFAT
  // The header has 109 slots for allocation table sectors. The first names sector 0 and the rest
  // are marked free; the last one, at 76 + 4 * 108 = 508, ends exactly at the header's end.
  put32(b, 76, 0);
  for (std::size_t i = 1; i < 109; ++i) put32(b, 76 + 4 * i, 0xFFFFFFFF);
  const std::size_t fat = 512;
  // Marks all 128 entries free before the four used ones are set, so this loop must come first.
  // Sector 0 is then marked as the table itself, and sectors 1 to 3 each as a chain of one sector.
  for (std::size_t i = 0; i < 128; ++i) put32(b, fat + 4 * i, 0xFFFFFFFF);
  put32(b, fat, 0xFFFFFFFD);
  put32(b, fat + 4, 0xFFFFFFFE);
  put32(b, fat + 8, 0xFFFFFFFE);
  put32(b, fat + 12, 0xFFFFFFFE);
  const std::size_t minifat = kMiniFat;
  for (std::size_t i = 0; i < 128; ++i) put32(b, minifat + 4 * i, 0xFFFFFFFF);
  // The 100-byte stream needs two mini sectors, 64 bytes and then 36, so mini sector 0 links to 1
  // and 1 ends the chain.
  put32(b, minifat, 1);
  put32(b, minifat + 4, 0xFFFFFFFE);
  // Writes one directory entry. Names are UTF-16, whose high bytes are the zeros already in the
  // buffer, and the stored length counts bytes with the terminator: "Workbook" gives 2 * 8 + 2 =
  // 18. Both sibling links are set to none.
  const auto entry = [&](std::size_t at, const char* name, std::uint8_t type, std::uint32_t child,
                         std::uint32_t start, std::uint32_t size) {
    const std::size_t n = std::strlen(name);
    for (std::size_t i = 0; i < n; ++i) b[at + 2 * i] = static_cast<std::uint8_t>(name[i]);
    put16(b, at + 64, static_cast<std::uint16_t>(2 * n + 2));
    b[at + 66] = type;
    put32(b, at + 68, 0xFFFFFFFF);
    put32(b, at + 72, 0xFFFFFFFF);
    put32(b, at + 76, child);
    put32(b, at + 116, start);
    put32(b, at + 120, size);
  };
  // The root's start and size describe the mini stream: sector 3, 128 bytes, room for two mini
  // sectors. The workbook's start of 0 is a mini sector number, because its 100 bytes are below
  // the 4096 cutoff.
  entry(2 * 512, "Root Entry", 5, 1, 3, 128);
  entry(kMiniEntry, "Workbook", 2, 0xFFFFFFFF, 0, 100);
  // The two unused entries still need their links set to none, since a zero would read as a link
  // to entry 0, the root.
  for (std::size_t at : {2 * 512 + 256, 2 * 512 + 384}) {
    put32(b, at + 68, 0xFFFFFFFF);
    put32(b, at + 72, 0xFFFFFFFF);
    put32(b, at + 76, 0xFFFFFFFF);
  }
  return b;
}

// Both functions are plain pointers, so the lambdas in the table can't capture anything.
struct Mutation {
  const char* what;
  Bytes (*base)();
  void (*change)(Bytes&);
  richdoc::CompoundCheck expected;
};

TEST(CompoundFile, DirectoriesAndChainsAreCheckedBeforeTheReader) {
  // The cases sit on both sides of a limit where there is one: a name length of 64 fills the name
  // field and passes, 66 does not. In the mini file, writing 0 into entry 1 makes the chain run 0,
  // 1, 0 without end, and a start of 2 lies past mini sectors 0 and 1.
  const Mutation cases[] = {
      {"the fixture as it is", fixture_xls, [](Bytes&) {}, richdoc::CompoundCheck::ok},
      {"a name of 64 bytes", fixture_xls, [](Bytes& b) { put16(b, kWorkbookEntry + 64, 64); }, richdoc::CompoundCheck::ok},
      {"a name length of 0xFF12", fixture_xls, [](Bytes& b) { put16(b, kWorkbookEntry + 64, 0xFF12); },
       richdoc::CompoundCheck::damaged},
      {"a name length of 66", fixture_xls, [](Bytes& b) { put16(b, kWorkbookEntry + 64, 66); }, richdoc::CompoundCheck::damaged},
      {"a chain that loops back", fixture_xls, [](Bytes& b) { put32(b, kFat + 4 * 7, 2); }, richdoc::CompoundCheck::damaged},
      {"a chain that runs past the file", fixture_xls, [](Bytes& b) { put32(b, kFat + 4 * 3, 0x7FFF); },
       richdoc::CompoundCheck::damaged},
      {"a chain that ends too soon for its stream", fixture_xls, [](Bytes& b) { put32(b, kFat + 4 * 5, 0xFFFFFFFE); },
       richdoc::CompoundCheck::damaged},
      {"a stream that starts past the file", fixture_xls, [](Bytes& b) { put32(b, kWorkbookEntry + 116, 40); },
       richdoc::CompoundCheck::damaged},
      {"a stream larger than the file", fixture_xls, [](Bytes& b) { put32(b, kWorkbookEntry + 120, 1'000'000); },
       richdoc::CompoundCheck::damaged},
      {"the directory in the allocation table's sector", fixture_xls, [](Bytes& b) { put32(b, 48, 8); },
       richdoc::CompoundCheck::damaged},
      {"an allocation table sector past the file", fixture_xls, [](Bytes& b) { put32(b, 76, 500); },
       richdoc::CompoundCheck::damaged},
      {"more allocation table sectors than the file holds", fixture_xls, [](Bytes& b) { put32(b, 44, 0xFFFFFFFF); },
       richdoc::CompoundCheck::damaged},
      {"a tree link past the directory", fixture_xls, [](Bytes& b) { put32(b, 10 * 512 + 76, 4); },
       richdoc::CompoundCheck::damaged},
      {"cut short inside the workbook stream", fixture_xls, [](Bytes& b) { b.resize(4000); }, richdoc::CompoundCheck::damaged},
      {"another sector size", fixture_xls, [](Bytes& b) { put16(b, 30, 10); }, richdoc::CompoundCheck::damaged},
      {"a ZIP package", fixture_xls, [](Bytes& b) { b[0] = 'P'; }, richdoc::CompoundCheck::not_compound},
      {"shorter than a header", fixture_xls, [](Bytes& b) { b.resize(100); }, richdoc::CompoundCheck::not_compound},
      {"a stream in the mini stream", mini_stream_file, [](Bytes&) {}, richdoc::CompoundCheck::ok},
      {"a mini chain that loops back", mini_stream_file, [](Bytes& b) { put32(b, kMiniFat + 4, 0); },
       richdoc::CompoundCheck::damaged},
      {"a mini sector past the mini stream", mini_stream_file, [](Bytes& b) { put32(b, kMiniEntry + 116, 2); },
       richdoc::CompoundCheck::damaged},
      {"a mini table count the chain does not hold", mini_stream_file, [](Bytes& b) { put32(b, 64, 2); },
       richdoc::CompoundCheck::damaged},
  };
  for (const Mutation& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = c.base();
    c.change(bytes);
    EXPECT_EQ(richdoc::check_compound_file(bytes), c.expected);
  }
}

// Puts one mutation from the table on disk, to show that the path overload agrees with the byte
// one and that the guard turns the verdict into a message for the user.
TEST(CompoundFile, TheSheetGuardRefusesADamagedDirectory) {
  TestFolder dir;
  Bytes bytes = fixture_xls();
  put16(bytes, kWorkbookEntry + 64, 0xFF12);
  write_file(dir / "book.xls", std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(richdoc::check_compound_file(dir / "book.xls"), richdoc::CompoundCheck::damaged);
  const base::Result<void> checked = guards::check_spreadsheet_limits(dir / "book.xls", false);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), "Not a valid .xls: the file is damaged");
}

// A written file passes the check and gives its stream back: one in the mini stream, one
// at the cut-off, and one large enough that its allocation table is listed past the
// header.
TEST(CompoundFile, AWrittenFileReadsBackItsStream) {
  // At 512 bytes a sector, 8 MiB takes 16384 sectors and so at least 128 allocation table sectors,
  // more than the header's 109 slots.
  for (const std::size_t size : {std::size_t{100}, std::size_t{4096}, std::size_t{8} << 20}) {
    SCOPED_TRACE(size);
    Bytes stream(size);
    // i * 131 alone repeats every 256 bytes, which would make all 512-byte sectors alike. Adding i
    // >> 9 shifts each sector by its index, so neighbouring sectors read back in the wrong order
    // show up as a difference.
    for (std::size_t i = 0; i < size; ++i) stream[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    const Bytes file = richdoc::write_compound_file("Workbook", stream);
    EXPECT_EQ(richdoc::check_compound_file(file), richdoc::CompoundCheck::ok);
    TestFolder dir;
    write_file(dir / "w.xls", std::string(file.begin(), file.end()));
    // The stream was written as "Workbook" and is asked for in lower case, so the lookup must
    // ignore case.
    const std::optional<richdoc::CompoundStream> back = richdoc::read_compound_stream(dir / "w.xls", "workbook");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bytes, stream);
  }
}

}  // namespace
}  // namespace compound_file_test
}  // namespace qv::convert
