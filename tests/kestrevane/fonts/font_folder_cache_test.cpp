/*
 * Checks when a font folder list kept on disk is served again and when its source is asked anew.
 * Most tests pass a counting Asker to cached_font_folders: an unchanged count means the file
 * answered, a higher one that the list was refused or absent. The last test uses the system's
 * fontconfig with the cache home moved to a temporary folder.
 */
#include "kestrevane/fonts/font_folder_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "font_files.h"
#include "kestrevane/fonts/system_font_folders.h"

namespace kestrevane::fonts {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// The stream is a temporary, so the file is written and closed by the end of the statement, before
// a test sets its time or reads it.
void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Stands in for fontconfig. It answers with whatever its fields hold at the time of the call, so a
// test can change folders between calls and tell a fresh answer from a kept one.
struct Asker {
  std::vector<fs::path> folders;
  std::vector<fs::path> watched;
  int asked = 0;
  FontFolderAnswer operator()() {
    ++asked;
    return {folders, watched};
  }
};

std::vector<fs::path> folders_of(const fs::path& file, const std::string& setting, Asker& asker) {
  // Passed by reference so that the count and any later change of folders belong to the test's own
  // object, not to a copy.
  return cached_font_folders(file, setting, std::ref(asker));
}

TEST(FontFolderCache, KeptListServesTheNextProcessUntilSomethingItWatchesChanges) {
  TempFolder dir;
  const fs::path config = dir.path() / "fonts.conf";
  const fs::path conf_d = dir.path() / "conf.d";
  const fs::path user = dir.path() / "user.conf";  // missing when the list was kept
  fs::create_directory(conf_d);
  // The cache folder does not exist yet; the first call has to make it for the second to be served
  // from the file.
  const fs::path file = dir.path() / "cache" / "font-folders.txt";

  struct Case {
    const char* change;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a configuration file is rewritten", [&] { write_text(config, "<fontconfig><dir>/x</dir></fontconfig>"); }},
      {"a file appears in a watched folder", [&] { write_text(conf_d / "50-new.conf", "<fontconfig/>"); }},
      {"a watched missing file appears", [&] { write_text(user, "<fontconfig/>"); }},
      {"a watched file is removed", [&] { fs::remove(config); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    // Each case starts with no kept list and with the files the earlier cases touched put back.
    // The user file is removed again so that its appearance counts as a change.
    fs::remove(file);
    write_text(config, "<fontconfig/>");
    fs::remove(user);
    for (const auto& entry : fs::directory_iterator(conf_d)) fs::remove(entry.path());
    // An hour old, as configuration is: a change now gives each a time of its own.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // Set after the writes and removals above, since those give the file and the folder new times.
    fs::last_write_time(config, old);
    fs::last_write_time(conf_d, old);
    Asker asker{{"/usr/share/fonts", "/home/u/.fonts"}, {config, conf_d, user}};
    EXPECT_EQ(folders_of(file, "HOME=/home/u", asker), asker.folders);
    // The first call asks and keeps the answer, and this one must read it back, which leaves the
    // count at 1.
    EXPECT_EQ(folders_of(file, "HOME=/home/u", asker), asker.folders);
    EXPECT_EQ(asker.asked, 1);
    c.make();
    // Differs from the kept list, so serving the old one would fail the comparison as well as the
    // count.
    asker.folders = {"/opt/fonts"};
    EXPECT_EQ(folders_of(file, "HOME=/home/u", asker), asker.folders);
    EXPECT_EQ(asker.asked, 2);
  }
}

// A home folder takes new files all the time; only the user's own font configuration
// appearing there, or in the configuration home, changes the list.
TEST(FontFolderCache, HomeFolderChangesKeepTheListUntilTheUserConfigurationAppears) {
  TempFolder dir;
  const fs::path home = dir.path() / "home";
  const fs::path system = dir.path() / "etc" / "fonts.conf";
  fs::create_directories(home / ".config");
  fs::create_directories(system.parent_path());
  write_text(system, "<fontconfig/>");
  const fs::path file = dir.path() / "cache" / "font-folders.txt";

  struct Case {
    const char* change;
    std::function<void()> make;
    bool asks_again;
  };
  const Case cases[] = {
      {"a file written in the home folder", [&] { write_text(home / ".bash_history", "ls"); }, false},
      {"a program's folder made in the configuration home", [&] { fs::create_directory(home / ".config" / "app"); },
       false},
      {"the old-style user configuration appears", [&] { write_text(home / ".fonts.conf", "<fontconfig/>"); }, true},
      {"the old-style user configuration folder appears", [&] { fs::create_directory(home / ".fonts.conf.d"); },
       true},
      {"the user's fontconfig folder appears", [&] { fs::create_directory(home / ".config" / "fontconfig"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    fs::remove(file);
    // The cases share one home folder, so whatever any of them may have made is cleared before the
    // next.
    for (const char* made : {".bash_history", ".fonts.conf", ".fonts.conf.d", ".config/app", ".config/fontconfig"}) {
      fs::remove_all(home / made);
    }
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // Comes after the clearing, which itself changes the folders' times.
    fs::last_write_time(home, old);
    fs::last_write_time(home / ".config", old);
    // The watched places come from font_config_places rather than a list written by hand, so its
    // choice of paths is tested together with the cache.
    Asker asker{{"/usr/share/fonts"}, font_config_places({system}, home, {})};
    EXPECT_EQ(folders_of(file, "HOME=" + home.string(), asker), asker.folders);
    c.make();
    EXPECT_EQ(folders_of(file, "HOME=" + home.string(), asker), asker.folders);
    // The folders are the same in both answers, so only the count shows whether the kept list was
    // used.
    EXPECT_EQ(asker.asked, c.asks_again ? 2 : 1);
  }
}

TEST(FontFolderCache, AnotherEnvironmentAsksAgain) {
  TempFolder dir;
  const fs::path file = dir.path() / "font-folders.txt";
  // Nothing is watched here, which leaves the changed setting string as the only reason to ask
  // again.
  Asker asker{{"/usr/share/fonts"}, {}};
  folders_of(file, "HOME=/home/a", asker);
  asker.folders = {"/home/b/.fonts"};
  EXPECT_EQ(folders_of(file, "HOME=/home/b", asker), asker.folders);
  EXPECT_EQ(asker.asked, 2);
}

TEST(FontFolderCache, DamagedOrEmptyListsAreNotTrusted) {
  TempFolder dir;
  const fs::path file = dir.path() / "font-folders.txt";
  // Two folders, so that one of the damaged copies can end after the first and still look like a
  // list.
  Asker seed{{"/usr/share/fonts", "/usr/local/share/fonts"}, {}};
  folders_of(file, "s", seed);
  const std::string whole = read_text(file);
  // The damaged copies below are cut relative to this closing line, so they mean nothing without
  // it.
  ASSERT_NE(whole.find("\nend\n"), std::string::npos);
  // Besides the two cuts, these hold another first line, a watch line and an unknown word put in
  // before the folders, and an empty file.
  const std::string damaged[] = {
      whole.substr(0, whole.size() - 4),                 // cut before its end
      whole.substr(0, whole.find("folder /usr/local")),  // cut between folders
      "qv-font-folders 9\n" + whole.substr(whole.find('\n') + 1),
      whole.substr(0, whole.find("folder")) + "watch 1 2 3\n" + whole.substr(whole.find("folder")),
      whole.substr(0, whole.find("folder")) + "fold /x\n" + whole.substr(whole.find("folder")),
      "",
  };
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text);
    write_text(file, text);
    // Uses the same setting as the seed, so only the damage can cause a refusal, and a folder the
    // seed lacks, so a list wrongly believed would show.
    Asker asker{{"/opt/fonts"}, {}};
    EXPECT_EQ(folders_of(file, "s", asker), asker.folders);
    EXPECT_EQ(asker.asked, 1);
  }
  // fontconfig that names no folder failed: the next process asks again.
  fs::remove(file);
  Asker failing{{}, {}};
  folders_of(file, "s", failing);
  folders_of(file, "s", failing);
  EXPECT_EQ(failing.asked, 2);
  EXPECT_FALSE(fs::exists(file));
}

// An empty path turns keeping off: both calls ask, although the setting and the answer stay the
// same.
TEST(FontFolderCache, NoFileKeepsNothing) {
  Asker asker{{"/usr/share/fonts"}, {}};
  folders_of({}, "s", asker);
  folders_of({}, "s", asker);
  EXPECT_EQ(asker.asked, 2);
}

// The system's own fontconfig, loaded on demand, answers when no list is kept yet, and
// its answer is kept for the next process.
TEST(FontFolderCache, SystemFontconfigAnswersAFreshCache) {
  TempFolder dir;
  const char* old = std::getenv("XDG_CACHE_HOME");
  // Copied before setenv, which may invalidate the pointer from getenv.
  const std::string kept_old = old != nullptr ? old : "";
  ::setenv("XDG_CACHE_HOME", dir.path().c_str(), 1);
  const std::vector<fs::path> folders = system_font_folders();
  // Must be asked while the variable still points at the temporary folder.
  const fs::path file = font_folder_cache_file();
  // Restored before the assertions, because a failing ASSERT returns at once and would leave the
  // variable changed for later tests.
  if (old != nullptr) {
    ::setenv("XDG_CACHE_HOME", kept_old.c_str(), 1);
  } else {
    ::unsetenv("XDG_CACHE_HOME");
  }
  ASSERT_FALSE(folders.empty());
  for (const fs::path& folder : folders) EXPECT_TRUE(folder.is_absolute()) << folder;
  EXPECT_TRUE(file.string().starts_with(dir.path().string())) << file;
  EXPECT_TRUE(fs::exists(file));
}

}  // namespace
}  // namespace kestrevane::fonts
