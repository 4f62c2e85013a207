#include "kestrevane/fonts/folder_scan.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "font_files.h"

namespace kestrevane::fonts {
namespace {

namespace fs = std::filesystem;
using testing::FileBytes;
using testing::TempFolder;
using testing::write_file;

std::map<std::string, FileStamp> scanned(const fs::path& root) {
  std::map<std::string, FileStamp> found;
  ScanVisited visited;
  scan_font_folder(root, visited, [&](const fs::path& path, const FileStamp stamp) {
    found.emplace(path.lexically_relative(root).string(), stamp);
  });
  return found;
}

// The stamp handed over with each file is the one of what the name leads to, and follows
// the file when it is written again: the face cache trusts it in place of a stat of its own.
TEST(FolderScan, EachFontFileComesWithItsOwnStamp) {
  TempFolder folder;
  const fs::path root = folder.path();
  write_file(root / "a.ttf", FileBytes(10, 1));
  write_file(root / "sub" / "b.OTF", FileBytes(20, 2));
  write_file(root / "sub" / "notes.txt", FileBytes(30, 3));
  write_file(root / ".ttf", FileBytes(40, 4));
  fs::create_symlink(root / "sub" / "notes.txt", root / "link.ttc");

  const auto first = scanned(root);
  ASSERT_EQ(first.size(), 3u);
  for (const auto& [name, stamp] : first) {
    SCOPED_TRACE(name);
    EXPECT_EQ(stamp, file_stamp(root / name));
  }
  EXPECT_EQ(first.at("a.ttf").size, 10u);
  EXPECT_EQ(first.at("link.ttc").size, 30u);

  write_file(root / "sub" / "b.OTF", FileBytes(25, 2));
  const auto second = scanned(root);
  EXPECT_EQ(second.at(fs::path("sub/b.OTF").string()).size, 25u);
  EXPECT_EQ(second.at(fs::path("sub/b.OTF").string()), file_stamp(root / "sub" / "b.OTF"));
}

TEST(FolderScan, FontExtensions) {
  const std::pair<const char*, bool> cases[] = {
      {"a.ttf", true},  {"a.TTC", true},     {"a.otf", true},  {"a.OTC", true}, {"a.b.ttf", true},
      {"a.Ttf", false}, {".ttf", false},     {"a.ttf.bak", false}, {"ttf", false}, {"a.", false},
      {"a.woff", false}, {"", false},
  };
  for (const auto& [name, font] : cases) EXPECT_EQ(has_font_extension(name), font) << name;
}

}  // namespace
}  // namespace kestrevane::fonts
