// A worksheet's rows cut into spans that read apart, side by side: each span begins with a
// row that names its number, so none needs the rows before it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrevane::parser::xlsx {

struct SheetRowSpans {
  std::string outside;                 // the part with its rows left out
  std::vector<std::string> documents;  // each span of rows in a copy of the root and `sheetData`
};

// At most `parts` spans of about equal size; none where the rows cannot be cut by their
// text alone: an unprefixed `sheetData` holding no comment, character data or processing
// instruction, and rows to cut at.
std::optional<SheetRowSpans> cut_sheet_rows(std::string_view xml, std::size_t parts);

}  // namespace kestrevane::parser::xlsx
