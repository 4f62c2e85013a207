#include "convert/richdoc/docs/xlsx_book.h"

#include <xlsxwriter.h>

#include <utility>

namespace qv::convert::richdoc {
namespace {

base::Error writer_error(lxw_error code) { return base::fail(lxw_strerror(code)); }

base::Result<void> checked(lxw_error code) {
  if (code != LXW_NO_ERROR) return writer_error(code);
  return base::ok();
}

bool in_sheet(std::uint64_t row, std::uint64_t col) { return row < LXW_ROW_MAX && col < LXW_COL_MAX; }

}  // namespace

struct XlsxBook::Book {
  lxw_workbook* workbook = nullptr;
  lxw_worksheet* sheet = nullptr;
  std::string path;

  Book() = default;
  Book(const Book&) = delete;
  Book& operator=(const Book&) = delete;
  // An unsaved workbook is still closed to free it; the engine discards the file.
  ~Book() {
    if (workbook != nullptr) workbook_close(workbook);
  }
};

XlsxBook::XlsxBook(std::unique_ptr<Book> book) : book_(std::move(book)) {}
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
  if (sheet == nullptr) sheet = workbook_add_worksheet(book_->workbook, nullptr);
  if (sheet == nullptr) return base::fail("Couldn't add a worksheet to the XLSX workbook.");
  book_->sheet = sheet;
  return base::ok();
}

base::Result<void> XlsxBook::number(std::uint64_t row, std::uint64_t col, double value) {
  if (!in_sheet(row, col)) return writer_error(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
  return checked(worksheet_write_number(book_->sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                        value, nullptr));
}

base::Result<void> XlsxBook::text(std::uint64_t row, std::uint64_t col, std::string_view value) {
  if (!in_sheet(row, col)) return writer_error(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
  if (value.empty()) return base::ok();
  const std::string owned(value);
  return checked(worksheet_write_string(book_->sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                        owned.c_str(), nullptr));
}

base::Result<void> XlsxBook::save() {
  lxw_workbook* const workbook = std::exchange(book_->workbook, nullptr);
  return checked(workbook_close(workbook));
}

}  // namespace qv::convert::richdoc
