// The user's four settings, their file "settings.json" and the one live copy behind a
// mutex that every command reads and changes.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/guarded.h"
#include "base/result.h"

namespace qv::app {

struct Settings {
  std::optional<std::string> save_dir;
  bool custom_icon = false;
  bool always_on_top = true;
  bool open_folder_on_done = false;

  bool operator==(const Settings&) const = default;
};

using SettingsState = Guarded<Settings>;

inline constexpr std::string_view kSettingsFileName = "settings.json";
inline constexpr std::string_view kCustomIconFileName = "custom_icon.png";

// The strict reading: nothing when the text is not a valid settings file.
std::optional<Settings> parse_settings(std::string_view text);

// The file's written form: indented by two spaces, no line break after the last brace.
std::string settings_file_text(const Settings& settings);

// The record as the JSON value commands answer, members in field order.
nlohmann::ordered_json settings_json_value(const Settings& settings);

// The compact answer form of every command that answers the settings.
std::string settings_to_json(const Settings& settings);

// The defaults when the application data folder or the file is unavailable or invalid.
Settings load_settings();

base::Result<void> save_settings(const Settings& settings);

// The application data folder joined with "custom_icon.png".
std::optional<std::filesystem::path> custom_icon_path();

// A copy under the lock; the defaults when the lock is poisoned.
Settings settings_snapshot(SettingsState& state);

// Applies `change` under the lock, saves outside it, and puts the old record back when
// the save fails. Answers the new record or the message for the user.
base::Result<Settings> update_settings(SettingsState& state, const std::function<void(Settings&)>& change);

}  // namespace qv::app
