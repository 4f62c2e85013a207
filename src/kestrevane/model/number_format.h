// Cell values as the spreadsheet application shows them through a number-format code.
// English day and month names; the decimal and thousands separators are the given ones.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrevane::model {

// What a code's "." and "," print as: the machine's separators in the spreadsheet
// application.
struct NumberSeparators {
  std::string decimal = ".";
  std::string group = ",";
  bool operator==(const NumberSeparators&) const = default;
};

// The code of a built-in format id; none for an id without a built-in code.
std::optional<std::string_view> builtin_number_format(std::uint32_t id);

// Empty or "General" formats in the General way; a non-finite value gives empty text.
// The result is trimmed of spaces at both ends.
std::string format_number(double value, std::string_view code, bool date1904 = false,
                          const NumberSeparators& separators = {});

// Codes read once each, for the thousands of values a sheet shows through a few of them:
// `format` gives what `format_number` gives. Safe to share between threads.
class NumberFormatMemo {
 public:
  NumberFormatMemo();
  NumberFormatMemo(NumberFormatMemo&&) noexcept;
  NumberFormatMemo& operator=(NumberFormatMemo&&) noexcept;
  ~NumberFormatMemo();

  std::string format(double value, std::string_view code, bool date1904 = false,
                     const NumberSeparators& separators = {}) const;

 private:
  struct Kept;
  std::unique_ptr<Kept> kept_;
};

// For chart labels: text that is not a number, and any text under "@", comes back as it is.
std::string format_value_text(std::string_view text, std::string_view code);

// At most 11 characters, else scientific.
std::string format_general(double value);

// True when the code's first section shows a day, month, year, hour, minute or second.
bool is_date_time_format(std::string_view code);

}  // namespace kestrevane::model
