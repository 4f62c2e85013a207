// The converters as a child program: the window and the headless driver run each
// conversion's converter step here, so that whatever a file does to it ends with it.
#include <span>

#include "convert/child/child_run.h"
#include "convert/child/module/child_allocator.h"
#include "kestrevane/setup/office_components.h"

int main(int argc, char** argv) {
  qv::convert::keep_freed_pages_briefly();
  kestrevane::setup::register_office_components();
  const std::span<char* const> args(argv, static_cast<std::size_t>(argc));
  qv::convert::child::run_child_conversion(args.subspan(1));
}
