// The two settings commands that ask the user with a native dialog.
#pragma once

#include <filesystem>

#include "app/app.h"
#include "app/call.h"
#include "base/result.h"

namespace qv::app {

inline constexpr std::uint32_t kIconSide = 256;

// Checks, decodes (by the file's extension), fits within 256 x 256 and writes a PNG over
// `destination` in place.
base::Result<void> load_icon_image(const std::filesystem::path& source, const std::filesystem::path& destination);

// Run on a runtime worker; answer through the main loop.
void pick_save_dir_task(App& app, Call call);
void pick_icon_task(App& app, Call call);

}  // namespace qv::app
