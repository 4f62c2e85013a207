/*
 * Runs the file helpers against real files: creating and moving without replacing, overwriting in
 * place, copying, and reading times and sizes. The fixture gives a test its own folder under the
 * system's temp directory, and the tests prepare and read files there with plain streams, so a
 * helper is not checked by its own means. Refusals are checked twice, by the returned status and
 * by the files that had to stay as they were.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id separates runs at the same time, the test name separates tests within a run.
    // A crashed run can leave the same name behind, so the folder is cleared before it is made.
    dir_ = fs::temp_directory_path() /
           ("qv-platform-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir_;
};

TEST_F(FilesTest, CreateNewFileMakesAFileWithModeFromTheUmask) {
  // With mask 027 a request for 0666 gives 0640. The mask belongs to the whole process, so it is
  // put back before the first assertion that could leave the test.
  const mode_t old = ::umask(027);
  CreatedFile created = create_new_file(dir_ / "a.bin");
  ::umask(old);
  ASSERT_TRUE(created.status.ok()) << created.status.message();
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "a.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640U);
}

TEST_F(FilesTest, CreateNewFileRefusesTakenNamesAndLinks) {
  write(dir_ / "taken", "keep");
  // The link's name is taken although its target does not exist. Opening through it would create
  // "nowhere", which the last check rules out.
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
  for (const char* name : {"taken", "dangling"}) {
    CreatedFile created = create_new_file(dir_ / name);
    EXPECT_TRUE(created.status.already_exists()) << name << ": " << created.status.message();
    EXPECT_FALSE(created.fd.valid());
  }
  EXPECT_EQ(read(dir_ / "taken"), "keep");
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

TEST_F(FilesTest, MoveNoReplaceMovesOnlyToAFreeName) {
  write(dir_ / "from", "new");
  write(dir_ / "existing", "old");
  const SysStatus refused = move_no_replace(dir_ / "from", dir_ / "existing");
  EXPECT_TRUE(refused.already_exists()) << refused.message();
  EXPECT_EQ(read(dir_ / "existing"), "old");
  EXPECT_EQ(read(dir_ / "from"), "new");

  ASSERT_TRUE(move_no_replace(dir_ / "from", dir_ / "free").ok());
  EXPECT_EQ(read(dir_ / "free"), "new");
  EXPECT_FALSE(fs::exists(dir_ / "from"));
}

TEST_F(FilesTest, MoveNoReplaceRefusesADanglingLinkAtTheTarget) {
  write(dir_ / "from", "new");
  fs::create_symlink(dir_ / "nowhere", dir_ / "link");
  EXPECT_TRUE(move_no_replace(dir_ / "from", dir_ / "link").already_exists());
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

TEST_F(FilesTest, WriteExistingFileNeverCreatesNorFollowsALink) {
  const SysStatus missing = write_existing_file(dir_ / "missing", std::string_view("x"));
  EXPECT_TRUE(missing.not_found());
  EXPECT_FALSE(fs::exists(dir_ / "missing"));

  write(dir_ / "victim", "safe");
  fs::create_symlink(dir_ / "victim", dir_ / "link");
  EXPECT_FALSE(write_existing_file(dir_ / "link", std::string_view("overwritten")).ok());
  EXPECT_EQ(read(dir_ / "victim"), "safe");

  // The old text is longer on purpose: without truncation the file would read "shorth longer old
  // content".
  write(dir_ / "file", "a much longer old content");
  ASSERT_TRUE(write_existing_file(dir_ / "file", std::string_view("short")).ok());
  EXPECT_EQ(read(dir_ / "file"), "short");
}

TEST_F(FilesTest, CopyIntoExistingFileReplacesTheContent) {
  std::string big(200'000, '\0');
  // The cast keeps the low byte of i * 7. As 7 is odd, 256 steps pass through all byte values,
  // zeros and line breaks included.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  write(dir_ / "source", big);
  write(dir_ / "staging", "old old old");
  ASSERT_TRUE(copy_into_existing_file(dir_ / "source", dir_ / "staging").ok());
  EXPECT_EQ(read(dir_ / "staging"), big);
  EXPECT_TRUE(copy_into_existing_file(dir_ / "nope", dir_ / "staging").not_found());
}

TEST_F(FilesTest, FileTimesAndSizes) {
  write(dir_ / "f", "12345");
  // The second entry is the modification time. Its nanoseconds are not zero, so a result cut to
  // whole seconds would fail.
  struct timespec times[2] = {{1'600'000'000, 123'456'789}, {1'600'000'000, 123'456'789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / "f").c_str(), times, 0), 0);
  base::Result<std::timespec> mtime = file_modified_time(dir_ / "f");
  ASSERT_TRUE(mtime.ok());
  EXPECT_EQ(mtime->tv_sec, 1'600'000'000);
  EXPECT_EQ(mtime->tv_nsec, 123'456'789);
  EXPECT_EQ(platform::file_size(dir_ / "f").value_or(0), 5U);
  EXPECT_FALSE(platform::file_size(dir_ / "none").ok());
  EXPECT_EQ(platform::file_size(dir_ / "none").error(), "No such file or directory");
}

}  // namespace
}  // namespace qv::platform
