// Sheet drawings placed from their cell anchors, in points from the sheet's corner.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kestrevane/model/image.h"
#include "kestrevane/model/page.h"
#include "kestrevane/model/shape.h"
#include "kestrevane/parser/xlsx/xlsx_row_height.h"

namespace kestrevane::parser::xlsx {

enum class AnchorKind : std::uint8_t { Other = 0, TwoCell = 1, None = 2 };

struct AnchorCell {
  std::uint32_t column = 0;  // 0-based
  std::uint32_t row = 0;     // 0-based
  std::int64_t col_off = 0;  // EMU
  std::int64_t row_off = 0;
};

struct AnchorExtent {
  std::int64_t cx = 0;  // EMU
  std::int64_t cy = 0;
};

struct DrawingAnchor {
  AnchorKind kind = AnchorKind::Other;
  AnchorCell from;
  AnchorCell to;
  std::optional<AnchorExtent> extent;
  std::vector<std::uint8_t> picture;
  model::ImageFormat format = model::ImageFormat::Png;
  // Connectors only.
  std::optional<model::LineStyle> stroke;
  bool flip_horizontal = false;
  bool flip_vertical = false;
};

// Moves the anchor's picture into the record.
model::SheetPicture xlsx_anchor_placement(DrawingAnchor anchor, const workbook::Worksheet& sheet,
                                          const SheetLayout& layout);

model::SheetShape xlsx_line_from_anchor(const DrawingAnchor& anchor, const workbook::Worksheet& sheet,
                                        const SheetLayout& layout);

inline constexpr std::uint32_t kUnplacedAnchorRow = 4'294'967'295u;

model::SheetChart sheet_chart_record(model::Chart chart, const DrawingAnchor& anchor,
                                     const workbook::Worksheet& sheet, const SheetLayout& layout);

// The text box with its placement filled in.
model::SheetTextBox sheet_text_box_record(model::SheetTextBox text_box, const DrawingAnchor& anchor,
                                          const workbook::Worksheet& sheet, const SheetLayout& layout);

// The last 1-based column and row the drawing covers (0, 0 without an anchor): a page that
// holds any of its cells prints it.
std::pair<std::uint32_t, std::uint32_t> anchor_last_cell(const DrawingAnchor& anchor, const workbook::Worksheet& sheet,
                                                         const SheetLayout& layout);

// The chart as it shows in the band of sheet x from `start` to `start + width`.
std::optional<model::SheetChart> chart_in_band(const model::SheetChart& chart, bool first_band,
                                               double start, double offset, double width);
std::vector<model::SheetChart> collect_band_charts(std::span<const model::SheetChart> charts,
                                                   bool first_band, double start, double offset,
                                                   double width);

}  // namespace kestrevane::parser::xlsx
