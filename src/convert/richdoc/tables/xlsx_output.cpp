#include "convert/richdoc/tables/xlsx_output.h"

#include <xlsxwriter.h>

#include <string>

namespace qv::convert::richdoc {
namespace {

constexpr std::uint64_t kMaxRows = LXW_ROW_MAX;
constexpr std::uint64_t kMaxCols = LXW_COL_MAX;

base::Error writer_error(lxw_error code) { return base::fail(lxw_strerror(code)); }

}  // namespace

struct XlsxOutput::Book {
  lxw_workbook* workbook = nullptr;
  lxw_worksheet* sheet = nullptr;
  std::string path;

  Book() = default;
  Book(const Book&) = delete;
  Book& operator=(const Book&) = delete;
  // An unsaved workbook is still closed, which writes what it has; the engine discards
  // that file along with the failed conversion.
  ~Book() {
    if (workbook != nullptr) workbook_close(workbook);
  }

  base::Result<void> place(std::uint64_t row, std::uint64_t col) const {
    if (row >= kMaxRows || col >= kMaxCols) return writer_error(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
    return base::ok();
  }
};

XlsxOutput::XlsxOutput(std::unique_ptr<Book> book) : book_(std::move(book)) {}
XlsxOutput::XlsxOutput(XlsxOutput&&) noexcept = default;
XlsxOutput& XlsxOutput::operator=(XlsxOutput&&) noexcept = default;
XlsxOutput::~XlsxOutput() = default;

base::Result<XlsxOutput> XlsxOutput::create(const std::filesystem::path& path) {
  auto book = std::make_unique<Book>();
  book->path = path.string();
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  book->workbook = workbook_new_opt(book->path.c_str(), &options);
  if (book->workbook == nullptr) return base::fail("Couldn't create the XLSX workbook.");
  book->sheet = workbook_add_worksheet(book->workbook, nullptr);
  if (book->sheet == nullptr) return base::fail("Couldn't add a worksheet to the XLSX workbook.");
  return XlsxOutput(std::move(book));
}

base::Result<void> XlsxOutput::number(std::uint64_t row, std::uint64_t col, double value) {
  if (auto placed = book_->place(row, col); !placed) return placed;
  const lxw_error code = worksheet_write_number(book_->sheet, static_cast<lxw_row_t>(row),
                                                static_cast<lxw_col_t>(col), value, nullptr);
  if (code != LXW_NO_ERROR) return writer_error(code);
  return base::ok();
}

base::Result<void> XlsxOutput::text(std::uint64_t row, std::uint64_t col, std::string_view value) {
  if (auto placed = book_->place(row, col); !placed) return placed;
  if (value.empty()) return base::ok();
  const std::string owned(value);
  const lxw_error code = worksheet_write_string(book_->sheet, static_cast<lxw_row_t>(row),
                                                static_cast<lxw_col_t>(col), owned.c_str(), nullptr);
  if (code != LXW_NO_ERROR) return writer_error(code);
  return base::ok();
}

base::Result<void> XlsxOutput::boolean(std::uint64_t row, std::uint64_t col, bool value) {
  if (auto placed = book_->place(row, col); !placed) return placed;
  const lxw_error code = worksheet_write_boolean(book_->sheet, static_cast<lxw_row_t>(row),
                                                 static_cast<lxw_col_t>(col), value ? 1 : 0, nullptr);
  if (code != LXW_NO_ERROR) return writer_error(code);
  return base::ok();
}

base::Result<void> XlsxOutput::save() {
  lxw_workbook* const workbook = std::exchange(book_->workbook, nullptr);
  const lxw_error code = workbook_close(workbook);
  if (code != LXW_NO_ERROR) return writer_error(code);
  return base::ok();
}

}  // namespace qv::convert::richdoc
