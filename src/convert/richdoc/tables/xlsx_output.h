// A one-sheet XLSX file written row by row to its final path. Rows go out as they are
// finished, so memory stays flat however long the sheet is; rows must come in order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "base/result.h"

namespace qv::convert::richdoc {

class XlsxOutput {
 public:
  static base::Result<XlsxOutput> create(const std::filesystem::path& path);
  XlsxOutput(XlsxOutput&&) noexcept;
  XlsxOutput& operator=(XlsxOutput&&) noexcept;
  ~XlsxOutput();

  base::Result<void> number(std::uint64_t row, std::uint64_t col, double value);
  // An empty text leaves the cell blank: the format has no empty text cell to write.
  base::Result<void> text(std::uint64_t row, std::uint64_t col, std::string_view value);
  base::Result<void> boolean(std::uint64_t row, std::uint64_t col, bool value);
  // Writes the package to the path.
  base::Result<void> save();

 private:
  struct Book;
  explicit XlsxOutput(std::unique_ptr<Book> book);
  std::unique_ptr<Book> book_;
};

}  // namespace qv::convert::richdoc
