// The first worksheet of a legacy binary workbook (XLS), through libfreexl. The library
// gives dates back as text; they are turned back into the serial numbers stored.
#include <freexl.h>

#include <chrono>
#include <optional>

#include "base/number_parse.h"
#include "convert/compound_file.h"
#include "convert/message.h"
#include "convert/richdoc/tables/sheet_formats.h"

namespace qv::convert::richdoc {
namespace {

std::string freexl_error(int code) {
  switch (code) {
    case FREEXL_FILE_NOT_FOUND: return "The XLS file could not be opened for reading.";
    case FREEXL_INSUFFICIENT_MEMORY: return "Not enough memory to read the XLS file.";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE: return "Not a valid XLS file: its container header is broken.";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return "Not a valid XLS file: it holds no workbook.";
    case FREEXL_CRAFTED_FILE: return "Not a valid XLS file: it is severely damaged.";
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER: return "The XLS file uses a text encoding that cannot be read.";
    default: return message("Couldn't read the XLS file (error {}).", code);
  }
}

class Workbook {
 public:
  explicit Workbook(const void* handle) : handle_(handle) {}
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;
  ~Workbook() { freexl_close(handle_); }
  const void* get() const { return handle_; }

 private:
  const void* handle_;
};

std::optional<int> field(std::string_view text, std::size_t at, std::size_t length) {
  if (text.size() < at + length) return std::nullopt;
  return base::parse_i32(text.substr(at, length), {.allow_plus = false});
}

// "YYYY-MM-DD": days after the epoch, as the 1900 system counts them (with its 29
// February 1900) or the 1904 system.
std::optional<double> date_serial(std::string_view text, bool epoch_1904) {
  const std::optional<int> y = field(text, 0, 4), m = field(text, 5, 2), d = field(text, 8, 2);
  if (!y || !m || !d) return std::nullopt;
  using namespace std::chrono;
  const year_month_day date{year{*y}, month{static_cast<unsigned>(*m)}, day{static_cast<unsigned>(*d)}};
  if (!date.ok()) return std::nullopt;
  const auto days = [](year_month_day ymd) { return sys_days(ymd).time_since_epoch().count(); };
  if (epoch_1904) return static_cast<double>(days(date) - days(year{1904} / January / 1));
  double serial = static_cast<double>(days(date) - days(year{1899} / December / 30));
  if (serial < 61) serial -= 1;  // before the 1900 system's phantom 29 February
  return serial;
}

// "HH:MM:SS" as a fraction of a day.
std::optional<double> time_fraction(std::string_view text) {
  const std::optional<int> h = field(text, 0, 2), m = field(text, 3, 2), s = field(text, 6, 2);
  if (!h || !m || !s) return std::nullopt;
  return (*h * 3600.0 + *m * 60.0 + *s) / 86400.0;
}

SheetCell date_cell(const FreeXL_CellValue& value, bool epoch_1904) {
  const std::string_view text = value.value.text_value == nullptr ? "" : value.value.text_value;
  std::optional<double> serial;
  if (value.type == FREEXL_CELL_DATE) serial = date_serial(text, epoch_1904);
  if (value.type == FREEXL_CELL_TIME) serial = time_fraction(text);
  if (value.type == FREEXL_CELL_DATETIME) {
    const std::optional<double> day = date_serial(text, epoch_1904);
    const std::optional<double> time = text.size() > 11 ? time_fraction(text.substr(11)) : std::nullopt;
    if (day && time) serial = *day + *time;
  }
  if (!serial) return std::string(text);
  return SheetDate{*serial};
}

SheetCell cell_of(const FreeXL_CellValue& value, bool epoch_1904) {
  switch (value.type) {
    case FREEXL_CELL_INT: return std::int64_t{value.value.int_value};
    case FREEXL_CELL_DOUBLE: return value.value.double_value;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: return std::string(value.value.text_value == nullptr ? "" : value.value.text_value);
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME: return date_cell(value, epoch_1904);
    default: return {};
  }
}

}  // namespace

base::Result<SheetGrid> read_xls_first_sheet(const std::filesystem::path& path) {
  switch (check_compound_file(path)) {
    case CompoundCheck::ok: break;
    case CompoundCheck::not_compound: return base::fail(freexl_error(FREEXL_CFBF_INVALID_SIGNATURE));
    case CompoundCheck::damaged: return base::fail(freexl_error(FREEXL_CRAFTED_FILE));
  }
  const void* handle = nullptr;
  const int opened = freexl_open(path.c_str(), &handle);
  if (opened != FREEXL_OK) {
    if (handle != nullptr) freexl_close(handle);
    return base::fail(freexl_error(opened));
  }
  const Workbook book(handle);
  unsigned int sheets = 0;
  if (const int got = freexl_get_info(book.get(), FREEXL_BIFF_SHEET_COUNT, &sheets); got != FREEXL_OK) {
    return base::fail(freexl_error(got));
  }
  if (sheets == 0) return base::fail("Workbook has no sheets");
  unsigned int date_mode = FREEXL_BIFF_DATEMODE_1900;
  if (const int got = freexl_get_info(book.get(), FREEXL_BIFF_DATEMODE, &date_mode); got != FREEXL_OK) {
    return base::fail(freexl_error(got));
  }
  const bool epoch_1904 = date_mode == FREEXL_BIFF_DATEMODE_1904;
  if (const int got = freexl_select_active_worksheet(book.get(), 0); got != FREEXL_OK) {
    return base::fail(freexl_error(got));
  }
  unsigned int rows = 0;
  unsigned short cols = 0;
  if (const int got = freexl_worksheet_dimensions(book.get(), &rows, &cols); got != FREEXL_OK) {
    return base::fail(freexl_error(got));
  }
  SheetGrid grid;
  for (unsigned int r = 0; r < rows; ++r) {
    for (unsigned short c = 0; c < cols; ++c) {
      FreeXL_CellValue value{};
      if (const int got = freexl_get_cell_value(book.get(), r, c, &value); got != FREEXL_OK) {
        return base::fail(freexl_error(got));
      }
      grid.add(r, c, cell_of(value, epoch_1904));
    }
  }
  grid.finish();
  return grid;
}

}  // namespace qv::convert::richdoc
