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

// Freed pages go back after a second: long enough that a piece's compile, which frees
// and takes again its frames and caches while the other pieces run, finds its own pages
// still in place. Each page given back is a TLB shootdown on every core running one of
// the compile threads and a fault when it is taken again: on every core that was more
// time in the kernel than in the conversion. Whole segments the heap no longer uses
// still go back on their own schedule.
inline void keep_freed_pages_through_pieces() {
#if defined(QV_CHILD_MIMALLOC)
  mi_option_set(mi_option_decommit_delay, 1000);
#endif
}

}  // namespace qv::convert
