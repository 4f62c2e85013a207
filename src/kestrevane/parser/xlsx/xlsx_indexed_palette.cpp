/*
 * Reads a palette from the styles in one forward pass and rewrites indexed colours through it, an
 * entry's position being its index.
 */
#include "kestrevane/parser/xlsx/xlsx_indexed_palette.h"

#include <cstdio>

#include "kestrevane/parser/hex_color.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::xlsx {

std::optional<IndexedPalette> read_indexed_palette(std::string_view styles_xml) {
  xml::Reader reader(styles_xml, {.check_end_names = false});
  std::optional<IndexedPalette> building;
  for (;;) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return std::nullopt;
    const xml::Event& e = *event;
    const std::string_view n = e.local_name();
    if (n == "indexedColors") {
      // An empty element gives a palette without entries, which changes no colour.
      if (e.is(xml::EventKind::Empty)) return IndexedPalette{};
      if (e.is(xml::EventKind::Start)) building = IndexedPalette{};
      if (e.is(xml::EventKind::End) && building) return building;
    } else if (building && n == "rgbColor" && e.opens()) {
      std::optional<model::Rgb> colour;
      if (const auto found = e.attributes().find_local("rgb")) {
        if (const auto value = found->value()) colour = parse_hex_argb(value->view());
      }
      // Unreadable entries are added too, or every later colour would move to a lower index.
      building->push_back(colour);
    }
  }
}

void apply_indexed_palette(workbook::SpreadsheetColor& color, const IndexedPalette& palette) {
  if (!color.indexed || *color.indexed >= palette.size()) return;
  const std::optional<model::Rgb>& entry = palette[*color.indexed];
  // Index and text are both cleared first, so an empty entry leaves neither behind.
  color.indexed.reset();
  color.rgb.clear();
  if (!entry) return;
  // Eight hexadecimal digits and the closing null: 86, 86, 86 becomes FF565656.
  char text[9];
  std::snprintf(text, sizeof text, "FF%02X%02X%02X", entry->r, entry->g, entry->b);
  color.rgb = text;
}

void apply_indexed_palette(std::optional<workbook::SpreadsheetColor>& color, const IndexedPalette& palette) {
  if (color) apply_indexed_palette(*color, palette);
}

}  // namespace kestrevane::parser::xlsx
