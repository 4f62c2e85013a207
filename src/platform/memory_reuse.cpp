#include "platform/memory_reuse.h"

#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qv::platform {
namespace {

// Below this a buffer comes from the heap, where its pages are reused once freed; the
// allocator's own limit for the setting.
constexpr std::size_t kMapThreshold = std::size_t{32} << 20;
// Free memory at the heap's top is given back only beyond this.
constexpr std::size_t kTrimThreshold = std::size_t{256} << 20;

}  // namespace

void keep_freed_memory_for_reuse() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMapThreshold));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kTrimThreshold));
#endif
}

void return_freed_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace qv::platform
