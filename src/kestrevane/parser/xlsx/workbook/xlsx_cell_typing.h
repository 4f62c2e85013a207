// What a worksheet cell holds, by its `t` attribute, and how its stored value reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrevane::parser::xlsx::workbook {

enum class XlsxCellType : std::uint8_t { Number, SharedString, String, InlineString, Boolean, Error, IsoDate };

// "s", "str", "inlineStr", "b", "e" and "d"; "n", no attribute or any other text is a number.
XlsxCellType xlsx_cell_type(std::string_view t);

// The values below may have ASCII blanks around them, as XML's number types allow.

// The index of a shared-string cell; none when it is not a 32-bit count.
std::optional<std::uint32_t> xlsx_shared_string_index(std::string_view value);

// "1" and "true" are true, anything else false.
bool xlsx_boolean(std::string_view value);

// None when it is not a decimal number or not finite.
std::optional<double> xlsx_number(std::string_view value);

// Error codes are kept as written when they start with "#", the newer ones ("#SPILL!",
// "#CALC!") too; anything else is no error code.
bool is_xlsx_error_code(std::string_view value);

// `value` without the ASCII blanks around it.
std::string_view trim_xlsx_value(std::string_view value);

}  // namespace kestrevane::parser::xlsx::workbook
