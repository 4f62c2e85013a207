// What one phase of the start-up clean-up may spend, and the age from which a leftover
// counts as stale.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

namespace qv::convert::cleanup {

inline constexpr std::uint32_t kCleanupEntryBudget = 20'000;
inline constexpr std::chrono::seconds kCleanupTimeBudget{3};
inline constexpr std::int64_t kStaleAgeSeconds = 2 * 60 * 60;

class CleanupBudget {
 public:
  CleanupBudget(std::uint32_t entries = kCleanupEntryBudget,
                std::chrono::steady_clock::duration time = kCleanupTimeBudget)
      : entries_(entries), deadline_(std::chrono::steady_clock::now() + time) {}

  // Takes one entry's worth; false once the entries or the time are used up.
  bool spend() {
    if (entries_ == 0 || std::chrono::steady_clock::now() > deadline_) return false;
    --entries_;
    return true;
  }

 private:
  std::uint32_t entries_;
  std::chrono::steady_clock::time_point deadline_;
};

// True when `now` is not before `modified` and at least two hours after it.
bool older_than_two_hours(const std::timespec& modified, const std::timespec& now);
bool older_than_two_hours(const std::timespec& modified);

}  // namespace qv::convert::cleanup
