/*
 * Writes a one-sheet XLSX file through libxlsxwriter. The create step makes the workbook and its
 * sheet, cells then pass through to the Book that holds both, and save ends the work.
 */
#include "convert/richdoc/tables/xlsx_output.h"

#include <utility>

#include "convert/richdoc/tables/lxw_workbook.h"

namespace qv::convert::richdoc {

// Named only as an incomplete type in the header, which so stays free of the library's own
// headers.
struct XlsxOutput::Book : LxwWorkbook {};

XlsxOutput::XlsxOutput(std::unique_ptr<Book> book) : book_(std::move(book)) {}
// Defaulted here because unique_ptr needs the complete Book to delete it.
XlsxOutput::XlsxOutput(XlsxOutput&&) noexcept = default;
XlsxOutput& XlsxOutput::operator=(XlsxOutput&&) noexcept = default;
XlsxOutput::~XlsxOutput() = default;

base::Result<XlsxOutput> XlsxOutput::create(const std::filesystem::path& path) {
  auto book = std::make_unique<Book>();
  book->path = path.string();
  lxw_workbook_options options{};
  // In this mode libxlsxwriter flushes a row once a later one begins, which is why rows must come
  // in order.
  options.constant_memory = LXW_TRUE;
  book->workbook = workbook_new_opt(book->path.c_str(), &options);
  if (book->workbook == nullptr) return base::fail("Couldn't create the XLSX workbook.");
  book->sheet = workbook_add_worksheet(book->workbook, nullptr);
  if (book->sheet == nullptr) return base::fail("Couldn't add a worksheet to the XLSX workbook.");
  return XlsxOutput(std::move(book));
}

base::Result<void> XlsxOutput::number(std::uint64_t row, std::uint64_t col, double value) {
  return book_->number(row, col, value);
}

base::Result<void> XlsxOutput::text(std::uint64_t row, std::uint64_t col, std::string_view value) {
  return book_->text(row, col, value);
}

base::Result<void> XlsxOutput::boolean(std::uint64_t row, std::uint64_t col, bool value) {
  // A refused place returns before the indices are cast to the library's own types.
  if (auto placed = book_->place(row, col); !placed) return placed;
  return lxw_checked(worksheet_write_boolean(book_->sheet, static_cast<lxw_row_t>(row),
                                             static_cast<lxw_col_t>(col), value ? 1 : 0, nullptr));
}

base::Result<void> XlsxOutput::save() { return book_->save(); }

}  // namespace qv::convert::richdoc
