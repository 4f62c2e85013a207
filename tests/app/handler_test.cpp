/*
 * Runs commands by name through the fixture's invoke and error_of and compares the JSON answers
 * and error texts word for word. An unknown name yields no answer at all, while a known one yields
 * an answer with an ok flag and a value. Before a call the tests adjust the fake shell_ and
 * desktop_ to play a cancelled picker, a failing window manager or a missing window, and
 * afterwards they look at the settings record, the data folder and the fakes for side effects.
 * Steps within a test build on the state left by the earlier ones, so their order matters.
 */
#include "app/handler.h"

#include <gtest/gtest.h>

#include "app/settings.h"
#include "app_fixture.h"

namespace qv::app {
namespace {

using nlohmann::json;
using testing::AppTest;
using testing::read_file;
using testing::write_file;

class Handler : public AppTest {};

// The whole error text is compared, so its wording, the backticks and the way the bad value is
// shown are all fixed here. Keys are matched by exact case: `Enable` counts as a missing `enable`.
TEST_F(Handler, ArgumentErrors) {
  struct Case {
    std::string command;
    json args;
    std::string error;
  };
  // The number rows separate two kinds of refusal. For maxKb, -1 is an integer out of range and
  // gives "invalid value", while 2.5 is not an integer and gives "invalid type". For quality, 256
  // is one above the u8 maximum of 255, and 80.0 is refused although it is whole, because JSON
  // holds it as a floating point number.
  const std::vector<Case> cases = {
      {"set_always_on_top", json::object(),
       "invalid args `enable` for command `set_always_on_top`: command set_always_on_top missing required key enable"},
      {"set_always_on_top", {{"enable", "true"}},
       "invalid args `enable` for command `set_always_on_top`: invalid type: string \"true\", expected a boolean"},
      {"set_always_on_top", {{"Enable", true}},
       "invalid args `enable` for command `set_always_on_top`: command set_always_on_top missing required key enable"},
      {"set_open_folder_on_done", {{"enable", 1}},
       "invalid args `enable` for command `set_open_folder_on_done`: invalid type: integer `1`, expected a boolean"},
      {"set_window_expanded", {{"expanded", "true"}},
       "invalid args `expanded` for command `set_window_expanded`: invalid type: string \"true\", expected a boolean"},
      {"set_tour_window", {{"active", nullptr}},
       "invalid args `active` for command `set_tour_window`: invalid type: unit value, expected a boolean"},
      {"get_targets", json::object(),
       "invalid args `path` for command `get_targets`: command get_targets missing required key path"},
      {"get_targets", {{"path", json::array()}},
       "invalid args `path` for command `get_targets`: invalid type: sequence, expected a string"},
      {"convert", {{"target", "jpg"}},
       "invalid args `path` for command `convert`: command convert missing required key path"},
      {"convert", {{"path", "/a.png"}},
       "invalid args `target` for command `convert`: command convert missing required key target"},
      {"convert", {{"path", "/a.png"}, {"target", 5}},
       "invalid args `target` for command `convert`: invalid type: integer `5`, expected a string"},
      {"convert", {{"path", "/a.png"}, {"target", "jpg"}, {"maxKb", -1}},
       "invalid args `maxKb` for command `convert`: invalid value: integer `-1`, expected u64"},
      {"convert", {{"path", "/a.png"}, {"target", "jpg"}, {"maxKb", 2.5}},
       "invalid args `maxKb` for command `convert`: invalid type: floating point `2.5`, expected u64"},
      {"convert", {{"path", "/a.png"}, {"target", "jpg"}, {"maxKb", "500"}},
       "invalid args `maxKb` for command `convert`: invalid type: string \"500\", expected u64"},
      {"convert", {{"path", "/a.png"}, {"target", "jpg"}, {"quality", 256}},
       "invalid args `quality` for command `convert`: invalid value: integer `256`, expected u8"},
      {"convert", {{"path", "/a.png"}, {"target", "jpg"}, {"quality", 80.0}},
       "invalid args `quality` for command `convert`: invalid type: floating point `80.0`, expected u8"},
  };
  // Several rows share a command, so the arguments are printed as well to tell which row failed.
  for (const Case& c : cases) EXPECT_EQ(error_of(c.command, c.args), c.error) << c.command << " " << c.args.dump();
  // None of the rejected calls touched the settings, the window or the page.
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "settings.json"));
  EXPECT_TRUE(shell_.window.calls.empty());
  EXPECT_TRUE(shell_.events.empty());
}

TEST_F(Handler, OnlyExactNamesAreCommands) {
  // Adding or removing a command means changing this count.
  EXPECT_EQ(command_names().size(), 21u);
  // Each name is a near miss: wrong case, a trailing space, a missing underscore, a mere prefix,
  // and nothing. A lookup that trimmed, folded case or matched prefixes would answer one of them.
  for (const char* name : {"Get_settings", "get_settings ", "getsettings", "get", ""}) {
    EXPECT_FALSE(invoke(name).has_value()) << name;
  }
  EXPECT_EQ(command_not_found_text("Get_settings"), "Command Get_settings not found");
}

TEST_F(Handler, CommandsWithoutArgumentsIgnoreThem) {
  // Neither a stray key here nor null in place of the object below is an error, because this
  // command reads no arguments.
  const auto answer = invoke("get_settings", {{"anything", 1}});
  ASSERT_TRUE(answer && answer->ok);
  EXPECT_EQ(answer->value.dump(), settings_to_json(Settings{}));
  const auto null_args = invoke("get_settings", nullptr);
  ASSERT_TRUE(null_args && null_args->ok);
}

TEST_F(Handler, SettingsCommandsAnswerTheRecordAndSaveIt) {
  auto answer = invoke("set_open_folder_on_done", {{"enable", true}});
  ASSERT_TRUE(answer && answer->ok);
  // Compared as text, so the member order and the compact form count too. Only open_folder_on_done
  // differs from the defaults.
  EXPECT_EQ(answer->value.dump(),
            R"({"save_dir":null,"custom_icon":false,"always_on_top":true,"open_folder_on_done":true})");
  EXPECT_TRUE(load_settings().open_folder_on_done);

  // This also prepares the failure below: with the record now at false, a wrongly stored true
  // would show.
  answer = invoke("set_always_on_top", {{"enable", false}});
  ASSERT_TRUE(answer && answer->ok);
  EXPECT_FALSE(shell_.window.on_top);
  EXPECT_FALSE(answer->value["always_on_top"].get<bool>());

  // When the window refuses, the command must fail without changing the record. The message is a
  // fixed prefix followed by the shell's own reason.
  shell_.window.fail_on_top = true;
  EXPECT_EQ(error_of("set_always_on_top", {{"enable", true}}),
            "Failed to set window always on top: the window manager said no");
  EXPECT_FALSE(settings_snapshot(app_.settings()).always_on_top);

  // reset_icon needs both things to clear, so the file is written and the flag is set straight in
  // the record, without going through pick_icon.
  write_file(data_file("custom_icon.png"), "png");
  { app_.settings().lock().value().custom_icon = true; }
  answer = invoke("reset_icon");
  ASSERT_TRUE(answer && answer->ok);
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "custom_icon.png"));
  EXPECT_FALSE(answer->value["custom_icon"].get<bool>());

  // Cleared first because reset_settings also has to put the window back on top, which is the
  // default and is checked at the end.
  shell_.window.fail_on_top = false;
  answer = invoke("reset_settings");
  ASSERT_TRUE(answer && answer->ok);
  EXPECT_EQ(answer->value.dump(), settings_to_json(Settings{}));
  EXPECT_TRUE(shell_.window.on_top);
}

TEST_F(Handler, ResetSettingsThatCannotSaveKeepsTheRecord) {
  { app_.settings().lock().value().save_dir = "/kept"; }
  // A folder with the name of the settings file makes the save fail. The reset must then give back
  // the earlier record instead of leaving the defaults in memory.
  std::filesystem::create_directories(data_file("settings.json"));
  const std::string error = error_of("reset_settings");
  // Only the prefix is compared; the reason after it is left open.
  EXPECT_TRUE(error.starts_with("Failed to save settings: ")) << error;
  EXPECT_EQ(settings_snapshot(app_.settings()).save_dir, "/kept");
}

TEST_F(Handler, AppDataDir) {
  const auto answer = invoke("get_app_data_dir");
  ASSERT_TRUE(answer && answer->ok);
  EXPECT_EQ(answer->value.get<std::string>(), data_dir().string());
  ::setenv("XDG_DATA_HOME", (data_home_.path() / "file").c_str(), 1);
  // The data home now names a plain file, so no data folder can exist below it. The command still
  // answers, with the text "Unknown" in place of a path.
  write_file(data_home_.path() / "file", "");
  EXPECT_EQ(invoke("get_app_data_dir")->value.get<std::string>(), "Unknown");
}

TEST_F(Handler, GetTargetsOrdersByUse) {
  // With 5 uses webp comes before png with 3, and targets without a count follow with 0. The photo
  // does not exist and ends in .JPEG, yet the counts for jpg apply: the source type comes from the
  // name alone, whatever its case.
  write_file(data_file("stats.json"), R"({"jpg>png":3,"jpg>webp":5})");
  const auto answer = invoke("get_targets", {{"path", "/nowhere/photo.JPEG"}, {"extra", true}});
  ASSERT_TRUE(answer && answer->ok);
  // A fatal check, because the lines below index the first three entries.
  ASSERT_GE(answer->value.size(), 3u);
  EXPECT_EQ(answer->value[0].dump(), R"({"ext":"webp","label":"WebP","category":"image","available":true,"uses":5})");
  EXPECT_EQ(answer->value[1]["ext"], "png");
  EXPECT_EQ(answer->value[1]["uses"], 3);
  EXPECT_EQ(answer->value[2]["uses"], 0);
  // A path without an extension, or with an unknown one, is not an error but has no targets.
  EXPECT_EQ(invoke("get_targets", {{"path", "/no/extension"}})->value, AnswerJson::array());
  EXPECT_EQ(invoke("get_targets", {{"path", "/x.unknown"}})->value, AnswerJson::array());
}

TEST_F(Handler, ListConversionsHasTwentyInputs) {
  const auto answer = invoke("list_conversions");
  ASSERT_TRUE(answer && answer->ok);
  // Fatal as well, since front and back need a list that is not empty. Together the three checks
  // hold the size and both ends of the conversion table in place.
  ASSERT_EQ(answer->value.size(), 20u);
  EXPECT_EQ(answer->value.front()["input"], "png");
  EXPECT_EQ(answer->value.back()["input"], "pdf");
  for (const auto& entry : answer->value) {
    // Use counts belong to get_targets, which knows the source file; this list must stay free of
    // them.
    for (const auto& output : entry["outputs"]) EXPECT_FALSE(output.contains("uses"));
  }
}

TEST_F(Handler, WindowCommandsWithoutWindowSucceed) {
  shell_.has_window = false;
  // With no window there is nothing to act on, and these commands then succeed with a null value
  // instead of reporting an error.
  for (const auto& [name, args] : std::vector<std::pair<std::string, json>>{
           {"set_window_expanded", {{"expanded", true}}}, {"set_tour_window", {{"active", true}}}, {"start_drag", {}}}) {
    const auto answer = invoke(name, args);
    ASSERT_TRUE(answer && answer->ok) << name;
    EXPECT_TRUE(answer->value.is_null());
  }
  // A missing window is treated differently from a failing one: the setting is still changed,
  // whereas a refusal by the window manager leaves it alone.
  EXPECT_TRUE(invoke("set_always_on_top", {{"enable", false}})->ok);
  EXPECT_FALSE(settings_snapshot(app_.settings()).always_on_top);
}

TEST_F(Handler, QuitAsksTheShellToExit) {
  ASSERT_TRUE(invoke("quit_app")->ok);
  EXPECT_EQ(shell_.exit_code, 0);
}

TEST_F(Handler, OpenSupportHandsTheAddressOver) {
  ASSERT_TRUE(invoke("open_support")->ok);
  // Fatal, because the next line reads the first element.
  ASSERT_EQ(desktop_.opened.size(), 1u);
  EXPECT_EQ(desktop_.opened[0],
            "https://quintavellora.app/support/tools/?product=quintavellora&appVersion=0.2.5&platform=linux");
  // The desktop's reason is passed on behind a fixed prefix, as with the window error above.
  desktop_.open_error = "no handler for https";
  EXPECT_EQ(error_of("open_support"), "Couldn't open your browser: no handler for https");
}

TEST_F(Handler, PickersAnswerTheSettings) {
  // An empty choice stands for a cancelled dialog. That is a success answering the unchanged
  // settings, and nothing is written to disk.
  shell_.folder_choice.reset();
  auto answer = invoke("pick_save_dir");
  ASSERT_TRUE(answer && answer->ok);
  EXPECT_EQ(answer->value.dump(), settings_to_json(Settings{}));
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "settings.json"));

  shell_.folder_choice = "/home/me/Converted";
  answer = invoke("pick_save_dir");
  ASSERT_TRUE(answer && answer->ok);
  EXPECT_EQ(answer->value["save_dir"], "/home/me/Converted");
  EXPECT_EQ(load_settings().save_dir, "/home/me/Converted");

  // A picked file that cannot be read must fail without leaving an icon file behind. The exact
  // wording is not fixed here.
  shell_.image_choice = data_home_.path() / "missing.png";
  const std::string error = error_of("pick_icon");
  EXPECT_FALSE(error.starts_with("<ok")) << error;
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "custom_icon.png"));
}

}  // namespace
}  // namespace qv::app
