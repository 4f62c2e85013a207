/*
 * Turns a stored day serial into text: iso_date_text rounds it to whole seconds, splits those into
 * days and time of day, and has day_text and clock_text write the parts. Negative and too large
 * serials leave as plain numbers before any calendar arithmetic.
 */
#include "convert/richdoc/tables/sheet_dates.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "convert/richdoc/tables/cell_value.h"

namespace qv::convert::richdoc {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr double kLastSerial = 2'958'466;  // 10000-01-01 in the 1900 system

std::string clock_text(std::int64_t seconds) {
  char buffer[16] = {};
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return buffer;
}

std::string day_text(std::int64_t days, bool epoch_1904) {
  using namespace std::chrono;
  // The 1900 system counts a 29 February 1900 that never was.
  if (!epoch_1904 && days == 60) return "1900-02-29";
  sys_days base = epoch_1904 ? sys_days(year{1904} / January / 1) : sys_days(year{1899} / December / 30);
  // The usual base fits from day 61, 1900-03-01; before the false leap day it is one day short, so
  // day 1 needs the shift to give 1900-01-01.
  if (!epoch_1904 && days < 60) base += std::chrono::days{1};
  const year_month_day date{base + std::chrono::days{days}};
  char buffer[16] = {};
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return buffer;
}

}  // namespace

std::string iso_date_text(double serial, bool epoch_1904) {
  // Must come first: NaN would pass both range comparisons below and reach llround.
  if (!std::isfinite(serial)) return {};
  if (serial < 0 || serial >= kLastSerial) return plain_number(serial);
  // Rounding before the split lets seconds carry into the day: 1.999999 becomes 172800 seconds, so
  // day 2 at midnight.
  const auto total = static_cast<std::int64_t>(std::llround(serial * kSecondsPerDay));
  const std::int64_t days = total / kSecondsPerDay;
  const std::int64_t seconds = total % kSecondsPerDay;
  if (serial < 1) return clock_text(seconds);
  std::string text = day_text(days, epoch_1904);
  if (seconds != 0) text += 'T' + clock_text(seconds);
  return text;
}

}  // namespace qv::convert::richdoc
