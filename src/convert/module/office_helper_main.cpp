// The office helper: the child program that converts Word, PowerPoint and Excel
// documents to PDF, with the office package and the libraries it needs alone.
#include <span>

#include "convert/child_run.h"
#include "kestrevane/setup/office_components.h"

#if defined(QV_CHILD_MIMALLOC)
#include <mimalloc.h>
#endif

int main(int argc, char** argv) {
#if defined(QV_CHILD_MIMALLOC)
  // As in the general helper, freed pages go back after 25 ms: a long Word document's
  // layout frees and takes again memory by the hundred megabytes, and pages given back
  // at once were faulted in anew (a fifth of its processor time, in the kernel).
  mi_option_set(mi_option_decommit_delay, 25);
#endif
  kestrevane::setup::register_office_components();
  const std::span<char* const> args(argv, static_cast<std::size_t>(argc));
  qv::convert::run_office_child_conversion(args.subspan(1));
}
