/*
 * Checks how a converted file reaches its final name. Bytes go into a hidden staging file in the
 * output folder, finishing flushes and closes it, and a commit then gives it its real name without
 * replacing a file already there. A StagingFile owns its file until it is marked committed, and
 * dropping an uncommitted one deletes the file. Commit retries run against fake commit and wait
 * functions, so the tests never sleep. The rest covers the choice of output folder, path checks,
 * and the list of recent folders, where OutputDirs holds the entries and OutputDirsFile the path
 * they are written to.
 */
#include "convert/common/output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "convert/naming.h"
#include "test_folder.h"

namespace qv::convert {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TestFolder;
using testing::write_file;

TEST(StagingName, ExtensionIsSanitised) {
  struct Case {
    const char* requested;
    const char* sanitized;
  };
  // Characters other than ASCII letters and digits are dropped, the rest is lowercased and cut to
  // eight. Both bytes of the UTF-8 é go, so "j\xc3\xa9pg" becomes "jpg". When nothing is left, as
  // with "%%", the result falls back to "tmp", so a staging name has an extension in every case
  // here.
  for (const Case& c : {Case{"tar.gz", "targz"}, Case{"PDF", "pdf"}, Case{"%%", "tmp"}, Case{"", "tmp"},
                        Case{"abcdefghij", "abcdefgh"}, Case{"j\xc3\xa9pg", "jpg"}, Case{"Mp4", "mp4"}}) {
    EXPECT_EQ(sanitize_staging_extension(c.requested), c.sanitized) << c.requested;
  }
}

TEST(StagingName, HasTheFixedForm) {
  // The three numbers are zero-padded hex of 8, 8 and 4 digits, run together into 20: 0x3a2c gives
  // 00003a2c and 7 gives 0007. The fixed width is what lets a pattern recognise these names.
  EXPECT_EQ(staging_file_name(0x3a2c, 0x6574a1f3, 7, "pdf"), ".zamq-00003a2c6574a1f30007.pdf");
  EXPECT_EQ(staging_file_name(0xffffffff, 0, 0xffff, "png"), ".zamq-ffffffff00000000ffff.png");
}

TEST(Staging, AllocatedFilesAreNewAndDistinctInTheOutputFolder) {
  TestFolder dir;
  std::vector<StagingFile> files;
  const std::regex form(R"(\.zamq-[0-9a-f]{20}\.targz)");
  for (int i = 0; i < 3; ++i) {
    base::Result<StagingFile> staging = allocate_staging_path(dir.path(), "tar.gz");
    ASSERT_TRUE(staging.ok()) << staging.error();
    EXPECT_TRUE(staging->is_open());
    EXPECT_FALSE(staging->committed());
    EXPECT_EQ(staging->path().parent_path(), dir.path());
    EXPECT_TRUE(std::regex_match(staging->path().filename().string(), form)) << staging->path();
    // Moving the record into the vector, and again when the vector grows, must hand over ownership
    // of the file. If a moved-from record still deleted it, fewer than three names would be left
    // in the folder below.
    files.push_back(std::move(staging).value());
  }
  EXPECT_EQ(dir.names().size(), 3U);
  files.clear();
  EXPECT_TRUE(dir.names().empty()) << "dropped staging files are removed";
}

TEST(Staging, MissingFolderGivesTheSystemText) {
  TestFolder dir;
  // The error is the bare system text for ENOENT, without the path or a prefix.
  base::Result<StagingFile> staging = allocate_staging_path(dir / "missing", "png");
  ASSERT_FALSE(staging.ok());
  EXPECT_EQ(staging.error(), "No such file or directory");
}

TEST(Staging, FinishThenCommitKeepsTheFile) {
  TestFolder dir;
  StagingFile staging = allocate_staging_path(dir.path(), "txt").value();
  ASSERT_TRUE(write_staging_bytes(staging.path(), std::string_view("payload")).ok());
  ASSERT_TRUE(finish_staging_file(staging).ok());
  EXPECT_FALSE(staging.is_open());
  // A second finish on a closed record reopens the file to flush it.
  ASSERT_TRUE(finish_staging_file(staging).ok());
  // The commit takes only paths, so the record can't know that it happened. mark_committed() tells
  // it, and from then on finishing and removing succeed without doing anything to out.txt.
  ASSERT_TRUE(commit_staged_file(staging.path(), dir / "out.txt").ok());
  staging.mark_committed();
  EXPECT_TRUE(finish_staging_file(staging).ok());
  EXPECT_TRUE(remove_temp_file(staging).ok());
  EXPECT_EQ(dir.names(), (std::set<std::string>{"out.txt"}));
  EXPECT_EQ(read_file(dir / "out.txt"), "payload");
}

TEST(Staging, CommitOntoAnExistingNameFailsAndLeavesItAlone) {
  TestFolder dir;
  write_file(dir / "out.txt", "theirs");
  StagingFile staging = allocate_staging_path(dir.path(), "txt").value();
  ASSERT_TRUE(write_staging_bytes(staging.path(), std::string_view("ours")).ok());
  ASSERT_TRUE(finish_staging_file(staging).ok());
  // The existing file must come back as already_exists() rather than as a general failure, because
  // a caller choosing a free name has to tell a taken name from a real error.
  const platform::SysStatus status = commit_staged_file(staging.path(), dir / "out.txt");
  EXPECT_TRUE(status.already_exists()) << status.message();
  EXPECT_EQ(read_file(dir / "out.txt"), "theirs");
}

TEST(Staging, RemoveTreatsAMissingFileAsRemoved) {
  TestFolder dir;
  StagingFile staging = allocate_staging_path(dir.path(), "txt").value();
  // The file is deleted behind the record's back. Removal aims at the file being gone, so finding
  // it gone already counts as success.
  fs::remove(staging.path());
  EXPECT_TRUE(remove_temp_file(staging).ok());
}

TEST(Staging, RemovalThatFailsIsReportedAndGivenUpOn) {
  // Root bypasses the permission bits, so the removal below would succeed and the test would fail
  // for the wrong reason.
  if (::geteuid() == 0) GTEST_SKIP() << "root may delete from a read-only folder";
  TestFolder dir;
  StagingFile staging = allocate_staging_path(dir.path(), "txt").value();
  // Deleting an entry needs write permission on the folder, not on the file. The permissions come
  // back right after the attempt, before any ASSERT can leave the test, so that the folder can
  // still be cleaned up.
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  base::Result<void> removed = remove_temp_file(staging);
  fs::permissions(dir.path(), fs::perms::owner_all);
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error(),
            "a temporary file couldn't be removed and will be cleaned up later: " + staging.path().string());
  // Here committed() doesn't mean that the output was saved. The record has let go of the file
  // after the failed removal, and the file stays on disk under the path named in the message.
  EXPECT_TRUE(staging.committed());
}

TEST(CommitRetry, BusyFilesAreRetriedWithGrowingWaits) {
  std::vector<int> waits;
  int calls = 0;
  const auto busy = [&calls](const fs::path&, const fs::path&) {
    ++calls;
    return platform::SysStatus::from_errno(EBUSY);
  };
  const auto record = [&waits](std::chrono::milliseconds w) { waits.push_back(static_cast<int>(w.count())); };
  const platform::SysStatus status = detail::commit_with_retries("a", "b", busy, record);
  EXPECT_EQ(status.code(), EBUSY);
  EXPECT_EQ(calls, 6);
  // Six attempts have five waits between them and none after the last. The waits double from 30
  // ms, but the fifth is 400 rather than 480, which makes 850 ms in total before EBUSY is
  // returned.
  EXPECT_EQ(waits, (std::vector<int>{30, 60, 120, 240, 400}));
}

TEST(CommitRetry, OtherErrorsReturnAtOnceAndSuccessStopsTheRetries) {
  // None of these codes is worth waiting for: a taken name, a missing file or a different file
  // system won't change by itself, so there is one call and no wait.
  for (const int code : {EEXIST, ENOENT, EXDEV}) {
    int calls = 0;
    std::vector<int> waits;
    const platform::SysStatus status = detail::commit_with_retries(
        "a", "b",
        [&](const fs::path&, const fs::path&) {
          ++calls;
          return platform::SysStatus::from_errno(code);
        },
        [&](std::chrono::milliseconds w) { waits.push_back(static_cast<int>(w.count())); });
    EXPECT_EQ(status.code(), code);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(waits.empty());
  }
  int calls = 0;
  const platform::SysStatus status = detail::commit_with_retries(
      "a", "b",
      [&](const fs::path&, const fs::path&) {
        // Calls 1 and 2 report EACCES, which is retried like EBUSY, and call 3 returns a default
        // SysStatus, which means success.
        return ++calls < 3 ? platform::SysStatus::from_errno(EACCES) : platform::SysStatus();
      },
      [](std::chrono::milliseconds) {});
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(calls, 3);
}

TEST(OutputDir, SaveFolderWhenItExistsElseBesideTheSource) {
  TestFolder dir;
  fs::create_directories(dir / "save");
  const fs::path source = dir / "photo.png";
  EXPECT_EQ(resolve_output_dir(source, dir / "save"), dir / "save");
  // A save folder that has been deleted, or whose path is now a plain file, is passed over without
  // an error, and the source's own folder is used.
  EXPECT_EQ(resolve_output_dir(source, dir / "deleted"), dir.path());
  write_file(dir / "plain-file", "x");
  EXPECT_EQ(resolve_output_dir(source, dir / "plain-file"), dir.path());
  EXPECT_EQ(resolve_output_dir(source, std::nullopt), dir.path());
  // A bare file name gives an empty path, its parent as written. A source with no file name at
  // all, "/" or "", gives "." instead.
  EXPECT_EQ(resolve_output_dir("photo.png", std::nullopt), fs::path());
  EXPECT_EQ(resolve_output_dir("/", std::nullopt), fs::path("."));
  EXPECT_EQ(resolve_output_dir("", std::nullopt), fs::path("."));
}

TEST(PathSafety, Cases) {
  struct Case {
    std::string path;
    bool safe;
  };
  // A path must be absolute, name something below the root, have no ".." component and be at most
  // 1024 bytes long. Components are compared whole, so "..." and "..b" are ordinary names. The
  // slash plus 1023 letters is exactly 1024 and passes; one letter more fails.
  const Case cases[] = {
      {"/home/u/Pictures", true},  {"/a", true},
      {"/", false},                {"//", false},
      {"relative/dir", false},     {"", false},
      {"/a/../b", false},          {"/a/..", false},
      {"/a/.../b", true},          {"/a/..b", true},
      {"/" + std::string(1023, 'x'), true},
      {"/" + std::string(1024, 'x'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(check_path_safe(c.path), c.safe) << c.path;
}

TEST(PathSafety, SamePathComparesTheExactText) {
  EXPECT_TRUE(same_path("/home/u/Out", "/home/u/Out"));
  EXPECT_FALSE(same_path("/home/u/Out", "/home/u/out"));
  // Nothing is normalised: a trailing slash or a "." component makes two spellings of one folder
  // count as different.
  EXPECT_FALSE(same_path("/home/u/Out", "/home/u/Out/"));
  EXPECT_FALSE(same_path("/home/u/Out", "/home/u/./Out"));
}

class OutputDirsTest : public ::testing::Test {
 protected:
  TestFolder dir_;
  // dir_ has to be declared before file_, whose initialiser uses it. This only builds the path; no
  // file exists until a test has one written.
  fs::path file_ = dir_ / "output_dirs.json";
  OutputDirsFile cell_;
  OutputDirs list_;
};

TEST_F(OutputDirsTest, NothingHappensBeforeTheFileIsSet) {
  EXPECT_FALSE(list_.loaded());
  // Without a path the call is dropped entirely: the entry isn't kept in memory for a later write
  // either.
  list_.remember("/home/u/out", cell_);
  EXPECT_TRUE(list_.snapshot().empty());
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(OutputDirsTest, FileIsSetOnce) {
  EXPECT_TRUE(cell_.set(file_));
  EXPECT_FALSE(cell_.set(dir_ / "other.json"));
  EXPECT_EQ(cell_.get(), file_);
}

TEST_F(OutputDirsTest, RememberWritesTheListNewestFirst) {
  ASSERT_TRUE(cell_.set(file_));
  list_.remember("/a", cell_);  // a list never loaded counts as empty
  list_.remember("/b\\c \"q\"", cell_);
  EXPECT_EQ(read_file(file_), R"({"dirs":["/b\\c \"q\"","/a"]})");
  EXPECT_TRUE(list_.loaded());
  EXPECT_EQ(dir_.names(), (std::set<std::string>{"output_dirs.json"})) << "no temporary file stays";
}

TEST_F(OutputDirsTest, TheFirstEntryAgainDoesNotRewrite) {
  ASSERT_TRUE(cell_.set(file_));
  list_.remember("/a", cell_);
  // Deleting the file is the probe: if remembering the same first entry wrote the list again, the
  // file would reappear.
  fs::remove(file_);
  list_.remember("/a", cell_);
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(OutputDirsTest, AKnownFolderMovesToTheFrontAndTheOldestFallsOff) {
  ASSERT_TRUE(cell_.set(file_));
  std::vector<fs::path> loaded;
  for (int i = 0; i < 16; ++i) loaded.push_back("/d" + std::to_string(i));
  list_.store(loaded);
  // Moving /d2 forward gives /d2, /d0, /d1, /d3 and so on, still 16 entries. Adding /new then
  // shifts each one back by one, so /d14 lands at index 15 and /d15 is dropped.
  list_.remember("/d2", cell_);
  std::vector<fs::path> now = list_.snapshot();
  ASSERT_EQ(now.size(), 16U);
  EXPECT_EQ(now[0], "/d2");
  EXPECT_EQ(now[1], "/d0");
  EXPECT_EQ(now[3], "/d3");

  list_.remember("/new", cell_);
  now = list_.snapshot();
  ASSERT_EQ(now.size(), 16U);
  EXPECT_EQ(now[0], "/new");
  EXPECT_EQ(now[15], "/d14") << "/d15 was the oldest";
}

TEST_F(OutputDirsTest, UnsafeFoldersAreNotRemembered) {
  ASSERT_TRUE(cell_.set(file_));
  for (const char* bad : {"relative", "/a/../b", "/", ""}) list_.remember(bad, cell_);
  EXPECT_TRUE(list_.snapshot().empty());
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(OutputDirsTest, AFailedWriteLeavesTheFileAsItWas) {
  // The parent folder doesn't exist, so the write fails. remember() neither creates that folder
  // nor leaves a temporary file elsewhere.
  ASSERT_TRUE(cell_.set(dir_ / "missing-folder" / "output_dirs.json"));
  list_.remember("/a", cell_);
  EXPECT_EQ(dir_.names(), std::set<std::string>{});
}

TEST(OutputDirsJson, InvalidUtf8IsReplaced) {
  // The byte 0xff can't occur in UTF-8, so it becomes U+FFFD, the bytes ef bf bd, and the JSON
  // stays valid. The written entry then no longer names the original folder.
  EXPECT_EQ(output_dirs_json({fs::path("/x\xff")}), "{\"dirs\":[\"/x\xef\xbf\xbd\"]}");
  EXPECT_EQ(output_dirs_json({}), R"({"dirs":[]})");
}

TEST(FreeNames, Cases) {
  struct Case {
    const char* stem;
    std::uint32_t k;
    const char* name;
  };
  // k = 0 means the plain name, and higher values add " (k)" before the extension. A dot inside
  // the stem is kept, so "a.b" isn't cut to "a".
  for (const Case& c : {Case{"photo", 0, "photo.png"}, Case{"photo", 1, "photo (1).png"},
                        Case{"photo", 99999, "photo (99999).png"}, Case{"a.b", 2, "a.b (2).png"}}) {
    EXPECT_EQ(output_file_name(c.stem, "png", c.k), c.name);
  }
}

TEST(FreeNames, ANameTakenBetweenLookAndCommitIsNotReplaced) {
  TestFolder dir;
  write_file(dir / "photo.png", "theirs");
  StagingFile staging = allocate_staging_path(dir.path(), "png").value();
  ASSERT_TRUE(write_staging_bytes(staging.path(), std::string_view("ours")).ok());
  ASSERT_TRUE(finish_staging_file(staging).ok());
  // The look says every name is free, as if photo.png had appeared just after it.
  base::Result<fs::path> committed =
      commit_under_free_name(staging, dir.path(), "photo", "png", [](const fs::path&) { return false; });
  ASSERT_TRUE(committed.ok()) << committed.error();
  // The commit itself refuses photo.png, and that refusal moves the search on to k = 1. The look
  // only saves attempts; the commit is what protects the other file.
  EXPECT_EQ(*committed, dir / "photo (1).png");
  EXPECT_TRUE(staging.committed());
  EXPECT_EQ(read_file(dir / "photo.png"), "theirs");
  EXPECT_EQ(read_file(dir / "photo (1).png"), "ours");
  EXPECT_EQ(dir.names(), (std::set<std::string>{"photo.png", "photo (1).png"}));
}

TEST(FreeNames, ExistingNamesAreSkipped) {
  TestFolder dir;
  write_file(dir / "photo.png", "0");
  // The link points at nothing, so a check that follows links would call the name free. The name
  // is taken all the same, and the result has to be photo (2).png.
  fs::create_symlink(dir / "nowhere", dir / "photo (1).png");
  StagingFile staging = allocate_staging_path(dir.path(), "png").value();
  ASSERT_TRUE(finish_staging_file(staging).ok());
  base::Result<fs::path> committed = commit_under_free_name(staging, dir.path(), "photo", "png");
  ASSERT_TRUE(committed.ok());
  EXPECT_EQ(*committed, dir / "photo (2).png");
}

}  // namespace
}  // namespace qv::convert
