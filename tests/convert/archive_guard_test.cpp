/*
 * Checks the limits put on ZIP archives before their contents are used: entry count, entry names,
 * declared sizes and the size of the file itself. RawEntry lists go through make_zip to become
 * archive bytes. guard opens those bytes in memory and runs guard_archive on them, while the
 * OpenZipGuarded tests write them to a temporary folder and go through open_zip_guarded. Many
 * tests compare the whole error text, because the order of the checks decides which error is
 * reported.
 */
#include "convert/guards/archive_guard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_folder.h"

namespace qv::convert {
namespace {

// ZIP archives written by hand, so that names and declared sizes can be anything.
struct RawEntry {
  std::string name;
  std::uint64_t declared_size = 0;  // the uncompressed size the directory claims
  std::string data;                 // stored as is
};

// Writes the low 16 bits, low byte first as ZIP requires, and drops anything above them: 0x12345
// comes out as 45 23.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
// Low half first, so 0x04034b50 becomes the bytes 50 4b 03 04, "PK" and then 3, 4.
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// Builds the three parts of a ZIP file in one pass: each entry's local header and data go to out,
// its directory record is collected aside, and the directory and end record follow after the loop.
// Name, sizes and method must be written alike in both headers. The data is not really deflated
// and the checksum is left at zero, so these archives suit checks on names and sizes, not
// extraction.
std::string make_zip(const std::vector<RawEntry>& entries) {
  std::string out;
  std::string directory;
  for (const RawEntry& e : entries) {
    // Taken before the local header is written, since the directory record must point at the
    // header's first byte.
    const auto offset = static_cast<std::uint32_t>(out.size());
    // Sizes are 32-bit fields here; a declared size of 4 GiB or more would lose its high bits.
    const auto declared = static_cast<std::uint32_t>(e.declared_size);
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0);
    put16(out, 8);  // deflate, so the declared size may differ from the stored bytes
    put16(out, 0);
    put16(out, 33);
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(e.data.size()));
    put32(out, declared);
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, 0);
    out += e.name + e.data;

    put32(directory, 0x02014b50);
    put16(directory, 20);
    put16(directory, 20);
    put16(directory, 0);
    put16(directory, 8);
    put16(directory, 0);
    put16(directory, 33);
    put32(directory, 0);
    put32(directory, static_cast<std::uint32_t>(e.data.size()));
    put32(directory, declared);
    put16(directory, static_cast<std::uint32_t>(e.name.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, offset);
    directory += e.name;
  }
  // The end record needs to know where the directory starts, so this is read before the directory
  // is appended.
  const auto directory_offset = static_cast<std::uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // The count is a 16-bit field, enough for the 10001 entries used below; from 65536 on it would
  // wrap.
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directory_offset);
  put16(out, 0);
  return out;
}

base::Result<void> guard(const std::string& zip_bytes, const guards::ArchiveLimits& limits = {}) {
  auto bytes = std::make_shared<const zip::Bytes>(zip_bytes.begin(), zip_bytes.end());
  base::Result<zip::Archive> archive = zip::Archive::open(bytes);
  // A separate wording keeps a broken test archive from passing for a refusal by the guard.
  if (!archive) return base::fail("test archive did not open: " + archive.error());
  return guards::guard_archive(*archive, limits);
}

TEST(UnsafeArchivePath, Cases) {
  struct Case {
    std::string name;
    bool unsafe;
  };
  // A name is unsafe if a whole component is "..", with either slash as separator, if it starts
  // with a slash, if a colon is its second character, or if it holds a NUL. Dots inside a longer
  // component, as in "..a", are fine, and so is "ab:c", whose colon comes third.
  const Case cases[] = {
      {"../a", true},      {"a/../b", true},        {"a\\..\\b", true}, {"..", true},
      {"a/..", true},      {"/a", true},            {"\\a", true},      {"C:a", true},
      {"1:x", true},       {std::string("a\0b", 3), true},
      {"..a", false},      {"a..", false},          {"...", false},     {"a/./b", false},
      {"", false},         {"word/document.xml", false},              {"ab:c", false},
  };
  for (const Case& c : cases) EXPECT_EQ(guards::is_unsafe_archive_path(c.name), c.unsafe) << c.name;
}

TEST(EscapeEntryName, Cases) {
  struct Case {
    std::string name;
    std::string shown;
  };
  // Backslashes, both kinds of quote, control characters and invisible characters are escaped so
  // that they show up in a message; printable non-ASCII such as "é" stays as it is.
  const Case cases[] = {
      {"..\\evil.txt", "..\\\\evil.txt"},
      {"it's \"x\"", "it\\'s \\\"x\\\""},
      {std::string("a\tb\r\n\0", 6), "a\\tb\\r\\n\\0"},
      {"bell\x07", "bell\\u{7}"},
      {"del\x7f", "del\\u{7f}"},
      {"caf\xc3\xa9 \xe2\x80\x8b", "caf\xc3\xa9 \\u{200b}"},  // a zero-width space is escaped
  };
  for (const Case& c : cases) EXPECT_EQ(guards::escape_entry_name(c.name), c.shown) << c.name;
}

TEST(GuardArchive, EntryCountLimitIsInclusive) {
  std::vector<RawEntry> entries;
  for (int i = 0; i < 10'000; ++i) entries.push_back({"f" + std::to_string(i), 0, ""});
  EXPECT_TRUE(guard(make_zip(entries)).ok());
  // This name is unsafe as well, so the error text shows that the count is checked before any
  // name.
  entries.push_back({"../first-would-fail-but-count-comes-first", 0, ""});
  base::Result<void> refused = guard(make_zip(entries));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Archive has 10001 entries, exceeding the safety limit of 10000 entries.");
}

TEST(GuardArchive, Limits) {
  struct Case {
    const char* what;
    std::vector<RawEntry> entries;
    const char* error;  // empty: passes
  };
  // The sizes judged are the declared ones: "x" holds a single byte of data but claims 104857600,
  // which is 100 * 1024 * 1024. The total limit is 5 * 104857600 + 12582912 = 536870912 bytes, 512
  // MB, and is itself allowed. One byte over an entry's limit still prints as 100 MB.
  const Case cases[] = {
      {"entry at the limit", {{"x", 104'857'600, "d"}}, ""},
      {"entry one byte over",
       {{"x", 104'857'601, "d"}},
       "Archive entry 'x' (100 MB) exceeds the per-entry safety limit of 100 MB."},
      {"total at the limit",
       {{"a", 104'857'600, ""}, {"b", 104'857'600, ""}, {"c", 104'857'600, ""}, {"d", 104'857'600, ""},
        {"e", 104'857'600, ""}, {"f", 12'582'912, ""}},
       ""},
      {"total one byte over",
       {{"a", 104'857'600, ""}, {"b", 104'857'600, ""}, {"c", 104'857'600, ""}, {"d", 104'857'600, ""},
        {"e", 104'857'600, ""}, {"f", 12'582'913, ""}, {"../never-reached", 0, ""}},
       "Archive expands beyond the safety limit of 512 MB in total."},
      {"unsafe name", {{"..\\evil.txt", 0, ""}}, "Archive entry '..\\\\evil.txt' has an unsafe path."},
      {"first failing entry wins",
       {{"ok.xml", 10, ""}, {"/abs", 0, ""}, {"big", 999'999'999, ""}},
       "Archive entry '/abs' has an unsafe path."},
      {"name checked before size",
       {{"a/../b", 999'999'999, ""}},
       "Archive entry 'a/../b' has an unsafe path."},
      // Not UTF-8: read as code page 437, where 0x82 is "é".
      {"cp437 name", {{"caf\x82/../x", 0, ""}}, "Archive entry 'caf\xc3\xa9/../x' has an unsafe path."},
  };
  for (const Case& c : cases) {
    base::Result<void> checked = guard(make_zip(c.entries));
    if (std::string(c.error).empty()) {
      // The text after << is evaluated only when the expectation fails, so error() is not called
      // on a successful result.
      EXPECT_TRUE(checked.ok()) << c.what << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked.ok()) << c.what;
      EXPECT_EQ(checked.error(), c.error) << c.what;
    }
  }
}

TEST(GuardArchive, AnEntryThatCannotBeLocatedIsMalformed) {
  std::string bytes = make_zip({{"a.xml", 1, "data"}});
  // The directory stays intact, so the archive still opens and lists the entry; only following its
  // offset to the local header fails.
  bytes[0] = 'X';  // the local header signature of the only entry
  base::Result<void> checked = guard(bytes);
  ASSERT_FALSE(checked.ok());
  EXPECT_TRUE(checked.error().starts_with("Malformed archive entry: ")) << checked.error();
}

TEST(OpenZipGuarded, Failures) {
  testing::TestFolder dir;
  base::Result<zip::Archive> missing = guards::open_zip_guarded(dir / "missing.xlsx", "spreadsheet");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");

  testing::write_file(dir / "text.xlsx", "just some text, not an archive");
  base::Result<zip::Archive> text = guards::open_zip_guarded(dir / "text.xlsx", "spreadsheet");
  ASSERT_FALSE(text.ok());
  EXPECT_TRUE(text.error().starts_with("Not a valid spreadsheet: ")) << text.error();
  // The reason from the ZIP reader must follow the prefix, not just the prefix alone.
  EXPECT_GT(text.error().size(), std::string("Not a valid spreadsheet: ").size());

  testing::write_file(dir / "evil.docx", make_zip({{"../x", 0, ""}}));
  base::Result<zip::Archive> evil = guards::open_zip_guarded(dir / "evil.docx", "Word document");
  ASSERT_FALSE(evil.ok());
  // A refusal by the guard is passed on as it is, without the "Not a valid" prefix.
  EXPECT_EQ(evil.error(), "Archive entry '../x' has an unsafe path.");

  testing::write_file(dir / "big.xlsx", "");
  // 250 * 1024 * 1024 + 1 bytes, all zero. The error is about size and not about an invalid
  // archive, so the size is checked before the content is parsed.
  std::filesystem::resize_file(dir / "big.xlsx", 262'144'001);
  base::Result<zip::Archive> big = guards::open_zip_guarded(dir / "big.xlsx", "spreadsheet");
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error(), "spreadsheet file size (250 MB) exceeds the safety limit of 250 MB.");
}

TEST(OpenZipGuarded, AGoodArchiveOpens) {
  testing::TestFolder dir;
  testing::write_file(dir / "ok.docx", make_zip({{"[Content_Types].xml", 4, "abcd"}, {"word/document.xml", 0, ""}}));
  base::Result<zip::Archive> archive = guards::open_zip_guarded(dir / "ok.docx", "Word document");
  ASSERT_TRUE(archive.ok()) << archive.error();
  EXPECT_EQ(archive->size(), 2U);
  // Entries keep the order of the directory, so index 1 is the second one written.
  EXPECT_EQ(archive->entry(1).name, "word/document.xml");
}

}  // namespace
}  // namespace qv::convert
