/*
 * Checks the stored list of output folders in three stages: reading the JSON, filtering the
 * entries, and loading them at startup with the settings and the window. Reading only judges the
 * form, so relative or repeated folders pass it and are dropped by the filter. The startup test
 * runs setup_app once on prepared files and then inspects the record, the fake window and the
 * shared values in convert.
 */
#include "app/setup.h"

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "convert/common/output.h"

namespace qv::app {
namespace {

using testing::AppTest;
using testing::write_file;
using Strings = std::vector<std::string>;

TEST(OutputDirsReading, Cases) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<Strings> expected;
  };
  // Unlike the settings, nothing has a default here: dirs must be present exactly once. The array
  // form must hold exactly one element, the list itself, so `[["/a"]]` is read and `[]` is not.
  const std::vector<Case> cases = {
      {"object", R"({"dirs":["/a","/b"]})", Strings{"/a", "/b"}},
      {"other members skipped", R"({"v":{"x":[1]},"dirs":[]})", Strings{}},
      {"array form", R"([["/a"]])", Strings{"/a"}},
      {"dirs missing", R"({"dir":["/a"]})", std::nullopt},
      {"dirs twice", R"({"dirs":["/a"],"dirs":["/b"]})", std::nullopt},
      {"element not a string", R"({"dirs":["/a",1]})", std::nullopt},
      {"empty outer array", "[]", std::nullopt},
      {"longer outer array", R"([["/a"],["/b"]])", std::nullopt},
      {"text after", R"({"dirs":[]} ,)", std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBF{\"dirs\":[]}", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_output_dirs(c.text), c.expected) << c.name;
}

TEST(OutputDirsRetaining, FiltersAndLimits) {
  Strings hundred;
  for (int i = 0; i < 100; ++i) hundred.push_back("/out/" + std::to_string(i));
  auto kept = retain_output_dirs(hundred);
  // Of 100 acceptable folders the first 16 are kept, in their order.
  ASSERT_EQ(kept.size(), 16u);
  EXPECT_EQ(kept.front(), "/out/0");
  EXPECT_EQ(kept.back(), "/out/15");

  // The acceptable entry comes 65th, behind 64 relative ones, and is not reached. The limit thus
  // covers the entries examined as well as those kept.
  Strings unsafe(64, "relative/path");
  unsafe.push_back("/valid");
  EXPECT_TRUE(retain_output_dirs(unsafe).empty());

  // The slash and 1023 letters make 1024 characters, the longest path accepted; one more is
  // refused.
  const std::string longest = "/" + std::string(1023, 'a');
  // Only an exact repeat counts as a duplicate, so `/Out`, `/out` and `/Out/` all stay. The root
  // and a path containing `..` are dropped.
  kept = retain_output_dirs({"/Out", "/out", "/Out", "/Out/", "/a/../b", "/", longest, longest + "a"});
  EXPECT_EQ(kept, (std::vector<std::filesystem::path>{"/Out", "/out", "/Out/", longest}));
}

class Setup : public AppTest {};

TEST_F(Setup, LoadsSettingsWindowAndOutputFolders) {
  write_file(data_file("settings.json"), R"({"custom_icon":true,"always_on_top":false})");
  write_file(data_file("output_dirs.json"), R"({"dirs":["/first","relative","/first","/second"]})");
  bool cleanup_started = false;
  setup_app(app_, [&] { cleanup_started = true; });
  // The icon file is missing, so the flag is dropped in memory only.
  EXPECT_EQ(settings_snapshot(app_.settings()), (Settings{std::nullopt, false, false, false}));
  EXPECT_EQ(testing::read_file(data_dir() / "settings.json"), R"({"custom_icon":true,"always_on_top":false})");
  // The list also fixes the order: the on-top state from the file is applied before the size.
  EXPECT_EQ(shell_.window.calls, (std::vector<std::string>{"on top false", "logical size 120.000000x120.000000"}));
  EXPECT_TRUE(convert::OUTPUT_DIRS.loaded());
  // Four stored entries become two, as the relative one and the repeat are filtered out.
  EXPECT_EQ(convert::OUTPUT_DIRS.snapshot(), (std::vector<std::filesystem::path>{"/first", "/second"}));
  EXPECT_EQ(convert::OUTPUT_DIRS_FILE.get(), data_dir() / "output_dirs.json");
  EXPECT_TRUE(cleanup_started);
}

}  // namespace
}  // namespace qv::app
