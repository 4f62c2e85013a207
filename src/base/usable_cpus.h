// How many threads are worth starting for work spread over the CPUs.
#pragma once

#include <cstddef>

namespace qv::base {

// The CPUs this process may run on. Under taskset or a container's CPU set that can be
// far fewer than the machine has. Zero when the system does not tell.
std::size_t usable_cpus();

}  // namespace qv::base
