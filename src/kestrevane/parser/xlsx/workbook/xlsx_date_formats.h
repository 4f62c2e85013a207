// Which cell styles mark a number as a date or time. Spreadsheets store dates as plain
// serial numbers; only the number format of the cell's style tells them apart.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kestrevane::parser::xlsx::workbook {

// A custom code decides by the number formatter's own date tokens in its first section;
// without one, the built-in date and time ids do, the East Asian ones included.
bool is_date_number_format(std::uint32_t format_id, std::string_view custom_code);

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

// The date styles of a styles part's text (`numFmt` codes and the `cellXfs` records).
qv::base::Result<DateStyles> read_date_styles(std::string_view styles_xml);

}  // namespace kestrevane::parser::xlsx::workbook
