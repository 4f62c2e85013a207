/*
 * Checks how stale files are cleared: which names count as staging files or font folders, when an
 * age counts as old, whether a process id is still in use, and what the cleanup passes delete from
 * real temporary folders. Small helpers backdate files and fork children in a chosen state; the
 * tests build folders from these, run a pass and look at what is left. Order matters in the setup:
 * making an entry renews its folder's modification time, so a folder is aged after its last file
 * is written.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include "app/cleanup.h"
#include "app_fixture.h"
#include "convert/cleanup/cleanup_budget.h"
#include "convert/cleanup/cleanup_staging.h"
#include "convert/cleanup/tempfonts.h"
#include "platform/process_liveness.h"

namespace qv::app {
namespace {

using convert::cleanup::cleanup_font_folders;
using convert::cleanup::cleanup_staging_files;
using convert::cleanup::CleanupBudget;
using convert::cleanup::font_folder_owner;
using convert::cleanup::is_font_file_name;
using convert::cleanup::is_staging_file_name;
using convert::cleanup::kCleanupEntryBudget;
using convert::cleanup::older_than_two_hours;
using platform::Liveness;
using testing::TempDir;
using testing::write_file;

constexpr std::time_t kHour = 3600;

void set_age(const std::filesystem::path& path, std::time_t seconds) {
  std::timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The first entry is the access time, left at now, and the second the modification time, moved
  // back. A negative age puts it in the future: -kHour dates a file one hour ahead.
  const std::timespec times[2] = {now, {now.tv_sec - seconds, now.tv_nsec}};
  // Without AT_SYMLINK_NOFOLLOW a link's target would be dated instead of the link. A failed
  // ASSERT leaves this helper but not the test that called it.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void make_file(const std::filesystem::path& path, std::time_t age) {
  write_file(path, "x");
  set_age(path, age);
}

// A child process that waits until it is killed; or one already ended but not reaped.
class Child {
 public:
  enum Kind { Sleeping, Zombie, OtherProgram };
  explicit Child(Kind kind) {
    pid_ = ::fork();
    if (pid_ == 0) {
      // _exit skips the exit handlers and stdio buffers copied from the test process, which exit
      // would run and flush a second time.
      if (kind == Zombie) ::_exit(0);
      // execl returns only on failure; the child then falls through to pause and is still running
      // this program.
      if (kind == OtherProgram) ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
      ::pause();
      ::_exit(0);
    }
    // WNOWAIT waits for the end without reaping, so the process table entry stays until the
    // destructor collects it.
    if (kind == Zombie) {
      siginfo_t info{};
      ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);  // ended, still a zombie
    }
    // The wait is bounded: 200 turns of 10 ms, about two seconds.
    if (kind == OtherProgram) {
      // Until exec is done the child still runs this program.
      for (int i = 0; i < 200 && platform::process_executable_name(std::to_string(pid_)) != "sleep"; ++i) ::usleep(10'000);
    }
  }
  // Until waitpid reaps a child its pid is not given out again, so the kill before it meets the
  // same process, even a zombie, on which it has no effect.
  ~Child() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }

 private:
  pid_t pid_;
};

// The child is reaped before its number is returned, so the number belongs to no process unless
// the system hands it out again in the meantime.
std::uint32_t gone_pid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return static_cast<std::uint32_t>(pid);
}

TEST(StagingNames, Cases) {
  // Twenty hex digits: substr(1) leaves 19 of them and an added 4 makes 21, one under and one over
  // the length a staging name needs.
  const std::string hex20 = "0123456789abcdef0123";
  struct Case {
    std::string name;
    bool staging;
  };
  const std::vector<Case> cases = {
      {".zamq-" + hex20 + ".pdf", true},
      {".zamq-" + hex20 + ".abcdefgh", true},
      {".zamq-" + hex20 + ".PDF", true},
      {".zamq-" + hex20 + ".7z", true},
      {".zamq-" + hex20.substr(1) + ".pdf", false},
      {".zamq-" + hex20 + "4.pdf", false},
      {".zamq-0123456789ABCDEF0123.pdf", false},
      {".zamq-" + hex20, false},
      {".zamq-" + hex20 + ".", false},
      {".zamq-" + hex20 + ".abcdefghi", false},
      {".zamq-" + hex20 + ".pd-f", false},
      {".zamq-" + hex20 + ".tar.gz", false},
      {"zamq-" + hex20 + ".pdf", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_staging_file_name(c.name), c.staging) << c.name;
}

TEST(StaleAge, TwoHoursOrMoreAndNotInTheFuture) {
  const std::timespec now{1'700'000'000, 500};
  // Age counts to the nanosecond: exactly 7,200 seconds is old, and a file dated one nanosecond
  // later is not.
  EXPECT_TRUE(older_than_two_hours({now.tv_sec - 2 * kHour, 500}, now));
  EXPECT_FALSE(older_than_two_hours({now.tv_sec - 2 * kHour, 501}, now));
  EXPECT_FALSE(older_than_two_hours({now.tv_sec - 2 * kHour + 60, 0}, now));
  EXPECT_FALSE(older_than_two_hours({now.tv_sec + 3 * kHour, 0}, now));
  // A date far before 1970: the difference, 6.7 billion seconds, does not fit in 32 bits.
  EXPECT_TRUE(older_than_two_hours({-5'000'000'000, 0}, now));
}

TEST(StagingCleanup, RemovesOnlyOldStagingFiles) {
  TempDir out;
  TempDir second;
  const auto& dir = out.path();
  make_file(dir / ".zamq-00003a2c6574a1f30007.pdf", 2 * kHour);
  make_file(dir / ".zamq-00003a2c6574a1f30008.jpg", kHour);
  make_file(dir / ".zamq-00003a2c6574a1f30009.png", 2 * kHour - 60);
  make_file(dir / ".zamq-00003A2C6574A1F30007.pdf", 3 * kHour);
  make_file(dir / ".zamq-00003a2c6574a1f3000a.png", -kHour);  // written in the future
  make_file(dir / "photo.jpg", 3 * kHour);
  // This folder and the link below have a fitting name and age, so their kind alone has to keep
  // them.
  std::filesystem::create_directory(dir / ".zamq-00003a2c6574a1f3000b.pdf");
  set_age(dir / ".zamq-00003a2c6574a1f3000b.pdf", 3 * kHour);
  std::filesystem::create_symlink(dir / "photo.jpg", dir / ".zamq-00003a2c6574a1f3000c.pdf");
  set_age(dir / ".zamq-00003a2c6574a1f3000c.pdf", 3 * kHour);
  make_file(second.path() / ".zamq-00003a2c6574a1f3000d.pdf", 5 * kHour);

  CleanupBudget budget;
  // The missing folder comes first, so the pass has to go on past it to reach the other two.
  cleanup_staging_files({dir / "missing", dir, second.path()}, budget);

  EXPECT_FALSE(std::filesystem::exists(dir / ".zamq-00003a2c6574a1f30007.pdf"));
  EXPECT_FALSE(std::filesystem::exists(second.path() / ".zamq-00003a2c6574a1f3000d.pdf"));
  for (const char* kept : {".zamq-00003a2c6574a1f30008.jpg", ".zamq-00003a2c6574a1f30009.png",
                           ".zamq-00003A2C6574A1F30007.pdf", ".zamq-00003a2c6574a1f3000a.png", "photo.jpg",
                           ".zamq-00003a2c6574a1f3000b.pdf"}) {
    // exists follows links, which is why the link itself is checked with is_symlink after this
    // loop.
    EXPECT_TRUE(std::filesystem::exists(dir / kept)) << kept;
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir / ".zamq-00003a2c6574a1f3000c.pdf"));
}

TEST(StagingCleanup, ExaminesNothingOnceTheBudgetIsSpent) {
  TempDir out;
  make_file(out.path() / ".zamq-00003a2c6574a1f30007.pdf", 3 * kHour);
  // A limit of no entries and then a time limit below zero leave the old file in place. The last
  // pass, with one entry, deletes it, which shows that the budget was what kept it.
  CleanupBudget no_entries(0);
  cleanup_staging_files({out.path()}, no_entries);
  CleanupBudget no_time(kCleanupEntryBudget, std::chrono::steady_clock::duration(-1));
  cleanup_staging_files({out.path()}, no_time);
  EXPECT_TRUE(std::filesystem::exists(out.path() / ".zamq-00003a2c6574a1f30007.pdf"));
  CleanupBudget one(1);
  cleanup_staging_files({out.path()}, one);
  EXPECT_FALSE(std::filesystem::exists(out.path() / ".zamq-00003a2c6574a1f30007.pdf"));
}

TEST(FontFolderNames, Cases) {
  struct Case {
    std::string name;
    std::optional<std::uint32_t> pid;
  };
  // 4294967295 is the largest 32-bit value, and one more gives no owner. The middle number may run
  // to 40 digits, while 21 digits in the last one rule the name out.
  const std::vector<Case> cases = {
      {"kestrevane-docx-fonts-4711-1700000000123456789-0", 4711},
      {"kestrevane-pptx-fonts-1-1-1", 1},
      {"kestrevane-docx-fonts-4294967295-1-1", 4294967295u},
      {"kestrevane-docx-fonts-4294967296-1-1", std::nullopt},
      {"kestrevane-docx-fonts-12345678901-1-1", std::nullopt},
      {"kestrevane-docx-fonts-4711-1", std::nullopt},
      {"kestrevane-docx-fonts-4711-1-1-1", std::nullopt},
      {"kestrevane-docx-fonts-47a1-1-1", std::nullopt},
      {"kestrevane-docx-fonts-4711--1", std::nullopt},
      {"kestrevane-docx-fonts-4711-1-" + std::string(21, '1'), std::nullopt},
      {"kestrevane-docx-fonts-4711-" + std::string(40, '1') + "-1", 4711},
      {"kestrevane-xlsx-fonts-4711-1-1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(font_folder_owner(c.name), c.pid) << c.name;
  for (const char* good : {"font-0001.ttf", "font-9999.otf", "font-0000.ttc"}) EXPECT_TRUE(is_font_file_name(good));
  for (const char* bad : {"font-001.ttf", "font-0001.TTF", "font-0001.woff", "font-00011.ttf", "x-0001.ttf"}) {
    EXPECT_FALSE(is_font_file_name(bad)) << bad;
  }
}

TEST(ProcessLiveness, Cases) {
  const Child sleeping(Child::Sleeping);
  const Child zombie(Child::Zombie);
  const Child other(Child::OtherProgram);
  EXPECT_EQ(platform::is_process_alive(static_cast<std::uint32_t>(::getpid())), Liveness::Running);
  EXPECT_EQ(platform::is_process_alive(sleeping.pid()), Liveness::Running);
  // A zombie still holds its process id, so finding the id in use is not enough to call it
  // Running.
  EXPECT_EQ(platform::is_process_alive(zombie.pid()), Liveness::Gone);
  EXPECT_EQ(platform::is_process_alive(other.pid()), Liveness::OtherProgram);
  EXPECT_EQ(platform::is_process_alive(gone_pid()), Liveness::Gone);
  EXPECT_EQ(platform::is_process_alive(0), Liveness::Gone);
  // As a signed pid_t this is -1, which kill takes for every process it may signal, just as it
  // takes 0 for the caller's own group.
  EXPECT_EQ(platform::is_process_alive(4'294'967'295u), Liveness::Gone);
}

class FontFolders : public ::testing::Test {
 protected:
  // The ending -17-0 is fixed, so a second folder for the same pid needs another kind or a name
  // spelled out by the test.
  std::filesystem::path folder(std::uint32_t pid, std::string_view kind = "docx") {
    auto path = temp_.path() / ("kestrevane-" + std::string(kind) + "-fonts-" + std::to_string(pid) + "-17-0");
    std::filesystem::create_directory(path);
    return path;
  }
  void age(const std::filesystem::path& dir) { set_age(dir, 3 * kHour); }
  void run() {
    CleanupBudget budget;
    cleanup_font_folders(temp_.path(), budget, static_cast<std::uint32_t>(::getpid()), platform::is_process_alive);
  }
  TempDir temp_;
};

TEST_F(FontFolders, RemovesThoseOfGoneProcessesOnly) {
  const Child live(Child::Sleeping);
  const Child other(Child::OtherProgram);
  const std::uint32_t gone = gone_pid();

  const auto of_gone = folder(gone);
  make_file(of_gone / "font-0001.ttf", 3 * kHour);
  make_file(of_gone / "font-0002.otf", 3 * kHour);
  age(of_gone);
  const auto of_live = folder(live.pid(), "pptx");
  make_file(of_live / "font-0001.ttf", 3 * kHour);
  age(of_live);
  // This pid is in use, but by sleep and not by this program, so the folder's owner is gone and
  // the folder goes too.
  const auto of_other = folder(other.pid());
  make_file(of_other / "font-0001.ttc", 3 * kHour);
  age(of_other);
  const auto own = folder(static_cast<std::uint32_t>(::getpid()));
  age(own);
  // Not aged: the font in it is old, but the folder's own date is new, and that keeps it.
  const auto young = folder(gone, "pptx");
  make_file(young / "font-0001.ttf", 3 * kHour);
  // One file that is not a font keeps the whole folder, its font included.
  const auto stranger = temp_.path() / ("kestrevane-docx-fonts-" + std::to_string(gone) + "-18-0");
  std::filesystem::create_directory(stranger);
  make_file(stranger / "font-0001.ttf", 3 * kHour);
  make_file(stranger / "notes.txt", 3 * kHour);
  age(stranger);
  // The folder is old, but one font was written a minute ago, so the older font has to stay too.
  const auto fresh_font = temp_.path() / ("kestrevane-docx-fonts-" + std::to_string(gone) + "-19-0");
  std::filesystem::create_directory(fresh_font);
  make_file(fresh_font / "font-0001.ttf", 3 * kHour);
  make_file(fresh_font / "font-0002.ttf", 60);
  age(fresh_font);
  const auto empty = temp_.path() / ("kestrevane-docx-fonts-" + std::to_string(gone) + "-20-0");
  std::filesystem::create_directory(empty);
  age(empty);

  run();

  EXPECT_FALSE(std::filesystem::exists(of_gone));
  EXPECT_FALSE(std::filesystem::exists(of_other));
  EXPECT_FALSE(std::filesystem::exists(empty));
  EXPECT_TRUE(std::filesystem::exists(of_live / "font-0001.ttf"));
  EXPECT_TRUE(std::filesystem::exists(own));
  EXPECT_TRUE(std::filesystem::exists(young / "font-0001.ttf"));
  EXPECT_TRUE(std::filesystem::exists(stranger / "font-0001.ttf"));
  EXPECT_TRUE(std::filesystem::exists(fresh_font / "font-0001.ttf"));
}

TEST_F(FontFolders, LeavesALinkedFolderAlone) {
  TempDir target;
  make_file(target.path() / "font-0001.ttf", 3 * kHour);
  // The owner is gone and both link and font are old, so being a link is what has to save the
  // folder. The check looks at the target's font, which a pass that followed the link would
  // delete.
  const auto link = temp_.path() / ("kestrevane-docx-fonts-" + std::to_string(gone_pid()) + "-1-1");
  std::filesystem::create_directory_symlink(target.path(), link);
  set_age(link, 3 * kHour);
  run();
  EXPECT_TRUE(std::filesystem::exists(target.path() / "font-0001.ttf"));
}

TEST(Cleanup, BothPhasesRun) {
  TempDir out;
  TempDir temp;
  make_file(out.path() / ".zamq-00003a2c6574a1f30007.pdf", 2 * kHour);
  const auto fonts = temp.path() / ("kestrevane-docx-fonts-" + std::to_string(gone_pid()) + "-1-1");
  std::filesystem::create_directory(fonts);
  set_age(fonts, 3 * kHour);
  cleanup_stale_files(CleanupPlan{{out.path()}, temp.path()});
  EXPECT_FALSE(std::filesystem::exists(out.path() / ".zamq-00003a2c6574a1f30007.pdf"));
  EXPECT_FALSE(std::filesystem::exists(fonts));
}

}  // namespace
}  // namespace qv::app
