// The office helper's entry, in a file of its own: the helper links nothing of the
// general helper's converters.
#include "convert/child/child_run.h"
#include "convert/child/child_side.h"
#include "convert/child/office_dispatch.h"

namespace qv::convert::child {

void run_office_child_conversion(std::span<char* const> args) { child::serve(args, &dispatch_office_pdf, nullptr); }

}  // namespace qv::convert::child
