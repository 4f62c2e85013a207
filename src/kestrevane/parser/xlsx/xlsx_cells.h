// A1-style cell references and ranges.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrevane::parser::xlsx {

// 1-based; column A is 1.
struct CellReference {
  std::uint32_t column = 0;
  std::uint32_t row = 0;
  bool operator==(const CellReference&) const = default;
};

// As written: the corners are not reordered.
struct CellRange {
  std::uint32_t first_column = 0;
  std::uint32_t first_row = 0;
  std::uint32_t last_column = 0;
  std::uint32_t last_row = 0;
  bool operator==(const CellRange&) const = default;
};

// Upper-case letters only, A = 1 ... Z = 26, AA = 27; none when empty or past 32 bits.
std::optional<std::uint32_t> column_letters_to_index(std::string_view letters);

// "$" signs are ignored; a row of 0 is accepted.
std::optional<CellReference> parse_anchored_cell_reference(std::string_view text);

// "B2:D9", or one cell standing for a range of itself.
std::optional<CellRange> parse_cell_range(std::string_view text);

}  // namespace kestrevane::parser::xlsx
