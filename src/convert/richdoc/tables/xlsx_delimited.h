// XLSX and XLSM to CSV or TSV in one pass over the first sheet: guarded, read and written
// as the rows come.
#pragma once

#include <cstddef>
#include <filesystem>

#include "base/result.h"

namespace qv::convert::richdoc {

// True when the sheet was written to `staging`; false, with nothing of it left there, when
// the sheet needs the general readers (its grammar, cells out of order, a damaged part). A
// failure is final, the guard's refusal or the workbook's, and leaves nothing there either.
// The sheet data is scanned in runs of whole rows, several at once, and written in order.
struct OnePassOptions {
  std::size_t run_bytes = std::size_t{2} << 20;  // at least, unless the part ends first
  std::size_t threads = 0;                       // none: the usable CPUs
};

base::Result<bool> xlsx_to_delimited_in_one_pass(const std::filesystem::path& source,
                                                 const std::filesystem::path& staging, char delimiter,
                                                 const OnePassOptions& options = {});

}  // namespace qv::convert::richdoc
