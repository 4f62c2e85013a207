// The set-up that runs once when the application starts, before the first command.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"

namespace qv::app {

inline constexpr std::size_t kOutputDirsReadLimit = 65'536;
inline constexpr std::size_t kOutputDirsLooked = 64;

// The `dirs` of "output_dirs.json": {"dirs":[...]} or [[...]]; nothing when invalid.
std::optional<std::vector<std::string>> parse_output_dirs(std::string_view text);

// The first 64 entries that are safe and not already kept, at most 16, in file order.
std::vector<std::filesystem::path> retain_output_dirs(const std::vector<std::string>& dirs);

// The list stored from the file (empty when it is missing or invalid).
std::vector<std::filesystem::path> load_output_dirs(const std::filesystem::path& file);

// Loads the settings into the app, sets up the window, loads the remembered output
// folders and calls `start_cleanup` — unless the application data folder is unavailable.
void setup_app(App& app, const std::function<void()>& start_cleanup);
void setup_app(App& app);

}  // namespace qv::app
