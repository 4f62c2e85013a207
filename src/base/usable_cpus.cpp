/*
 * Counts the CPUs in the calling thread's affinity mask, or takes the hardware count when that
 * mask cannot be read.
 */
#include "base/usable_cpus.h"

#include <sched.h>

#include <thread>

namespace qv::base {

std::size_t usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<std::size_t>(CPU_COUNT(&set));
  }
  return std::thread::hardware_concurrency();
}

}  // namespace qv::base
