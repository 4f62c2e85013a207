#pragma once

#include <freexl.h>

namespace qv::convert::richdoc {

// The XLS reader's calls, bound when a workbook is first opened: only .xls conversions
// need them, and every office conversion loaded the library at start.
struct FreexlLibrary {
  decltype(&::freexl_open) open = nullptr;
  decltype(&::freexl_open_info) open_info = nullptr;
  decltype(&::freexl_close) close = nullptr;
  decltype(&::freexl_get_info) get_info = nullptr;
  decltype(&::freexl_select_active_worksheet) select_active_worksheet = nullptr;
  decltype(&::freexl_worksheet_dimensions) worksheet_dimensions = nullptr;
  decltype(&::freexl_get_cell_value) get_cell_value = nullptr;
};

// Null when the library or one of its calls cannot be found.
const FreexlLibrary* freexl_library();

// What XlsBook::open answers when the library is missing; none of the library's own.
inline constexpr int kXlsLibraryMissing = -1000;
inline constexpr const char* kXlsLibraryMissingMessage =
    "XLS workbooks can't be read: the XLS reader library (libfreexl) is missing.";

}  // namespace qv::convert::richdoc
