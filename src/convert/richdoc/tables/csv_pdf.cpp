/*
 * Turns delimited text into a PDF through a chain of in-memory results: the source becomes a
 * workbook, the workbook a package of bytes, and the office engine renders those bytes. Each step
 * needs the one before it, so the first failure returns its own error and the staging path is
 * written last.
 */
#include "convert/richdoc/tables/csv_pdf.h"

#include <cstdint>
#include <vector>

#include "convert/converters.h"
#include "convert/common/output.h"
#include "convert/richdoc/tables/delimited_workbook.h"
#include "platform/files.h"

namespace qv::convert::richdoc {

// A size that cannot be read counts as 1, so such a source passes the empty check and goes on to
// build_delimited_workbook.
base::Result<void> csv_to_pdf(const OfficeEngine& engine, const std::filesystem::path& source,
                              const std::filesystem::path& staging, std::string_view kind) {
  // A blank page would read as a conversion that worked.
  if (platform::file_size(source).value_or(1) == 0) return base::fail("The file is empty: there is nothing to convert.");
  base::Result<XlsxMemoryWriter> book = build_delimited_workbook(source, kind);
  if (!book) return std::move(book).take_error();
  base::Result<std::vector<std::uint8_t>> package = book->package();
  if (!package) return std::move(package).take_error();
  base::Result<std::vector<std::uint8_t>> pdf =
      office_bytes_to_pdf(engine, *package, kestrevane::Format::Xlsx, "Spreadsheet to PDF");
  if (!pdf) return std::move(pdf).take_error();
  return write_staging_bytes(staging, *pdf);
}

}  // namespace qv::convert::richdoc

namespace qv::convert {

base::Result<void> csv_to_pdf(const path& source, const path& staging, std::string_view kind) {
  return richdoc::csv_to_pdf(richdoc::installed_office_engine(), source, staging, kind);
}

}  // namespace qv::convert
