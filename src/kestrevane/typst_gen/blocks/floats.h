// Blocks that do not simply flow: aligned tables, floating tables, pictures and text
// boxes, and drawing groups. Floating tables and frames leave float records that the
// paragraph writer wraps text around.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/block.h"
#include "kestrevane/typst_gen/context.h"

namespace kestrevane::typst_gen {

ConvertOutcome<void> write_table_block(std::string& out, const model::Table& table, TypstGenContext& context);
ConvertOutcome<void> write_floating_table(std::string& out, const model::FloatingTable& table,
                                          TypstGenContext& context);
ConvertOutcome<void> write_floating_image(std::string& out, const model::FloatingImage& image,
                                          TypstGenContext& context);
ConvertOutcome<void> write_floating_text_box(std::string& out, const model::FloatingTextBox& box,
                                             TypstGenContext& context);
ConvertOutcome<void> write_drawing_group(std::string& out, const model::DrawingGroup& group,
                                         TypstGenContext& context);
ConvertOutcome<void> write_placed_shape_block(std::string& out, const model::PlacedShape& shape,
                                              TypstGenContext& context);

// The opening of a place at the top (0), centre (1) or bottom (2) of the page or, for
// `area` 0, of its margins, where the flow's area is the page inside its margins; `dy`
// moves it from there.
std::string aligned_place_down_the_page(std::uint8_t align, std::uint8_t area, double x, double dy,
                                        const TypstGenContext& context);

// Square- and tight-wrapped pictures, text boxes, drawing groups and group members, which
// text keeps clear of.
bool leaves_wrap_region(const model::Block& block);

// A square- or tight-wrapped picture, text box or group whose place down the page counts
// from the page or its margins, not from where its paragraph stands.
bool is_page_placed_float(const model::Block& block);

// The records text keeps clear of for a square- or tight-wrapped picture placed down the
// page or its margins, under `id`; none for other blocks.
std::vector<FloatRecord> page_placed_picture_records(const model::Block& block, std::uint64_t id,
                                                     const TypstGenContext& context);

// A shape drawn behind the text, which the page's background layer carries.
bool is_behind_text_shape(const model::Block& block);
// Hands a shape behind the body's text to that layer; false where it is drawn in place.
bool write_behind_text_shape(std::string& out, const model::PlacedShape& shape, TypstGenContext& context);

// The side text may take beside a float of width `width` at `x`, and its inset: the wider
// side with room for text, or only the side `wrap_side` names.
FloatRecord float_record_for_box(std::uint64_t id, double x, double width, double distance_left,
                                 double distance_right, double content_width, double remaining, bool pushes,
                                 std::uint8_t wrap_side = model::kWrapBothSides);

// A float text keeps clear of: `x` from the start edge of the column it stands in, or
// `page_x` from the page's left edge where its place there is known.
struct FloatBox {
  std::uint64_t id = 0;
  double x = 0.0;
  std::optional<double> page_x;
  double width = 0.0;
  double distance_left = 0.0;
  double distance_right = 0.0;
  bool pushes = false;
  std::uint8_t wrap_side = model::kWrapBothSides;
  // Aligned in whichever column of unequal width it lands in: `x` in each of them.
  std::vector<double> column_x;
};

// The records the text keeps clear of a float by, in a flow section whose `content_width`
// is known: one for the column the float stands in; in columns, one for each column a float
// placed on the page reaches, and in columns of unequal width, filled at layout, one for
// each column it may land in, at that column's width.
std::vector<FloatRecord> float_records_in_columns(const FloatBox& box, const TypstGenContext& context);

}  // namespace kestrevane::typst_gen
