/*
 * Checks how the temp and data folders follow from environment variables, and how long paths are
 * rewritten. ScopedEnv holds one variable for a scope, and its destructor restores the old state
 * even when an ASSERT returns early. The long-path tests compare text and touch no files, so the
 * Windows rule can be checked on Linux too.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/long_path.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv runs, because that call may invalidate the pointer
    // getenv returned. No value stays distinct from an empty one, so the destructor knows whether
    // to set or unset.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Kept as a bare pointer and used again in the destructor, so the name must outlive this object;
  // the string literals passed here do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(TempFolder, FollowsAnAbsoluteTmpdir) {
  struct Case {
    const char* tmpdir;
    const char* expected;
  };
  // An empty or relative TMPDIR counts as unset and gives "/tmp".
  for (const Case& c : {Case{"/var/tmp/x", "/var/tmp/x"}, Case{nullptr, "/tmp"}, Case{"", "/tmp"},
                        Case{"relative/dir", "/tmp"}}) {
    const ScopedEnv env("TMPDIR", c.tmpdir);
    EXPECT_EQ(temp_folder(), fs::path(c.expected)) << (c.tmpdir ? c.tmpdir : "(unset)");
  }
}

TEST(AppDataFolder, IsCreatedUnderXdgDataHomeOrTheHomeFolder) {
  const fs::path root = fs::temp_directory_path() / ("qv-appdata-" + std::to_string(::getpid()));
  fs::remove_all(root);
  {
    // setenv copies the text, so the temporary path behind c_str() may end with this statement.
    const ScopedEnv xdg("XDG_DATA_HOME", (root / "xdg").c_str());
    base::Result<fs::path> folder = app_data_folder();
    ASSERT_TRUE(folder.ok()) << folder.error();
    EXPECT_EQ(*folder, root / "xdg" / "app.quintavellora.desktop");
    struct stat st {};
    ASSERT_EQ(::stat(folder->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700U);
  }
  {
    // XDG_DATA_HOME has to be absent here, otherwise it would win over HOME.
    const ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    const ScopedEnv home("HOME", (root / "home").c_str());
    base::Result<fs::path> folder = app_data_folder();
    ASSERT_TRUE(folder.ok()) << folder.error();
    EXPECT_EQ(*folder, root / "home" / ".local" / "share" / "app.quintavellora.desktop");
    EXPECT_TRUE(fs::is_directory(*folder));
    // Resolving again finds the folder that is already there.
    EXPECT_TRUE(app_data_folder().ok());
  }
  fs::remove_all(root);
}

TEST(LongPath, IsTheIdentityOnLinux) {
  const fs::path long_path = "/" + std::string(300, 'a') + "/file.png";
  EXPECT_EQ(to_long_path(long_path), long_path);
  EXPECT_EQ(to_long_path("relative/x"), fs::path("relative/x"));
}

TEST(LongPath, WindowsRule) {
  // 240 units on its own, so the cases below that stay unchanged do so because of their form, not
  // their length.
  const std::u16string tail(240, u'a');
  // "C:\" is 3 units: 236 more make 239, which is left alone, and 237 make 240, the first length
  // that gets the prefix.
  const std::u16string drive_239 = u"C:\\" + std::u16string(236, u'a');
  const std::u16string drive_240 = u"C:\\" + std::u16string(237, u'a');
  struct Case {
    std::u16string in;
    std::u16string out;
  };
  const Case cases[] = {
      {drive_239, drive_239},                                              // one unit short
      {drive_240, u"\\\\?\\" + drive_240},                                 // long enough
      {u"C:/" + tail, u"\\\\?\\C:\\" + tail},                              // slashes become backslashes
      {u"\\\\server\\share\\" + tail, u"\\\\?\\UNC\\server\\share\\" + tail},
      {u"\\\\?\\C:\\" + tail, u"\\\\?\\C:\\" + tail},                      // already prefixed
      {u"folder\\" + tail, u"folder\\" + tail},                            // relative
      {u"C:" + tail, u"C:" + tail},                                        // drive-relative
  };
  for (const Case& c : cases) EXPECT_TRUE(windows_long_path(c.in) == c.out);
}

}  // namespace
}  // namespace qv::platform
