// An XLS workbook opened with libfreexl, and what its workbook stream holds that the
// library does not give back: the cached results of formula cells.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace qv::convert::richdoc {

// A handle of the library; where the library drops a workbook that Excel or LibreOffice
// reads whole (it answers success without a handle: a cell holding empty text, a sheet
// declaring its range too small), the handle reads a mended copy, and the copy goes with
// the handle.
class XlsBook {
 public:
  XlsBook() = default;
  XlsBook(const XlsBook&) = delete;
  XlsBook& operator=(const XlsBook&) = delete;
  XlsBook(XlsBook&& other) noexcept;
  XlsBook& operator=(XlsBook&& other) noexcept;
  ~XlsBook();

  const void* get() const { return handle_; }

  // Sheet (as the library numbers them), row and column.
  using CellAt = std::tuple<unsigned, std::uint32_t, std::uint16_t>;
  // A cell of the source that holds empty text, which the mended copy keeps blank.
  bool holds_empty_text(unsigned sheet, std::uint32_t row, std::uint16_t col) const {
    return empty_text_.contains({sheet, row, col});
  }

  // FREEXL_OK or the library's error code; a workbook it drops gives FREEXL_CRAFTED_FILE.
  // `info_only` opens it for the sheet list alone.
  static int open(const std::filesystem::path& path, XlsBook& out, bool info_only = false);

 private:
  void release();
  const void* handle_ = nullptr;
  std::optional<std::filesystem::path> copy_;
  std::set<CellAt> empty_text_;
};

// A formula cell's last result as the file keeps it.
struct XlsErrorCode {
  std::uint8_t code = 0;
};
struct XlsFormulaResult {
  std::uint32_t row = 0;
  std::uint16_t col = 0;
  std::uint16_t xf = 0;  // the cell's format record
  std::variant<double, bool, std::string, XlsErrorCode> value;
};

// The formula results of the first worksheet, with the number formats and the format
// record of each style, so a date result can be told.
struct XlsFormulaCells {
  unsigned worksheet = 0;  // the first worksheet's number among the library's sheets
  std::vector<XlsFormulaResult> cells;
  std::map<std::uint32_t, std::string> formats;  // custom number formats by id
  std::vector<std::uint32_t> xf_formats;        // the number format of each format record
};

// None when the file has no readable workbook stream.
std::optional<XlsFormulaCells> read_xls_formula_cells(const std::filesystem::path& path);

}  // namespace qv::convert::richdoc
