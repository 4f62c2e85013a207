// The conversion children's allocator settings.
#pragma once

#if defined(QV_CHILD_MIMALLOC)
#include <mimalloc.h>
#endif

namespace qv::convert {

// Freed pages go back after 25 ms: the piece threads, kept for a whole conversion, and a
// long document's layout take them again soon, where pages given back at once were
// faulted in anew (a fifth of the processor time of a long sheet or Word document, most
// of it in the kernel). Kept longer, they add to the peak for no further gain.
inline void keep_freed_pages_briefly() {
#if defined(QV_CHILD_MIMALLOC)
  mi_option_set(mi_option_decommit_delay, 25);
#endif
}

// Freed pages go back at once.
inline void return_freed_pages_at_once() {
#if defined(QV_CHILD_MIMALLOC)
  mi_option_set(mi_option_decommit_delay, 0);
#endif
}

}  // namespace qv::convert
