// The converters as a child program: the window and the headless driver run each
// conversion's converter step here, so that whatever a file does to it ends with it.
#include <span>

#include "convert/child_run.h"
#include "kestrevane/setup/office_components.h"
#include "platform/memory_reuse.h"

int main(int argc, char** argv) {
  qv::platform::keep_freed_memory_for_reuse();
  kestrevane::register_office_components();
  const std::span<char* const> args(argv, static_cast<std::size_t>(argc));
  return qv::convert::run_child_conversion(args.subspan(1));
}
