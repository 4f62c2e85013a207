// A workbook of several named sheets written to a path when saved. Cells are kept in
// memory until then, so sheets may be filled in any order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv::convert::richdoc {

class XlsxBook {
 public:
  static base::Result<XlsxBook> create(const std::filesystem::path& path);
  XlsxBook(XlsxBook&&) noexcept;
  XlsxBook& operator=(XlsxBook&&) noexcept;
  ~XlsxBook();

  // Adds a sheet and makes it the one written to; a name the format refuses leaves the
  // writer's own default name.
  base::Result<void> add_sheet(const std::string& name);
  base::Result<void> number(std::uint64_t row, std::uint64_t col, double value);
  // An empty text leaves the cell blank.
  base::Result<void> text(std::uint64_t row, std::uint64_t col, std::string_view value);
  base::Result<void> save();

 private:
  struct Book;
  explicit XlsxBook(std::unique_ptr<Book> book);
  std::unique_ptr<Book> book_;
};

}  // namespace qv::convert::richdoc
