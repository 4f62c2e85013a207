// A delimited file as a one-sheet workbook held in memory.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "convert/richdoc/tables/xlsx_memory_writer.h"

namespace qv::convert::richdoc {

// `kind` "csv" reads with the comma, anything else with the tab. Record r lands in row
// r + 1 from column A; a field whose trimmed text is a finite decimal ("+5", "007",
// "2e3") is a number cell, any other field a text cell holding the field untrimmed.
base::Result<XlsxMemoryWriter> build_delimited_workbook(const std::filesystem::path& source, std::string_view kind);

}  // namespace qv::convert::richdoc
