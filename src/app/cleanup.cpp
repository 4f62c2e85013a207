/*
 * Clears leftovers of earlier work, staging files first and font folders second, on a background
 * thread that start-up need not wait for.
 */
#include "app/cleanup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "convert/cleanup/cleanup_budget.h"
#include "convert/cleanup/cleanup_staging.h"
#include "convert/common/output.h"
#include "convert/cleanup/tempfonts.h"
#include "platform/folders.h"
#include "platform/process_liveness.h"

namespace qv::app {

void cleanup_stale_files(const CleanupPlan& plan) {
  convert::cleanup::CleanupBudget staging_budget;
  convert::cleanup::cleanup_staging_files(plan.output_folders, staging_budget);
  convert::cleanup::CleanupBudget fonts_budget;
  convert::cleanup::cleanup_font_folders(plan.temp_folder, fonts_budget, static_cast<std::uint32_t>(::getpid()),
                                platform::is_process_alive);
}

void cleanup_stale_files() {
  cleanup_stale_files(CleanupPlan{convert::OUTPUT_DIRS.snapshot(), platform::temp_folder()});
}

void start_cleanup_thread() {
  try {
    // Nobody joins this thread, so it borrows nothing from its starter and gathers its plan
    // itself. The std::thread constructor throws std::system_error when no thread can be created.
    std::thread([] { cleanup_stale_files(); }).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", e.what());
    std::abort();
  }
}

}  // namespace qv::app
