// The staging-file phase of the start-up clean-up: staging files left in the remembered
// output folders by conversions that did not end normally.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "convert/cleanup/cleanup_budget.h"

namespace qv::convert::cleanup {

inline constexpr std::size_t kCleanupMaxFolders = 16;

// ".zamq-", 20 lower-case hex digits, ".", 1 to 8 ASCII letters or digits.
bool is_staging_file_name(std::string_view name);

// Removes stale staging files from the first 16 folders.
void cleanup_staging_files(const std::vector<std::filesystem::path>& folders, CleanupBudget& budget);

}  // namespace qv::convert::cleanup
