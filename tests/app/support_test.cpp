/*
 * Checks the support address and the lookup of the third-party notices. The notices come from a
 * file near the program or above the working folder, and otherwise from the text built into the
 * program. Reading the text, asking for its path and revealing it share that search but differ
 * when no usable file is found: the text falls back, the path is empty, and revealing first writes
 * a copy to the data folder.
 */
#include "app/support.h"

#include <gtest/gtest.h>

#include "app_fixture.h"

namespace qv::app {
namespace {

using testing::AppTest;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(SupportAddress, StartsWithThePageAndCarriesTheQuery) {
  // The length pins the page address, so a change to it has to be made here too. The closing slash
  // matters because the query is appended directly.
  EXPECT_EQ(kSupportPage.size(), 40u);
  EXPECT_TRUE(kSupportPage.ends_with("/"));
  EXPECT_EQ(support_address(), std::string(kSupportPage) + "?product=quintavellora&appVersion=0.2.5&platform=linux");
}

TEST(BuiltInNotices, NameWhatTheProgramIsBuiltFrom) {
  const std::string_view text = built_in_notices();
  EXPECT_TRUE(text.starts_with("# Third-party notices\n"));
  for (const char* component : {"libpng", "zlib", "Poppler", "qpdf", "ICU", "JSON for Modern C++", "Selawik",
                                "SIL OPEN FONT LICENSE"}) {
    EXPECT_NE(text.find(component), std::string_view::npos) << component;
  }
}

TEST(BuiltInNotices, FileBesideTheProgramHoldsTheSameText) {
  // Compares the file in full, so it has to be in the program's folder before this test runs.
  EXPECT_EQ(read_file(std::filesystem::path(QV_BIN) / "THIRD-PARTY-NOTICES.md"), built_in_notices());
}

class Notices : public AppTest {
 protected:
  // Builds a second App with its own search paths on the fixture's shell and desktop, so what it
  // reveals is recorded in desktop_. Another call replaces that App and leaves the earlier
  // reference dangling.
  App& use_paths(ProgramPaths paths) {
    return other_.emplace(shell_, desktop_, *runtime_, std::move(paths), convert::convert_file);
  }
  TempDir program_;
  std::optional<App> other_;
};

TEST_F(Notices, FoundInResourcesBesideTheProgram) {
  const auto exe_dir = program_.path() / "bin";
  std::filesystem::create_directories(exe_dir / "resources");
  std::filesystem::create_directories(exe_dir / "THIRD-PARTY-NOTICES.md");  // a folder does not count
  write_file(exe_dir / "resources" / "THIRD-PARTY-NOTICES.md", "notices in resources");
  // The paths are the program's folder, the program itself and the working folder. The last does
  // not exist, so the hit can only come from beside the program.
  App& app = use_paths({exe_dir, exe_dir / "quintavellora", program_.path() / "nowhere"});
  EXPECT_EQ(get_third_party_notices(app), "notices in resources");
  EXPECT_EQ(get_third_party_notices_path(app), (exe_dir / "resources" / "THIRD-PARTY-NOTICES.md").string());
  const auto revealed = reveal_third_party_notices(app);
  ASSERT_TRUE(revealed);
  EXPECT_EQ(*revealed, (exe_dir / "resources" / "THIRD-PARTY-NOTICES.md").string());
  EXPECT_EQ(desktop_.revealed, (std::vector<std::filesystem::path>{exe_dir / "resources" / "THIRD-PARTY-NOTICES.md"}));
}

TEST_F(Notices, FoundAboveTheWorkingFolderAsAnAbsolutePath) {
  const auto work = program_.path() / "a" / "b";
  std::filesystem::create_directories(work);
  write_file(program_.path() / "THIRD-PARTY-NOTICES.md", "two up");
  // With no program paths the search starts in a/b and climbs two levels to the file.
  App& app = use_paths({std::nullopt, std::nullopt, work});
  EXPECT_EQ(get_third_party_notices_path(app), (program_.path() / "THIRD-PARTY-NOTICES.md").string());
}

TEST_F(Notices, InvalidUtf8FallsBackToTheBuiltInText) {
  write_file(program_.path() / "THIRD-PARTY-NOTICES.md", "bad \xFF");
  App& app = use_paths({program_.path(), std::nullopt, std::nullopt});
  // The text needs valid UTF-8, but the path does not depend on the content, so the same file is
  // still reported below.
  EXPECT_EQ(get_third_party_notices(app), built_in_notices());
  EXPECT_EQ(get_third_party_notices_path(app), (program_.path() / "THIRD-PARTY-NOTICES.md").string());
}

TEST_F(Notices, NoFileAnywhereWritesTheCopyToTheDataFolder) {
  App& app = use_paths({program_.path(), std::nullopt, program_.path()});
  EXPECT_EQ(get_third_party_notices(app), built_in_notices());
  // Asking for the path has no side effect; the copy is made only by the reveal that follows.
  EXPECT_EQ(get_third_party_notices_path(app), std::nullopt);
  const auto revealed = reveal_third_party_notices(app);
  ASSERT_TRUE(revealed);
  EXPECT_EQ(*revealed, (data_dir() / "THIRD-PARTY-NOTICES.md").string());
  EXPECT_EQ(read_file(data_dir() / "THIRD-PARTY-NOTICES.md"), built_in_notices());

  const char* home = std::getenv("HOME");
  // Copied to a string because setenv may invalidate the pointer from getenv. HOME belongs to the
  // whole process and has to be put back for later tests.
  const std::string saved_home = home != nullptr ? home : "";
  ::setenv("XDG_DATA_HOME", "relative-is-ignored", 1);
  ::setenv("HOME", (program_.path() / "file").c_str(), 1);
  write_file(program_.path() / "file", "");
  // The relative data home is ignored, so HOME decides, and it names a plain file under which no
  // data folder can be made.
  const auto refused = reveal_third_party_notices(app);
  ::setenv("HOME", saved_home.c_str(), 1);
  // Checked only after HOME is restored, because a failed fatal check leaves the test at once.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Unable to access app data directory");
}

}  // namespace
}  // namespace qv::app
