// The font-folder phase of the start-up clean-up: folders of fonts unpacked from office
// documents whose owning process has ended.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "convert/cleanup/cleanup_budget.h"
#include "platform/process_liveness.h"

namespace qv::convert::cleanup {

// "kestrevane-docx-fonts-" or "kestrevane-pptx-fonts-", then PID-TIME-COUNTER in digits
// (1-10, 1-40 and 1-20 of them). Gives the owner's process id.
std::optional<std::uint32_t> font_folder_owner(std::string_view name);

// "font-", four digits, ".ttf", ".otf" or ".ttc".
bool is_font_file_name(std::string_view name);

using LivenessTest = std::function<platform::Liveness(std::uint32_t)>;

// Removes the stale font folders in `temp_folder` whose owner is gone or whose id now
// runs another program. A folder goes only when every entry in it is an old font file.
void cleanup_font_folders(const std::filesystem::path& temp_folder, CleanupBudget& budget,
                          std::uint32_t own_pid, const LivenessTest& liveness);

}  // namespace qv::convert::cleanup
