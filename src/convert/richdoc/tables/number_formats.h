// Which cell styles mark a number as a date or time. Spreadsheets store dates as plain
// serial numbers; only the number format of the cell's style tells them apart.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qv::convert::richdoc {

// The built-in date and time formats, and custom codes whose first section shows a
// day, month, year, hour or second outside quoted text and bracketed colours.
bool is_date_format(std::uint32_t format_id, std::string_view custom_code);

class DateStyles {
 public:
  // `custom` maps format ids to their codes; `xf_formats` is the format id of each cell
  // style in order.
  DateStyles(const std::map<std::uint32_t, std::string>& custom, const std::vector<std::uint32_t>& xf_formats);
  DateStyles() = default;

  bool is_date(std::uint32_t style) const { return style < dates_.size() && dates_[style]; }

 private:
  std::vector<bool> dates_;
};

}  // namespace qv::convert::richdoc
