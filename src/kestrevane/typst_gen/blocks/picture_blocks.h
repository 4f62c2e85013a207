// Pictures in the flow and their clip shapes and fill insets; charts in the flow; the
// drawing layer of a sheet page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "kestrevane/convert.h"
#include "kestrevane/model/block.h"
#include "kestrevane/model/page.h"
#include "kestrevane/model/shape.h"
#include "kestrevane/typst_gen/context.h"

namespace kestrevane::typst_gen {

// The picture's markup; its file is appended to the context's files.
ConvertOutcome<std::string> write_image(TypstGenContext& context, const model::Image& image);
ConvertOutcome<void> write_image_block(std::string& out, const model::Image& image, TypstGenContext& context);

ConvertOutcome<void> write_chart_block(std::string& out, const model::Chart& chart, TypstGenContext& context);

// `fixed_size`: the chart's own frame (slides, drawing groups, sheets); `page_position`:
// where a sheet chart stands on its page.
void write_chart_block(std::string& out, const model::Chart& chart, std::optional<Size2> fixed_size,
                       std::optional<model::Point> page_position);

namespace sheet_drawing {
struct Chart {
  double clip_height = 0.0;
  const model::SheetChart* chart = nullptr;
};
struct Picture {
  const model::SheetPicture* picture = nullptr;
};
struct TextBox {
  const model::SheetTextBox* text_box = nullptr;
};
struct Shape {
  const model::SheetShape* shape = nullptr;
};
}  // namespace sheet_drawing

using SheetDrawingRef =
    std::variant<sheet_drawing::Chart, sheet_drawing::Picture, sheet_drawing::TextBox, sheet_drawing::Shape>;

// `x0`: the sheet region's left edge on the page; `y`: the item's top on the page. Ends
// with "]" and no line break.
void write_sheet_drawing(std::string& out, const SheetDrawingRef& item, double x0, double y,
                         TypstGenContext& context);

}  // namespace kestrevane::typst_gen
