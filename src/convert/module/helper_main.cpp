// The converters as a child program: the window and the headless driver run each
// conversion's converter step here, so that whatever a file does to it ends with it.
#include <span>

#include "convert/child_run.h"
#include "kestrevane/setup/office_components.h"

#if defined(QV_CHILD_MIMALLOC)
#include <mimalloc.h>
#endif

int main(int argc, char** argv) {
#if defined(QV_CHILD_MIMALLOC)
  // Freed pages go back after 25 ms: the piece threads, kept for a whole conversion, take
  // them again for the next piece, where pages given back at once were faulted in anew
  // (a tenth of a long sheet's CPU, most of it in the kernel). Kept longer, they add to
  // the peak for no further gain.
  mi_option_set(mi_option_decommit_delay, 25);
#endif
  kestrevane::setup::register_office_components();
  const std::span<char* const> args(argv, static_cast<std::size_t>(argc));
  qv::convert::run_child_conversion(args.subspan(1));
}
