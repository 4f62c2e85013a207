/*
 * Maps a cell's type attribute to a value kind and parses the stored text for that kind. The
 * functions keep no state: a caller picks the type first, then the matching parser, and a failed
 * parse of an index or number comes back as none.
 */
#include "kestrevane/parser/xlsx/workbook/xlsx_cell_typing.h"

#include <cmath>

#include "base/number_parse.h"

namespace kestrevane::parser::xlsx::workbook {

XlsxCellType xlsx_cell_type(std::string_view t) {
  if (t == "s") return XlsxCellType::SharedString;
  if (t == "str") return XlsxCellType::String;
  if (t == "inlineStr") return XlsxCellType::InlineString;
  if (t == "b") return XlsxCellType::Boolean;
  if (t == "e") return XlsxCellType::Error;
  if (t == "d") return XlsxCellType::IsoDate;
  return XlsxCellType::Number;
}

std::string_view trim_xlsx_value(std::string_view value) {
  return qv::base::trim_for_parse(value, qv::base::Trim::ascii);
}

std::optional<std::uint32_t> xlsx_shared_string_index(std::string_view value) {
  return qv::base::parse_u32(value, {.trim = qv::base::Trim::ascii});
}

bool xlsx_boolean(std::string_view value) {
  value = trim_xlsx_value(value);
  // The comparison is case-sensitive, so " 1 " is true but "TRUE" is false.
  return value == "1" || value == "true";
}

std::optional<double> xlsx_number(std::string_view value) {
  const std::optional<double> number =
      qv::base::parse_f64(value, {.allow_words = false, .trim = qv::base::Trim::ascii});
  // A parse that ends in infinity is refused here, so callers only get finite numbers.
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return number;
}

bool is_xlsx_error_code(std::string_view value) { return value.starts_with('#'); }

}  // namespace kestrevane::parser::xlsx::workbook
