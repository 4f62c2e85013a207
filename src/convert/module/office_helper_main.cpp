// The office helper: the child program that converts Word, PowerPoint and Excel
// documents to PDF, with the office package and the libraries it needs alone.
#include <algorithm>
#include <span>
#include <string_view>

#include "convert/child_run.h"
#include "convert/module/child_allocator.h"
#include "kestrevane/setup/office_components.h"

namespace {

bool converts(std::span<char* const> args, std::string_view extension) {
  return std::any_of(args.begin(), args.end(), [&](const char* arg) { return std::string_view(arg) == extension; });
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char* const> args(argv, static_cast<std::size_t>(argc));
  // Decks give freed pages back at once: kept, they put a quarter to a third on their
  // peaks for little time.
  if (converts(args.subspan(1), "ext=docx") || converts(args.subspan(1), "ext=xlsx")) {
    qv::convert::keep_freed_pages_briefly();
  } else {
    qv::convert::return_freed_pages_at_once();
  }
  kestrevane::setup::register_office_components();
  qv::convert::run_office_child_conversion(args.subspan(1));
}
