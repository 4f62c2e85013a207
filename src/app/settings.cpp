/*
 * Turns the settings record into JSON and back, and keeps the file in step with the live copy.
 * Reading is all or nothing: one bad value rejects the text, and loading then falls back to the
 * defaults. A change is made on the live record under its lock, written out after the lock is
 * released, and rolled back if the write fails.
 */
#include "app/settings.h"

#include <cstdint>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "app/state_file.h"
#include "platform/folders.h"

namespace qv::app {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Null means no folder is set; any other non-string type rejects the file.
bool read_save_dir(const Json& value, Settings& out) {
  if (value.is_null()) {
    out.save_dir.reset();
    return true;
  }
  if (!value.is_string()) return false;
  out.save_dir = value.get<std::string>();
  return true;
}

bool read_flag(const Json& value, bool& out) {
  if (!value.is_boolean()) return false;
  out = value.get<bool>();
  return true;
}

// Starts from the defaults, so missing keys keep them, and unknown keys are skipped:
// {"always_on_top": false, "x": 1} changes just that one flag.
std::optional<Settings> from_object(const Json& object) {
  Settings s;
  for (const auto& [key, value] : object.items()) {
    bool ok = true;
    if (key == "save_dir") ok = read_save_dir(value, s);
    else if (key == "custom_icon") ok = read_flag(value, s.custom_icon);
    else if (key == "always_on_top") ok = read_flag(value, s.always_on_top);
    else if (key == "open_folder_on_done") ok = read_flag(value, s.open_folder_on_done);
    if (!ok) return std::nullopt;
  }
  return s;
}

// Reads the fields by position: [null, true] sets custom_icon and leaves the other flags at their
// defaults.
std::optional<Settings> from_array(const Json& array) {
  // With at most 4 elements i stays at 3 or below, so flags[i - 1] never passes index 2.
  if (array.size() > 4) return std::nullopt;
  Settings s;
  bool* const flags[] = {&s.custom_icon, &s.always_on_top, &s.open_folder_on_done};
  for (std::size_t i = 0; i < array.size(); ++i) {
    const bool ok = i == 0 ? read_save_dir(array[i], s) : read_flag(array[i], *flags[i - 1]);
    if (!ok) return std::nullopt;
  }
  return s;
}

// The ordered type keeps insertion order, so these assignments fix the order in the file and in
// answers; plain json would sort the keys.
OrderedJson to_ordered(const Settings& s) {
  OrderedJson j = OrderedJson::object();
  j["save_dir"] = s.save_dir ? OrderedJson(*s.save_dir) : OrderedJson(nullptr);
  j["custom_icon"] = s.custom_icon;
  j["always_on_top"] = s.always_on_top;
  j["open_folder_on_done"] = s.open_folder_on_done;
  return j;
}

std::optional<std::filesystem::path> settings_path() {
  auto folder = platform::app_data_folder();
  if (!folder) return std::nullopt;
  return *folder / kSettingsFileName;
}

}  // namespace

std::optional<Settings> parse_settings(std::string_view text) {
  // The library would skip a byte-order mark silently; the file's grammar has none.
  if (text.starts_with(kBom)) return std::nullopt;
  bool duplicate = false;
  std::set<std::string> top_keys;
  // The parser lets a repeated key overwrite the earlier value, so repeats are caught here. Depth
  // 1 is the outermost object; keys nested deeper may repeat. Returning true keeps the parsed
  // value.
  const Json::parser_callback_t note_keys = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (depth == 1 && event == Json::parse_event_t::key && !top_keys.insert(parsed.get<std::string>()).second) {
      duplicate = true;
    }
    return true;
  };
  const Json value = Json::parse(text.begin(), text.end(), note_keys, /*allow_exceptions=*/false);
  if (value.is_discarded() || duplicate) return std::nullopt;
  if (value.is_object()) return from_object(value);
  if (value.is_array()) return from_array(value);
  return std::nullopt;
}

OrderedJson settings_json_value(const Settings& settings) { return to_ordered(settings); }

std::string settings_file_text(const Settings& settings) {
  // A string that is not valid UTF-8 gets replacement characters; the default handler would throw.
  return to_ordered(settings).dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string settings_to_json(const Settings& settings) {
  return to_ordered(settings).dump(-1, ' ', false, Json::error_handler_t::replace);
}

Settings load_settings() {
  const auto path = settings_path();
  if (!path) return {};
  const auto text = read_state_file(*path, std::numeric_limits<std::size_t>::max());
  if (!text) return {};
  return parse_settings(*text).value_or(Settings{});
}

base::Result<void> save_settings(const Settings& settings) {
  const auto path = settings_path();
  if (!path) return base::fail("Couldn't open the app data folder");
  return write_state_file(*path, settings_file_text(settings));
}

std::optional<std::filesystem::path> custom_icon_path() {
  auto folder = platform::app_data_folder();
  if (!folder) return std::nullopt;
  return *folder / kCustomIconFileName;
}

Settings settings_snapshot(SettingsState& state) {
  auto lock = state.lock();
  if (lock.poisoned()) return {};
  return lock.value();
}

base::Result<Settings> update_settings(SettingsState& state, const std::function<void(Settings&)>& change) {
  Settings before;
  Settings after;
  {
    auto lock = state.lock();
    if (lock.poisoned()) return base::fail("settings lock poisoned");
    // Copied before the change, which edits the live record directly; this is what a failed save
    // restores.
    before = lock.value();
    // The callback runs with the lock held, so it must not lock state itself.
    change(lock.value());
    after = lock.value();
  }
  if (auto saved = save_settings(after); !saved) {
    auto lock = state.lock();
    if (!lock.poisoned()) lock.value() = before;
    return base::fail("Failed to save settings: " + saved.error());
  }
  return after;
}

}  // namespace qv::app
