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
  // As in the general helper: freed pages go back at once.
  mi_option_set(mi_option_decommit_delay, 0);
#endif
  kestrevane::setup::register_office_components();
  const std::span<char* const> args(argv, static_cast<std::size_t>(argc));
  qv::convert::run_office_child_conversion(args.subspan(1));
}
