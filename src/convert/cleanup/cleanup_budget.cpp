/*
 * Tells whether a modification time lies at least two hours back; a time in the future or an
 * unreadable clock counts as not old.
 */
#include "convert/cleanup/cleanup_budget.h"

#include <cstdint>

namespace qv::convert::cleanup {

bool older_than_two_hours(const std::timespec& modified, const std::timespec& now) {
  if (now.tv_sec < modified.tv_sec || (now.tv_sec == modified.tv_sec && now.tv_nsec < modified.tv_nsec)) return false;
  // now >= modified, so the unsigned difference of the seconds is exact.
  const std::uint64_t seconds = static_cast<std::uint64_t>(now.tv_sec) - static_cast<std::uint64_t>(modified.tv_sec);
  const auto stale = static_cast<std::uint64_t>(kStaleAgeSeconds);
  // On equal seconds the nanoseconds decide: 7200 s apart, with now at .3 and modified at .5, is
  // still short of two hours.
  return seconds > stale || (seconds == stale && now.tv_nsec >= modified.tv_nsec);
}

bool older_than_two_hours(const std::timespec& modified) {
  std::timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  return older_than_two_hours(modified, now);
}

}  // namespace qv::convert::cleanup
