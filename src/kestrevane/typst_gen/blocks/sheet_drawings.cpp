/*
 * Places one drawing of a sheet page: a chart, picture, text box or shape. `write_sheet_drawing`
 * opens an outer `place` that carries only the vertical offset, and the branch for the item's kind
 * adds the horizontal one inside it. Brackets are opened and closed by hand across the helpers, so
 * each early exit or optional wrapper has to leave them balanced. The pointers inside the item are
 * followed unchecked and must be set.
 */
#include <cmath>

#include "kestrevane/typst_gen/blocks/block_writer.h"
#include "kestrevane/typst_gen/blocks/picture_blocks.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/shapes/shape_writer.h"
#include "kestrevane/typst_gen/tables/cell_strokes.h"

namespace kestrevane::typst_gen {
namespace {

void write_sheet_chart(std::string& out, const sheet_drawing::Chart& item, double x0, double y) {
  const model::SheetChart& sheet = *item.chart;
  // Returning here keeps the markup balanced, since the caller opens and closes the outer `place`
  // itself.
  if (sheet.placement == model::SheetChartPlacement::Unplaced) return;
  const bool clipped = sheet.placement == model::SheetChartPlacement::PlacedClipped;
  double inner = x0 + sheet.x;
  if (clipped) {
    out += "#place(top + left, dx: " + pt(x0 + sheet.clip_x) + ")[#box(width: " + pt(sheet.clip_width) +
           ", height: " + pt(item.clip_height) + ", clip: true)[";
    // Inside the clip box, offsets count from the box's own edge. With x0 50, x 30 and clip_x 100,
    // the box stands at 150 and the chart at -70 within it, which is still 80 on the page.
    inner = sheet.x - sheet.clip_x;
  }
  out += "#place(top + left, dx: " + pt(inner) + ")[";
  // A print scale that is not a positive finite factor counts as 1.
  const double s = std::isfinite(sheet.scale) && sheet.scale > 0 ? sheet.scale : 1.0;
  if (s != 1.0) {
    // The percentage keeps four decimals: a scale of 0.85 becomes 850000 / 10000 = 85.
    const std::string percent = num(std::round(s * 1'000'000) / 10'000);
    out += "#scale(x: " + percent + "%, y: " + percent + "%, origin: top + left)[";
  }
  // The chart is drawn before scaling, so its page position is divided by the scale: 100 pt across
  // at a scale of 0.5 is passed as 200.
  write_chart_block(out, sheet.chart, Size2{sheet.width, sheet.height}, model::Point{(x0 + sheet.x) / s, y / s});
  if (s != 1.0) out += "]";
  out += "]";
  if (clipped) out += "]]";
}

void write_sheet_text_box(std::string& out, const model::SheetTextBox& box, double x0, TypstGenContext& context) {
  out += "#place(top + left, dx: " + pt(x0 + box.x) + ")[#box(width: " + pt(box.width) + ", height: " + pt(box.height);
  if (box.fill) out += ", fill: " + rgb_text(*box.fill);
  if (box.outline) out += ", stroke: " + pt(box.outline->width) + " + " + rgb_text(box.outline->color);
  const model::Insets& i = box.insets;
  out += ", inset: (top: " + pt(i.top) + ", right: " + pt(i.right) + ", bottom: " + pt(i.bottom) + ", left: " + pt(i.left) +
         "))[";
  if (box.centred) out += "#align(horizon)[";
  for (const model::Paragraph& paragraph : box.paragraphs) {
    // The mark is taken anew for each paragraph, so a failure removes that one alone and keeps
    // those before it.
    const std::size_t mark = out.size();
    const model::Block block{paragraph};
    // A paragraph that fails leaves nothing half-written behind: the box still closes.
    if (!write_block_spaced(out, block, context)) out.resize(mark);
  }
  if (box.centred) out += "]";
  out += "]]";
}

}  // namespace

void write_sheet_drawing(std::string& out, const SheetDrawingRef& item, double x0, double y,
                         TypstGenContext& context) {
  out += "#place(top + left, dy: " + pt(y) + ")[";
  if (const auto* chart = std::get_if<sheet_drawing::Chart>(&item)) {
    write_sheet_chart(out, *chart, x0, y);
  } else if (const auto* picture = std::get_if<sheet_drawing::Picture>(&item)) {
    const model::SheetPicture& sheet = *picture->picture;
    // The clip box takes its height from the picture, so a picture without a finite height goes to
    // the unclipped branch.
    const bool sized = sheet.image.width && sheet.image.height && std::isfinite(*sheet.image.height);
    if (sheet.clipped && sized) {
      // The box starts at the region's edge and the picture is shifted by `sheet.x` inside it, so
      // its left edge lands at x0 + x in both branches.
      out += "#place(top + left, dx: " + pt(x0) + ")[#box(width: " + pt(sheet.visible_width) +
             ", height: " + pt(*sheet.image.height) + ", clip: true)[#place(top + left, dx: " + pt(sheet.x) + ")[";
      (void)write_image_block(out, sheet.image, context);
      out += "]]]";
    } else {
      out += "#place(top + left, dx: " + pt(x0 + sheet.x) + ")[";
      (void)write_image_block(out, sheet.image, context);
      out += "]";
    }
  } else if (const auto* text_box = std::get_if<sheet_drawing::TextBox>(&item)) {
    write_sheet_text_box(out, *text_box->text_box, x0, context);
  } else {
    const model::SheetShape& sheet = *std::get<sheet_drawing::Shape>(item).shape;
    out += "#place(top + left, dx: " + pt(x0 + sheet.x) + ")[";
    shapes::write_shape(out, sheet.shape, sheet.width, sheet.height, context);
    out += "]";
  }
  out += "]";
}

}  // namespace kestrevane::typst_gen
