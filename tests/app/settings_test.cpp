/*
 * Checks the settings from text to record and back, then the store that keeps them on disk. The
 * parser gives nothing for an invalid text, and loading turns that into the defaults. An update
 * changes the locked record and saves it; a failed save restores the earlier record, while an
 * exception in the middle of a change makes the lock unusable for later updates. The store tests
 * use the fixture's data folder, so they begin without a settings file.
 */
#include "app/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>

#include "app_fixture.h"

namespace qv::app {
namespace {

using testing::AppTest;
using testing::read_file;
using testing::write_file;

struct ReadCase {
  const char* name;
  std::string text;
  std::optional<Settings> expected;  // nothing: the file is invalid
};

// No folder, and always_on_top is the one flag that is true. A test can thus tell a stored false
// from a default only by that flag.
const Settings kDefaults{};

// The values are taken by position, so the parameters must follow the order of the members in
// Settings.
Settings with(std::optional<std::string> dir, bool icon, bool top, bool open) { return {std::move(dir), icon, top, open}; }

TEST(SettingsReading, Cases) {
  // Missing members keep their defaults, but one bad member makes the whole text invalid. The
  // array form fills the members in order: `[null,true]` sets no folder and custom_icon, and
  // leaves always_on_top at true. Duplicates are refused at the top level, even for an unknown
  // name, but not inside the value of an unknown member, which is skipped.
  const std::vector<ReadCase> cases = {
      {"empty object", "{}", kDefaults},
      {"one member", R"({"always_on_top":false})", with(std::nullopt, false, false, false)},
      {"all members", R"({"save_dir":"/out","custom_icon":true,"always_on_top":false,"open_folder_on_done":true})",
       with("/out", true, false, true)},
      {"null save_dir", R"({"save_dir":null})", kDefaults},
      {"empty save_dir is a text", R"({"save_dir":""})", with("", false, true, false)},
      {"unknown members skipped", R"({"x":{"y":[1,{"z":null}]},"theme":"dark","custom_icon":true})",
       with(std::nullopt, true, true, false)},
      {"whitespace around", " \t\r\n{\"custom_icon\":true}\n ", with(std::nullopt, true, true, false)},
      {"array form, full", R"(["/a",true,false,true])", with("/a", true, false, true)},
      {"array form, short", R"([null,true])", with(std::nullopt, true, true, false)},
      {"array form, empty", "[]", kDefaults},
      {"duplicate member", R"({"custom_icon":true,"custom_icon":false})", std::nullopt},
      {"duplicate unknown member", R"({"x":1,"x":2})", std::nullopt},
      {"duplicate inside an unknown member counts not", R"({"x":{"a":1,"a":2},"custom_icon":true})",
       with(std::nullopt, true, true, false)},
      {"number for a flag", R"({"custom_icon":1})", std::nullopt},
      {"text for a flag", R"({"custom_icon":"true"})", std::nullopt},
      {"number for save_dir", R"({"save_dir":5})", std::nullopt},
      {"fifth array element", R"([null,false,true,false,true])", std::nullopt},
      {"array element of another type", R"([null,"yes"])", std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBF{}", std::nullopt},
      {"trailing text", R"({"custom_icon":true} x)", std::nullopt},
      {"second value", "{} {}", std::nullopt},
      {"trailing comma", R"({"custom_icon":true,})", std::nullopt},
      {"cut off", R"({"custom_icon":tr)", std::nullopt},
      {"comment", "{/* no */}", std::nullopt},
      {"invalid UTF-8 in a string", "{\"save_dir\":\"\xC3(\"}", std::nullopt},
      {"not an object or array", "true", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const ReadCase& c : cases) {
    const auto got = parse_settings(c.text);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(SettingsWriting, FileTextIsExact) {
  // Two spaces of indent and no newline at the end; a change to either changes the file users have
  // on disk.
  EXPECT_EQ(settings_file_text(kDefaults),
            "{\n  \"save_dir\": null,\n  \"custom_icon\": false,\n  \"always_on_top\": true,\n"
            "  \"open_folder_on_done\": false\n}");
  // Quotes and backslashes are escaped, while the slash and the non-ASCII letter are written as
  // they are.
  EXPECT_EQ(settings_file_text(with("C:\\a \"b\"/ü", true, false, true)),
            "{\n  \"save_dir\": \"C:\\\\a \\\"b\\\"/ü\",\n  \"custom_icon\": true,\n  \"always_on_top\": false,\n"
            "  \"open_folder_on_done\": true\n}");
}

TEST(SettingsWriting, AnswerIsCompact) {
  // Same members in the same order as in the file, but without whitespace. The command tests
  // compare their answers with this text.
  EXPECT_EQ(settings_to_json(kDefaults),
            R"({"save_dir":null,"custom_icon":false,"always_on_top":true,"open_folder_on_done":false})");
  EXPECT_EQ(settings_to_json(with("/x", true, true, true)),
            R"({"save_dir":"/x","custom_icon":true,"always_on_top":true,"open_folder_on_done":true})");
}

class SettingsStore : public AppTest {};

TEST_F(SettingsStore, LoadsDefaultsWithoutFileAndAfterAnInvalidOne) {
  EXPECT_EQ(load_settings(), kDefaults);
  // Both values agree, yet the repeated name makes the file invalid. Had either been taken,
  // always_on_top would be false and differ from the defaults.
  write_file(data_file("settings.json"), R"({"always_on_top":false,"always_on_top":false})");
  EXPECT_EQ(load_settings(), kDefaults);
  write_file(data_file("settings.json"), R"({"always_on_top":false})");
  EXPECT_FALSE(load_settings().always_on_top);
}

TEST_F(SettingsStore, SaveWritesTheExactTextAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(save_settings(with("/out", false, true, false)));
  EXPECT_EQ(read_file(data_file("settings.json")), settings_file_text(with("/out", false, true, false)));
  // One entry means the settings file alone; a temporary file left beside it would make two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data_dir()), {}), 1);
  EXPECT_EQ(load_settings(), with("/out", false, true, false));
}

TEST_F(SettingsStore, FailedSaveRestoresTheRecord) {
  SettingsState state(with("/keep", false, true, false));
  std::filesystem::create_directories(data_file("settings.json"));  // a folder cannot be replaced by a file
  // The change has already been made in memory when the save fails, so the old folder can only be
  // there afterwards if the record was put back.
  const auto result = update_settings(state, [](Settings& s) { s.save_dir.reset(); });
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Failed to save settings: ")) << result.error();
  EXPECT_EQ(settings_snapshot(state), with("/keep", false, true, false));
}

TEST_F(SettingsStore, WriterCutShortPoisonsTheLock) {
  // All four members differ from the defaults, so the snapshot below cannot mistake the old record
  // for them.
  SettingsState state(with("/old", true, false, true));
  EXPECT_THROW((void)update_settings(state,
                                     [](Settings& s) {
                                       // The throw comes after the first member is changed,
                                       // leaving the record half written at that moment.
                                       s.save_dir = "/half";
                                       throw std::runtime_error("out of memory");
                                     }),
               std::runtime_error);
  // Reading still works on a poisoned lock, but it gives the defaults, neither the old record nor
  // the half-changed one.
  EXPECT_EQ(settings_snapshot(state), kDefaults);
  // An ordinary change is refused from now on, and the refusal comes before anything reaches the
  // disk.
  const auto later = update_settings(state, [](Settings& s) { s.custom_icon = false; });
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error(), "settings lock poisoned");
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "settings.json"));
}

}  // namespace
}  // namespace qv::app
