/*
 * Works out where sheet drawings sit, in points, from the cells they are anchored to. place()
 * computes a box from the sheet's top left corner and on_grid() shifts it to the corner of the
 * printed grid; the picture, line, chart and text box builders copy that box into their records.
 * anchor_last_cell uses the unshifted box, because it adds up columns and rows from the start of
 * the sheet. The band functions work later, on finished chart records, and cut them into
 * side-by-side strips.
 */
#include "kestrevane/parser/xlsx/xlsx_anchor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kestrevane/parser/emu.h"

namespace kestrevane::parser::xlsx {
namespace {

struct Placement {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  std::uint32_t anchor_row = 0;
};

std::uint32_t anchor_row_of(const AnchorCell& from) {
  // Turns the 0-based row into a 1-based one; the largest value stays as it is instead of wrapping
  // to 0.
  return from.row == UINT32_MAX ? from.row : from.row + 1;
}

// A two-cell anchor is measured between its two cells, others use their stored extent, and without
// one the box is 100 by 100 points. The sum helpers take 0-based bounds with the end excluded,
// while column_width takes a 1-based column.
Placement place(const DrawingAnchor& a, const workbook::Worksheet& sheet, const SheetLayout& layout) {
  Placement p;
  if (a.kind == AnchorKind::TwoCell) {
    double o = emu_to_points(a.to.col_off);
    const std::uint32_t next = a.to.column == UINT32_MAX ? a.to.column : a.to.column + 1;
    // The end column's own width limits the end offset. With an offset of 70.4 and a width of 64,
    // round(6.4) = 6 is taken off and 64.4 remains, so the result lies within half a point of the
    // column's edge.
    const double next_width = column_width(layout, next);
    // An end offset past its column is pulled back by whole points.
    if (next_width < o) o -= std::round(o - next_width);
    p.width = sum_layout_column_widths(layout, a.from.column, a.to.column) -
              emu_to_points(a.from.col_off) + o;
    p.height = emu_to_points(a.to.row_off) + sum_row_heights(sheet, layout, a.from.row, a.to.row) -
               emu_to_points(a.from.row_off);
    // Flat or inverted anchors still get a box of at least one point; xlsx_line_from_anchor sets
    // flat sides back to zero.
    p.width = std::max(p.width, 1.0);
    p.height = std::max(p.height, 1.0);
  } else if (a.extent) {
    p.width = std::max(emu_to_points(a.extent->cx), 1.0);
    p.height = std::max(emu_to_points(a.extent->cy), 1.0);
  } else {
    p.width = p.height = 100.0;
  }
  p.x = sum_layout_column_widths(layout, 0, a.from.column) + emu_to_points(a.from.col_off);
  p.y = sum_row_heights(sheet, layout, 0, a.from.row) + emu_to_points(a.from.row_off);
  p.anchor_row = anchor_row_of(a.from);
  return p;
}

// From the sheet's top left corner to the grid's: a print area or the first printed page
// may start right of column A or below row 1.
Placement on_grid(Placement p, const workbook::Worksheet& sheet, const SheetLayout& layout) {
  // first_column is 1-based: a grid starting at column 3 loses the widths of columns 1 and 2. A
  // drawing that starts left of the grid ends up with a negative x.
  if (layout.first_column > 1) p.x -= sum_layout_column_widths(layout, 0, layout.first_column - 1);
  if (layout.first_row > 1) p.y -= sum_row_heights(sheet, layout, 0, layout.first_row - 1);
  return p;
}

}  // namespace

model::SheetPicture xlsx_anchor_placement(DrawingAnchor anchor, const workbook::Worksheet& sheet,
                                          const SheetLayout& layout) {
  const Placement p = on_grid(place(anchor, sheet, layout), sheet, layout);
  model::SheetPicture picture;
  picture.image.data = std::move(anchor.picture);
  picture.image.format = anchor.format;
  picture.image.width = p.width;
  picture.image.height = p.height;
  picture.x = p.x;
  picture.y = p.y;
  picture.anchor_row = p.anchor_row;
  return picture;
}

model::SheetShape xlsx_line_from_anchor(const DrawingAnchor& a, const workbook::Worksheet& sheet,
                                        const SheetLayout& layout) {
  const Placement p = on_grid(place(a, sheet, layout), sheet, layout);
  double w = p.width;
  double v = p.height;
  if (a.kind == AnchorKind::TwoCell) {
    // place() never returns less than one point, which would make a straight vertical or
    // horizontal line slant. The raw anchor values show whether a side is truly zero.
    if (a.from.column == a.to.column && a.from.col_off == a.to.col_off) w = 0.0;
    if (a.from.row == a.to.row && a.from.row_off == a.to.row_off) v = 0.0;
  } else if (a.extent) {
    if (a.extent->cx == 0) w = 0.0;
    if (a.extent->cy == 0) v = 0.0;
  }
  model::shape_geometry::Line line;
  // End points are relative to the shape's own corner. With w = 30, v = 10 and only the horizontal
  // flip set, the line runs from (30, 0) to (0, 10).
  line.x1 = a.flip_horizontal ? w : 0.0;
  line.x2 = a.flip_horizontal ? 0.0 : w;
  line.y1 = a.flip_vertical ? v : 0.0;
  line.y2 = a.flip_vertical ? 0.0 : v;
  model::Shape shape;
  shape.geometry = line;
  shape.outline = a.stroke;
  return model::SheetShape{.shape = std::move(shape), .x = p.x, .y = p.y, .width = w, .height = v,
                           .anchor_row = p.anchor_row};
}

std::pair<std::uint32_t, std::uint32_t> anchor_last_cell(const DrawingAnchor& a, const workbook::Worksheet& sheet,
                                                         const SheetLayout& layout) {
  if (a.kind == AnchorKind::None) return {0, 0};
  const auto clamp = [](std::uint64_t v, std::uint32_t most) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, most)); };
  if (a.kind == AnchorKind::TwoCell) {
    // An end on a cell's left or top edge covers nothing of that cell.
    const std::uint64_t column = std::max<std::uint64_t>(std::uint64_t{a.to.column} + (a.to.col_off > 0 ? 1 : 0),
                                                         std::uint64_t{a.from.column} + 1);
    // As with columns, `to.row` is 0-based and so equals the 1-based number of the row before it:
    // 4 with no offset gives row 4, with an offset row 5. The lower bound keeps at least the
    // starting row, and 64-bit sums keep the + 1 from wrapping.
    const std::uint64_t row = std::max<std::uint64_t>(std::uint64_t{a.to.row} + (a.to.row_off > 0 ? 1 : 0),
                                                      std::uint64_t{a.from.row} + 1);
    return {clamp(column, kSheetMaxColumns), clamp(row, kSheetMaxRows)};
  }
  const Placement p = place(a, sheet, layout);
  // Starting no later than the last column leaves room for the one step the loop always takes.
  std::uint32_t column = std::min(a.from.column, kSheetMaxColumns - 1);
  double right = sum_layout_column_widths(layout, 0, column);
  // Adds columns until their right edge reaches the drawing's. With 48-point columns, a start at
  // column index 1 and a width of 100, the target is 148; the edge goes 96, 144, 192 and the
  // result is column 4. Ending exactly on an edge does not take in the next column.
  do {
    right += column_width(layout, ++column);
  } while (right < p.x + p.width && column < kSheetMaxColumns);
  std::uint32_t row = std::min(a.from.row, kSheetMaxRows - 1);
  double bottom = sum_row_heights(sheet, layout, 0, row);
  do {
    // Bounds of row and row + 1 give the height of that single row.
    bottom += sum_row_heights(sheet, layout, row, row + 1);
    ++row;
  } while (bottom < p.y + p.height && row < kSheetMaxRows);
  return {column, row};
}

model::SheetChart sheet_chart_record(model::Chart chart, const DrawingAnchor& anchor,
                                     const workbook::Worksheet& sheet, const SheetLayout& layout) {
  model::SheetChart record;
  record.chart = std::move(chart);
  // A chart without an anchor is kept but gets no position; chart_in_band looks at this placement
  // value before it uses any coordinates.
  if (anchor.kind == AnchorKind::None) {
    record.placement = model::SheetChartPlacement::Unplaced;
    record.anchor_row = kUnplacedAnchorRow;
    return record;
  }
  const Placement p = on_grid(place(anchor, sheet, layout), sheet, layout);
  record.placement = model::SheetChartPlacement::Placed;
  record.x = p.x;
  record.y = p.y;
  record.width = p.width;
  record.height = p.height;
  record.scale = 1.0;
  record.anchor_row = p.anchor_row;
  return record;
}

model::SheetTextBox sheet_text_box_record(model::SheetTextBox text_box, const DrawingAnchor& anchor,
                                          const workbook::Worksheet& sheet, const SheetLayout& layout) {
  const Placement p = on_grid(place(anchor, sheet, layout), sheet, layout);
  // Only the placement fields are overwritten; the rest of the text box passes through.
  text_box.x = p.x;
  text_box.y = p.y;
  text_box.width = p.width;
  text_box.height = p.height;
  text_box.anchor_row = p.anchor_row;
  return text_box;
}

std::optional<model::SheetChart> chart_in_band(const model::SheetChart& chart, bool first_band,
                                               double start, double offset, double width) {
  if (chart.placement == model::SheetChartPlacement::Unplaced) {
    // An unplaced chart has no x to test, so it goes to the first band alone and is not repeated
    // in the others.
    if (first_band) return chart;
    return std::nullopt;
  }
  // Touching edges do not count as overlap: a chart from 100 to 150 is left out of a band starting
  // at 150. A chart that crosses a band boundary gets a copy in both bands.
  if (!(start < chart.x + chart.width * chart.scale && chart.x < start + width)) return std::nullopt;
  model::SheetChart copy = chart;
  copy.placement = model::SheetChartPlacement::PlacedClipped;
  copy.clip_x = offset;
  copy.clip_width = width;
  // Moves x from sheet to band coordinates: x 120 with start 100 and offset 30 becomes 50. A chart
  // that began in an earlier band lands left of `offset`, where the clip range cuts it off.
  copy.x = chart.x - start + offset;
  return copy;
}

std::vector<model::SheetChart> collect_band_charts(std::span<const model::SheetChart> charts,
                                                   bool first_band, double start, double offset,
                                                   double width) {
  std::vector<model::SheetChart> out;
  for (const model::SheetChart& chart : charts) {
    if (auto copy = chart_in_band(chart, first_band, start, offset, width)) out.push_back(std::move(*copy));
  }
  return out;
}

}  // namespace kestrevane::parser::xlsx
