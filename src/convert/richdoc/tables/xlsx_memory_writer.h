// A one-sheet XLSX package built in memory, for routes that hand the workbook on rather
// than save it. The same cells always give the same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "convert/richdoc/tables/parallel_deflate.h"

namespace qv::convert::richdoc {

// The sheet part around its rows, and the level it is deflated at.
std::string sheet_xml_head();
inline constexpr std::string_view kSheetXmlEnd = "</sheetData></worksheet>";
inline constexpr int kSheetDeflateLevel = 6;

// The one-sheet package around a sheet part deflated elsewhere, written to `path`.
base::Result<void> save_sheet_package(const std::filesystem::path& path, DeflatedData sheet);

// The rows of sheetData as they are written, for both writers below.
class SheetDataXml {
 public:
  base::Result<void> number(std::uint64_t row, std::uint64_t col, double value);
  base::Result<void> text(std::uint64_t row, std::uint64_t col, std::string_view value);
  // Checks the place alone, for a cell left blank.
  base::Result<void> skip(std::uint64_t row, std::uint64_t col) const;
  std::string_view row_end() const { return row_open_ ? "</row>" : ""; }

  std::string xml;  // the finished rows and the open one; the owner may take it away

 private:
  base::Result<void> place(std::uint64_t row, std::uint64_t col);

  bool row_open_ = false;
  std::uint64_t row_ = 0;
  char row_number_[24] = {};  // the open row's number as written
  std::size_t row_number_size_ = 0;
  std::uint64_t next_col_ = 0;
};

class XlsxMemoryWriter {
 public:
  // Cells go in row order and, within a row, left to right; rows and columns count from 0.
  base::Result<void> number(std::uint64_t row, std::uint64_t col, double value);
  // Ill-formed UTF-8 becomes U+FFFD and characters XML cannot carry are dropped. An empty
  // text is still a text cell.
  base::Result<void> text(std::uint64_t row, std::uint64_t col, std::string_view value);

  // The package: content types, relationships, a workbook with the one sheet "Sheet1",
  // the sheet with inline strings, and the minimal styles.
  base::Result<std::vector<std::uint8_t>> package() const;

 private:
  SheetDataXml cells_;
};

// The same package written to a file as the cells come: the sheet is deflated in pieces
// on several threads while the rows are still being made, so only a few pieces and the
// deflated sheet are held. An empty text leaves its cell blank.
class XlsxFileWriter {
 public:
  explicit XlsxFileWriter(std::filesystem::path path);
  XlsxFileWriter(XlsxFileWriter&&) noexcept;
  XlsxFileWriter& operator=(XlsxFileWriter&&) noexcept;
  ~XlsxFileWriter();

  base::Result<void> number(std::uint64_t row, std::uint64_t col, double value);
  base::Result<void> text(std::uint64_t row, std::uint64_t col, std::string_view value);
  base::Result<void> save();

 private:
  base::Result<void> hand_on_full_piece();

  std::filesystem::path path_;
  SheetDataXml cells_;
  std::unique_ptr<ParallelDeflater> deflater_;
};

}  // namespace qv::convert::richdoc
