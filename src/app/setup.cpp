/*
 * Brings the application to its starting state: settings go to the window, then into the shared
 * settings, and the remembered output folders fill a process-wide list. That list passes through a
 * bounded read, a UTF-8 check, a strict parse and a filter. Failure in any of the first three
 * gives an empty list instead of an error.
 */
#include "app/setup.h"

#include <set>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "app/cleanup.h"
#include "app/state_file.h"
#include "base/utf8.h"
#include "convert/common/output.h"
#include "platform/folders.h"

namespace qv::app {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kOutputDirsFileName = "output_dirs.json";

// One entry that is not a string rejects the whole array, so a damaged list is not half used.
std::optional<std::vector<std::string>> strings_of(const Json& array) {
  if (!array.is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(array.size());
  for (const Json& item : array) {
    if (!item.is_string()) return std::nullopt;
    out.push_back(item.get<std::string>());
  }
  return out;
}

Settings initial_settings() {
  Settings settings = load_settings();
  // When the icon file is gone the flag is dropped in the returned settings; nothing is written
  // back to disk here.
  if (settings.custom_icon) {
    const auto icon = custom_icon_path();
    struct stat st {};
    if (!icon || ::stat(icon->c_str(), &st) != 0) settings.custom_icon = false;
  }
  return settings;
}

void apply_to_window(App& app, const Settings& settings) {
  Window* window = app.shell().main_window();
  if (window == nullptr) return;
  (void)window->set_always_on_top(settings.always_on_top);
  (void)window->set_logical_size(120.0, 120.0);
}

}  // namespace

std::optional<std::vector<std::string>> parse_output_dirs(std::string_view text) {
  // The JSON parser would skip a byte order mark, so it has to be refused by hand.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  // The parsed object keeps one value per key, so a repeat shows only during parsing:
  // {"dirs":[],"dirs":["/a"]} counts 2 and is refused. Depth 1 leaves out the keys of nested
  // objects.
  int dirs_seen = 0;
  const Json::parser_callback_t count_dirs = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (depth == 1 && event == Json::parse_event_t::key && parsed == "dirs") ++dirs_seen;
    return true;
  };
  const Json value = Json::parse(text.begin(), text.end(), count_dirs, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  if (value.is_object()) {
    if (dirs_seen != 1) return std::nullopt;
    return strings_of(value.at("dirs"));
  }
  // [["/a","/b"]] gives two entries, while ["/a"] fails because its element is not an array.
  if (value.is_array() && value.size() == 1) return strings_of(value[0]);
  return std::nullopt;
}

std::vector<std::filesystem::path> retain_output_dirs(const std::vector<std::string>& dirs) {
  std::vector<std::filesystem::path> kept;
  // Skipped entries use up the look limit too: a 65th entry is not examined even if fewer than 16
  // were kept.
  for (std::size_t i = 0; i < dirs.size() && i < kOutputDirsLooked && kept.size() < convert::OutputDirs::kMaxDirs;
       ++i) {
    if (!convert::check_path_safe(dirs[i])) continue;
    const std::filesystem::path dir(dirs[i]);
    bool seen = false;
    for (const std::filesystem::path& k : kept) seen = seen || convert::same_path(k, dir);
    if (!seen) kept.push_back(dir);
  }
  return kept;
}

std::vector<std::filesystem::path> load_output_dirs(const std::filesystem::path& file) {
  const auto text = read_state_file(file, kOutputDirsReadLimit);
  if (!text || !base::is_valid_utf8(*text)) return {};
  const auto dirs = parse_output_dirs(*text);
  if (!dirs) return {};
  return retain_output_dirs(*dirs);
}

void setup_app(App& app, const std::function<void()>& start_cleanup) {
  const Settings settings = initial_settings();
  apply_to_window(app, settings);
  app.settings().lock().value() = settings;
  const auto folder = platform::app_data_folder();
  if (!folder) return;
  const std::filesystem::path file = *folder / kOutputDirsFileName;
  // Set once per process: a second set-up leaves the list as the first one loaded it.
  if (convert::OUTPUT_DIRS_FILE.set(file)) convert::OUTPUT_DIRS.store(load_output_dirs(file));
  start_cleanup();
}

void setup_app(App& app) { setup_app(app, start_cleanup_thread); }

}  // namespace qv::app
