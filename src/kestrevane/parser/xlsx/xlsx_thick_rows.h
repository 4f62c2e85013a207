// Rows whose edge with the row above carries thick borders, which the workbook model does
// not keep; they raise the row's automatic height.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace kestrevane::parser::xlsx {

using ThickBorderRows = std::map<std::uint32_t, std::uint8_t>;

// One worksheet part: for each row without a custom height, its own thickTop plus the
// thickBot of the row above.
ThickBorderRows read_thick_border_rows(std::string_view sheet_xml);

// By sheet name; only sheets with a count.
std::map<std::string, ThickBorderRows> scan_thick_border_rows(std::span<const std::uint8_t> bytes);

}  // namespace kestrevane::parser::xlsx
