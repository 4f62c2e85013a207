// The inline commands that read and change the settings.
#pragma once

#include <string>

#include "app/app.h"
#include "base/result.h"

namespace qv::app {

Settings get_settings(App& app);
base::Result<Settings> set_always_on_top(App& app, bool enable);
base::Result<Settings> set_open_folder_on_done(App& app, bool enable);
base::Result<Settings> reset_save_dir(App& app);
base::Result<Settings> reset_icon(App& app);
base::Result<Settings> reset_settings(App& app);
// The folder's path, or "Unknown".
std::string get_app_data_dir();

}  // namespace qv::app
