/*
 * Creates an XLSX file through libxlsxwriter, with the workbook state held in a Book that each
 * call forwards to.
 */
#include "convert/richdoc/docs/xlsx_book.h"

#include <utility>

#include "convert/richdoc/tables/lxw_workbook.h"

namespace qv::convert::richdoc {

struct XlsxBook::Book : LxwWorkbook {};

XlsxBook::XlsxBook(std::unique_ptr<Book> book) : book_(std::move(book)) {}
// The moves and the destructor are defaulted here, after Book is complete, because unique_ptr
// needs the full type to delete it.
XlsxBook::XlsxBook(XlsxBook&&) noexcept = default;
XlsxBook& XlsxBook::operator=(XlsxBook&&) noexcept = default;
XlsxBook::~XlsxBook() = default;

base::Result<XlsxBook> XlsxBook::create(const std::filesystem::path& path) {
  auto book = std::make_unique<Book>();
  book->path = path.string();
  book->workbook = workbook_new(book->path.c_str());
  if (book->workbook == nullptr) return base::fail("Couldn't create the XLSX workbook.");
  return XlsxBook(std::move(book));
}

base::Result<void> XlsxBook::add_sheet(const std::string& name) {
  lxw_worksheet* sheet = workbook_add_worksheet(book_->workbook, name.c_str());
  // The library refuses names that are too long, already used or contain forbidden characters. A
  // null name makes it choose a default such as "Sheet1", so a bad name does not stop the export.
  if (sheet == nullptr) sheet = workbook_add_worksheet(book_->workbook, nullptr);
  if (sheet == nullptr) return base::fail("Couldn't add a worksheet to the XLSX workbook.");
  // The newest sheet becomes the book's current one.
  book_->sheet = sheet;
  return base::ok();
}

base::Result<void> XlsxBook::number(std::uint64_t row, std::uint64_t col, double value) {
  return book_->number(row, col, value);
}

base::Result<void> XlsxBook::text(std::uint64_t row, std::uint64_t col, std::string_view value) {
  return book_->text(row, col, value);
}

base::Result<void> XlsxBook::save() { return book_->save(); }

}  // namespace qv::convert::richdoc
