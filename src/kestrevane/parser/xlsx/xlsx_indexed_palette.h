// A workbook's own indexed colours (`indexedColors` of its styles), which replace the
// default palette entry by entry.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "kestrevane/model/common.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_color.h"

namespace kestrevane::parser::xlsx {

// One entry per `rgbColor`, empty where its `rgb` is missing or not hexadecimal; none
// without an `indexedColors` element, or when it never ends.
using IndexedPalette = std::vector<std::optional<model::Rgb>>;
std::optional<IndexedPalette> read_indexed_palette(std::string_view styles_xml);

// An indexed colour the palette redefines becomes that colour's ARGB text (or no colour);
// the others stay as they are.
void apply_indexed_palette(workbook::SpreadsheetColor& color, const IndexedPalette& palette);
void apply_indexed_palette(std::optional<workbook::SpreadsheetColor>& color, const IndexedPalette& palette);

}  // namespace kestrevane::parser::xlsx
