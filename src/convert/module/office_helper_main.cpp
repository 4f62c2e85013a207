// The office helper: the child program that converts Word, PowerPoint and Excel
// documents to PDF, with the office package and the libraries it needs alone.
#include <algorithm>
#include <span>
#include <string_view>

#include "convert/child_run.h"
#include "kestrevane/setup/office_components.h"

#if defined(QV_CHILD_MIMALLOC)
#include <mimalloc.h>
#endif

namespace {

bool converts_word_document(std::span<char* const> args) {
  return std::any_of(args.begin(), args.end(), [](const char* arg) { return std::string_view(arg) == "ext=docx"; });
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char* const> args(argv, static_cast<std::size_t>(argc));
#if defined(QV_CHILD_MIMALLOC)
  // A Word document's layout frees and takes again memory by the hundred megabytes, on
  // one thread: pages given back at once were faulted in anew, a fifth of its processor
  // time in the kernel. Kept 25 ms, as the general helper keeps them, most are taken again
  // first. Sheets and decks, laid out on several threads, give them back at once: kept,
  // they put a quarter to a third on their peaks for little time.
  mi_option_set(mi_option_decommit_delay, converts_word_document(args.subspan(1)) ? 25 : 0);
#endif
  kestrevane::setup::register_office_components();
  qv::convert::run_office_child_conversion(args.subspan(1));
}
