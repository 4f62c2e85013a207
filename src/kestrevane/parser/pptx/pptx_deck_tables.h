// Slide tables: the deck's table styles and the table reader that applies them.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/table.h"
#include "kestrevane/parser/drawingml/effects_links.h"
#include "kestrevane/parser/pptx/pptx_deck_theme.h"
#include "kestrevane/parser/pptx/pptx_text.h"
#include "kestrevane/xml/reader.h"
#include "zip/archive.h"

namespace kestrevane::parser::pptx {

enum BorderSide : std::size_t { kLeft = 0, kRight, kTop, kBottom, kInsideH, kInsideV };

struct TableStylePart {
  std::optional<double> fill_opacity;
  std::optional<std::string> font_family;
  std::array<std::optional<model::LineStyle>, 6> borders;  // BorderSide order
  std::optional<model::Rgb> fill;
  std::optional<model::Rgb> text_color;
  std::optional<bool> bold;
};

enum TableRegion : std::size_t { kWholeTbl = 0, kBand1H, kBand2H, kFirstRow, kLastRow, kFirstCol, kLastCol };

struct TableStyle {
  std::array<std::optional<TableStylePart>, 7> parts;  // TableRegion order
};

using TableStyleMap = std::map<std::string, TableStyle>;

// Each channel moved toward white: f = 1 keeps the colour, f = 0 gives white.
model::Rgb tint_toward_white(model::Rgb color, double f);

// Called right after the region element's start tag; reads to its end tag.
TableStylePart read_table_style_part(xml::Reader& reader, std::string_view region, const Theme& theme,
                                     const ColorMap& color_map);

// The styles of the text of "ppt/tableStyles.xml"; a style whose end never comes is dropped.
TableStyleMap read_table_style_text(std::string_view xml, const Theme& theme, const ColorMap& color_map);

// The seven common styles a deck may name without defining them.
void add_builtin_table_styles(TableStyleMap& styles, const Theme& theme, const ColorMap& color_map);

// The deck's table styles, the built-in ones added.
TableStyleMap read_table_styles(const qv::zip::Archive& archive, const Theme& theme, const ColorMap& color_map);

struct TableContext {
  const Theme* theme = nullptr;
  const ColorMap* color_map = nullptr;
  const TableStyleMap* styles = nullptr;  // none for masters and layouts
  // The part's text context: theme faces, relationships, the deck's default size. Cells
  // read their text bodies as shapes do, without the part's inherited text styles.
  const ShapeTreeText* text = nullptr;
};

// Called right after the tbl start tag; reads to its end tag. Fails with "XML error in
// table: {}".
ConvertOutcome<model::Table> read_table(xml::Reader& reader, const TableContext& context);

// Widths scaled to add up to `width` when both are positive.
void scale_column_widths(std::vector<double>& widths, double width);

}  // namespace kestrevane::parser::pptx
