#include "app/cleanup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "app/cleanup_budget.h"
#include "app/cleanup_staging.h"
#include "app/tempfonts.h"
#include "convert/output.h"
#include "platform/folders.h"
#include "platform/process_liveness.h"

namespace qv::app {

bool older_than_two_hours(const std::timespec& modified, const std::timespec& now) {
  if (now.tv_sec < modified.tv_sec || (now.tv_sec == modified.tv_sec && now.tv_nsec < modified.tv_nsec)) return false;
  // now >= modified, so the unsigned difference of the seconds is exact.
  const std::uint64_t seconds = static_cast<std::uint64_t>(now.tv_sec) - static_cast<std::uint64_t>(modified.tv_sec);
  const auto stale = static_cast<std::uint64_t>(kStaleAgeSeconds);
  return seconds > stale || (seconds == stale && now.tv_nsec >= modified.tv_nsec);
}

bool older_than_two_hours(const std::timespec& modified) {
  std::timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  return older_than_two_hours(modified, now);
}

void cleanup_stale_files(const CleanupPlan& plan) {
  CleanupBudget staging_budget;
  cleanup_staging_files(plan.output_folders, staging_budget);
  CleanupBudget fonts_budget;
  cleanup_font_folders(plan.temp_folder, fonts_budget, static_cast<std::uint32_t>(::getpid()),
                       platform::is_process_alive);
}

void cleanup_stale_files() {
  cleanup_stale_files(CleanupPlan{convert::OUTPUT_DIRS.snapshot(), platform::temp_folder()});
}

void start_cleanup_thread() {
  try {
    std::thread([] { cleanup_stale_files(); }).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", e.what());
    std::abort();
  }
}

}  // namespace qv::app
