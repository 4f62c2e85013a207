/*
 * Turns A1-style text into 1-based column and row numbers. A range is cut at its first colon and
 * each corner goes through the single-cell reader, which drops dollar signs, splits at the first
 * digit and converts the letters; a failure at any step makes the whole result none.
 */
#include "kestrevane/parser/xlsx/xlsx_cells.h"

#include <limits>
#include <string>

#include "base/number_parse.h"

namespace kestrevane::parser::xlsx {

std::optional<std::uint32_t> column_letters_to_index(std::string_view letters) {
  if (letters.empty()) return std::nullopt;
  std::uint64_t index = 0;
  for (const char c : letters) {
    if (c < 'A' || c > 'Z') return std::nullopt;
    // Base 26 with digits 1 to 26 and no zero: "AB" gives 1, then 1 * 26 + 2 = 28.
    index = index * 26 + static_cast<std::uint64_t>(c - 'A' + 1);
    // Checked after each letter, so the 64-bit sum cannot wrap however long the text is.
    if (index > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(index);
}

std::optional<CellReference> parse_anchored_cell_reference(std::string_view text) {
  std::string bare;
  bare.reserve(text.size());
  for (const char c : text) {
    if (c != '$') bare += c;
  }
  const std::size_t digit = bare.find_first_of("0123456789");
  if (digit == std::string::npos) return std::nullopt;
  const auto column = column_letters_to_index(std::string_view(bare).substr(0, digit));
  const auto row = qv::base::parse_u32(std::string_view(bare).substr(digit), {.allow_plus = false});
  if (!column || !row) return std::nullopt;
  return CellReference{*column, *row};
}

std::optional<CellRange> parse_cell_range(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    const auto cell = parse_anchored_cell_reference(text);
    if (!cell) return std::nullopt;
    return CellRange{cell->column, cell->row, cell->column, cell->row};
  }
  const auto first = parse_anchored_cell_reference(text.substr(0, colon));
  const auto last = parse_anchored_cell_reference(text.substr(colon + 1));
  if (!first || !last) return std::nullopt;
  return CellRange{first->column, first->row, last->column, last->row};
}

}  // namespace kestrevane::parser::xlsx
