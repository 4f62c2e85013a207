#include "convert/compress/ordered_jobs.h"

#include <algorithm>

#include "base/usable_cpus.h"

namespace qv::convert::compress {

// Each job holds a decoded picture; a few more threads than this gain little and cost
// one more picture in memory each.
constexpr std::size_t kMaxCompressThreads = 8;

std::size_t default_compress_threads() {
  return std::clamp<std::size_t>(base::usable_cpus(), 1, kMaxCompressThreads);
}

}  // namespace qv::convert::compress
