/*
 * The settings commands that need no dialog. Each change goes through update_settings, which saves
 * it and answers the new record; the window and the icon file are dealt with before that.
 */
#include "app/settings_commands.h"

#include "base/utf8.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace qv::app {
namespace {

void delete_custom_icon() {
  // The result is dropped, so a file that is missing or cannot be removed does not stop the reset.
  if (const auto path = custom_icon_path()) (void)platform::remove_file(*path);
}

}  // namespace

Settings get_settings(App& app) { return settings_snapshot(app.settings()); }

base::Result<Settings> set_always_on_top(App& app, bool enable) {
  // The window goes first: if it refuses, nothing is saved. Without a window the setting is still
  // stored.
  if (Window* window = app.shell().main_window()) {
    if (auto set = window->set_always_on_top(enable); !set) {
      return base::fail("Failed to set window always on top: " + set.error());
    }
  }
  return update_settings(app.settings(), [enable](Settings& s) { s.always_on_top = enable; });
}

base::Result<Settings> set_open_folder_on_done(App& app, bool enable) {
  return update_settings(app.settings(), [enable](Settings& s) { s.open_folder_on_done = enable; });
}

base::Result<Settings> reset_save_dir(App& app) {
  return update_settings(app.settings(), [](Settings& s) { s.save_dir.reset(); });
}

base::Result<Settings> reset_icon(App& app) {
  delete_custom_icon();
  return update_settings(app.settings(), [](Settings& s) { s.custom_icon = false; });
}

base::Result<Settings> reset_settings(App& app) {
  // True matches the default of always_on_top in Settings, so the window agrees with the record
  // reset below; a refusal is ignored.
  if (Window* window = app.shell().main_window()) (void)window->set_always_on_top(true);
  delete_custom_icon();
  return update_settings(app.settings(), [](Settings& s) { s = Settings{}; });
}

std::string get_app_data_dir() {
  const auto folder = platform::app_data_folder();
  if (!folder) return "Unknown";
  return base::decode_utf8_lossy(folder->native());
}

}  // namespace qv::app
