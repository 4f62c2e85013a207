// XLSX and XLSM to CSV or TSV in one pass over the first sheet: guarded, read and written
// as the rows come.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace qv::convert::richdoc {

// True when the sheet was written to `staging`; false, with nothing of it left there, when
// the sheet needs the general readers (its grammar, cells out of order, a damaged part). A
// failure is final, the guard's refusal or the workbook's, and leaves nothing there either.
base::Result<bool> xlsx_to_delimited_in_one_pass(const std::filesystem::path& source,
                                                 const std::filesystem::path& staging, char delimiter);

}  // namespace qv::convert::richdoc
