// The office helper: the child program that converts Word, PowerPoint and Excel
// documents to PDF, with the office package and the libraries it needs alone.
#include <span>

#include "convert/child/child_run.h"
#include "convert/child/module/child_allocator.h"
#include "kestrevane/setup/office_components.h"

int main(int argc, char** argv) {
  const std::span<char* const> args(argv, static_cast<std::size_t>(argc));
  qv::convert::keep_freed_pages_through_pieces();
  kestrevane::setup::register_office_components();
  qv::convert::child::run_office_child_conversion(args.subspan(1));
}
