// Comma- or tab-separated text to PDF: the rows become a workbook in memory, which the
// office package renders.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "convert/richdoc/docs/office_routes.h"

namespace qv::convert::richdoc {

// Messages carry the label "Spreadsheet to PDF"; nothing is written unless the PDF is.
base::Result<void> csv_to_pdf(const OfficeEngine& engine, const std::filesystem::path& source,
                              const std::filesystem::path& staging, std::string_view kind);

}  // namespace qv::convert::richdoc
