// The start-up clean-up: stale staging files, then stale temporary font folders, each
// phase with its own budget. Silent: whatever it cannot prove stale stays.
#pragma once

#include <filesystem>
#include <vector>

namespace qv::app {

struct CleanupPlan {
  std::vector<std::filesystem::path> output_folders;
  std::filesystem::path temp_folder;
};

void cleanup_stale_files(const CleanupPlan& plan);

// With the remembered output folders and the system's temporary folder.
void cleanup_stale_files();

// Runs cleanup_stale_files() on a detached thread; a thread that cannot be started ends
// the process.
void start_cleanup_thread();

}  // namespace qv::app
