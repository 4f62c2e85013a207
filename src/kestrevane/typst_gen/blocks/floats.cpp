#include "kestrevane/typst_gen/blocks/floats.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "kestrevane/typst_gen/blocks/block_writer.h"
#include "kestrevane/typst_gen/blocks/picture_blocks.h"
#include "kestrevane/typst_gen/images/images.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/pages/preamble_texts.h"
#include "kestrevane/typst_gen/shapes/placed_elements.h"
#include "kestrevane/typst_gen/shapes/shape_writer.h"
#include "kestrevane/typst_gen/tables/table_writer.h"
#include "kestrevane/typst_gen/text/text_boxes.h"

namespace kestrevane::typst_gen {

FloatRecord float_record_for_box(std::uint64_t id, double x, double width, double distance_left,
                                 double distance_right, double content_width, double remaining, bool pushes,
                                 std::uint8_t wrap_side) {
  FloatRecord record;
  record.id = id;
  record.remaining_height = remaining;
  record.pushes = pushes;
  record.x = x;
  const double right_edge = std::max(0.0, x + width + distance_right);
  const double right_room = content_width - right_edge;
  const double left_room = std::min(x - distance_left, content_width);
  // A side the file names takes text down to a narrow column; an inch otherwise.
  constexpr double kNamedSideRoom = 18;
  record.room_beside = left_room >= kNamedSideRoom || right_room >= kNamedSideRoom;
  if (wrap_side == model::kWrapLeftSide || wrap_side == model::kWrapRightSide) {
    const bool left = wrap_side == model::kWrapLeftSide;
    if ((left ? left_room : right_room) < kNamedSideRoom) {
      record.side = FloatSide::Below;
      record.inset = right_edge;
    } else {
      record.side = left ? FloatSide::Left : FloatSide::Right;
      record.inset = left ? std::max(0.0, content_width - (x - distance_left)) : right_edge;
    }
    return record;
  }
  // Mid-column, text takes both sides where each has an inch of room.
  if (wrap_side == model::kWrapBothSides && left_room >= 72 && right_room >= 72) {
    record.side = FloatSide::Both;
    record.inset = right_edge;
    record.left_end = x - distance_left;
    return record;
  }
  if (right_room >= left_room && right_room >= 72) {
    record.side = FloatSide::Right;
    record.inset = right_edge;
  } else if (left_room >= 72) {
    record.side = FloatSide::Left;
    record.inset = std::max(0.0, content_width - (x - distance_left));
  } else {
    record.side = FloatSide::Below;
    record.inset = right_edge;
  }
  return record;
}

std::vector<FloatRecord> float_records_in_columns(const FloatBox& box, const TypstGenContext& context) {
  const double content_width = context.content_width.value_or(0.0);
  const auto record_at = [&](double x, double width) {
    return float_record_for_box(box.id, x, box.width, box.distance_left, box.distance_right, width,
                                context.content_height, box.pushes, box.wrap_side);
  };
  const bool placed = box.page_x && std::isfinite(*box.page_x);
  if (context.column_spans.empty() || (!placed && !context.unequal_columns)) return {record_at(box.x, content_width)};
  std::vector<FloatRecord> records;
  for (std::size_t k = 0; k < context.column_spans.size(); ++k) {
    const ColumnSpan& column = context.column_spans[k];
    const double x = placed ? *box.page_x - column.start : k < box.column_x.size() ? box.column_x[k] : box.x;
    // A float on the page narrows the columns it or the room it keeps reaches into.
    if (placed && (x + box.width + box.distance_right <= 0 || x - box.distance_left >= column.width)) continue;
    FloatRecord record = record_at(x, column.width);
    record.column_width = column.width;
    record.column_start = column.start;
    records.push_back(record);
  }
  return records;
}

namespace {

// Where a square- or tight-wrapped object stands: `x` from the column's start edge, `y`
// from the current position or, with `y_on_page`, from the page's top edge.
struct WrapPlace {
  double x = 0.0;
  double y = 0.0;
  bool y_on_page = false;
  double width = 0.0;
  double height = 0.0;
  model::Insets distances;  // the room text keeps from each side
  std::uint8_t side = model::kWrapBothSides;
  std::optional<double> page_x;  // from the page's left edge, where its place there is known
  std::vector<double> column_x;  // aligned in the column of unequal width it lands in: x in each
};

// The offset across of a place: an expression that picks `column_x` by the column the place
// lands in, or `x`.
std::string place_dx(double x, const std::vector<double>& column_x, const TypstGenContext& context) {
  if (column_x.empty() || column_x.size() != context.column_spans.size()) return pt(x);
  std::string starts;
  std::string values;
  for (std::size_t k = 0; k < column_x.size(); ++k) {
    starts += pt(context.column_spans[k].start) + ",";
    values += pt(column_x[k]) + ",";
  }
  return "zvk-column-value((" + starts + "), (" + values + "), here().position().x)";
}

// Text keeps clear of a square- or tight-wrapped object as it does beside a floating
// table: an invisible region of the same place and size carries the float labels. True
// when the region leaves text no room beside it and reaches the foot of the text area, so
// that what follows it starts in the next column or on the next page.
bool write_wrap_region(std::string& out, TypstGenContext& context, const WrapPlace& at) {
  const bool tracked = context.content_width && context.flow_section && context.block_depth == 1;
  if (!tracked || !std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.width) ||
      !std::isfinite(at.height) || at.width <= 0 || at.height <= 0) {
    return false;
  }
  const model::Insets& room = at.distances;
  const double top = std::max(0.0, finite_or(room.top, 0.0));
  const double height = at.height + top + std::max(0.0, finite_or(room.bottom, 0.0));
  const std::uint64_t number = context.reserved_float_id ? *context.reserved_float_id : context.float_counter++;
  context.reserved_float_id.reset();
  // In columns a place on the page is one there, not in the column the anchor stands in.
  const std::optional<double> page_x =
      !context.column_spans.empty() && at.page_x && std::isfinite(*at.page_x) ? at.page_x : std::nullopt;
  std::vector<FloatRecord> records = float_records_in_columns(
      {number, at.x, page_x, at.width, std::max(0.0, finite_or(room.left, 0.0)),
       std::max(0.0, finite_or(room.right, 0.0)), false, at.side, at.column_x},
      context);
  for (FloatRecord& record : records) {
    if (!at.y_on_page) continue;
    record.page_top = at.y - top;
    record.page_bottom = at.y - top + height;
  }
  const std::string id = std::to_string(number);
  const bool by_column = !at.column_x.empty() && !page_x;
  const std::string dx = page_x ? pt(*page_x) + " - here().position().x" : place_dx(at.x, at.column_x, context);
  if (at.y_on_page || page_x || by_column) {
    out += "#context place(left, dx: " + dx + ", dy: " + pt(at.y - top) +
           (at.y_on_page ? " - here().position().y)[\n" : ")[\n");
  } else {
    out += "#place(left, dx: " + dx + ", dy: " + pt(at.y - top) + ")[\n";
  }
  out += "#metadata(none) <zvk-float-" + id + "-top>\n#block(width: " + pt(at.width) + ", height: " +
         pt(height) + ", above: 0pt, below: 0pt)\n#metadata(none) <zvk-float-" + id + "-bottom>\n]\n";
  context.floats.insert(context.floats.end(), records.begin(), records.end());
  // Text below it in every column it reaches: what follows starts in the next column.
  const bool below = !records.empty() && std::all_of(records.begin(), records.end(), [](const FloatRecord& record) {
    return record.side == FloatSide::Below;
  });
  if (!below || page_x || context.unequal_columns || context.content_height <= 0) return false;
  // From the paragraph the region starts no higher than the text area's top.
  double foot = context.content_height;
  if (at.y_on_page) {
    foot += context.effective_top_margin.value_or(context.page_margins_in_force ? context.page_margins_in_force->top
                                                                                : 0.0);
  }
  return at.y - top + height >= foot;
}

bool wraps_text(std::uint8_t wrap) { return wrap <= 1; }

void end_column_below_float(std::string& out, TypstGenContext& context) {
  out += "#colbreak()\n";
  ++context.floats_ending_columns;
}

// A picture that counts down from its paragraph goes to the next page with it when the
// page has no room left for it: an unbreakable block of its reach moves there first, and
// the flow steps back up to where the block began.
void keep_with_anchor(std::string& out, double offset_y, const std::optional<double>& height,
                      TypstGenContext& context) {
  if (!height || !std::isfinite(*height) || !std::isfinite(offset_y) || context.block_depth != 1 ||
      !context.flow_section || context.content_height <= 0) {
    return;
  }
  const double reach = std::min(offset_y + *height, context.content_height);
  if (reach <= 0) return;
  out += "#block(height: " + pt(reach) + ", breakable: false, above: 0pt, below: 0pt)\n#v(-" + pt(reach) + ")\n";
  // Word drops that space where the page's text starts with the paragraph. Taken back here,
  // before the places: the engine sets them below the paragraph's space before.
  const std::optional<double> before = std::exchange(context.anchor_space_before, std::nullopt);
  if (before && *before > 0 && std::isfinite(*before) && context.effective_top_margin &&
      std::isfinite(*context.effective_top_margin)) {
    out += "#context if here().position().y <= " + pt(*context.effective_top_margin + 0.01) + " { v(-" +
           pt(*before) + ") }\n";
  }
}

// The region x of a page offset counts from the column, which starts at the left margin.
double column_x(const BoxPagePosition& at, double x, const TypstGenContext& context) {
  if (!at.x) return x;
  return *at.x - (context.page_margins_in_force ? context.page_margins_in_force->left : 0.0);
}

}  // namespace

bool leaves_wrap_region(const model::Block& block) {
  if (const auto* image = std::get_if<model::FloatingImage>(&block.kind)) {
    return wraps_text(static_cast<std::uint8_t>(image->wrap));
  }
  if (const auto* box = std::get_if<model::FloatingTextBox>(&block.kind)) return wraps_text(box->wrap);
  if (const auto* shape = std::get_if<model::PlacedShape>(&block.kind)) return wraps_text(shape->wrap);
  if (const auto* group = std::get_if<model::Box<model::DrawingGroup>>(&block.kind)) {
    return (*group)->position && wraps_text(static_cast<std::uint8_t>((*group)->position->wrap));
  }
  return false;
}

ConvertOutcome<void> write_table_block(std::string& out, const model::Table& table, TypstGenContext& context) {
  ++context.table_depth;
  const auto saved_length = std::exchange(context.current_table_length, table.width);
  const double saved_width = std::exchange(context.current_table_width, table.writer_length);
  const char* align = table.alignment == 1 ? "#align(center)[\n" : table.alignment == 2 ? "#align(right)[\n" : nullptr;
  if (align) out += align;
  auto written = write_table(out, table, context);
  if (written && align) out += "]\n";
  context.current_table_length = saved_length;
  context.current_table_width = saved_width;
  --context.table_depth;
  return written;
}

namespace {

double top_margin_in_force(const TypstGenContext& context) {
  return context.effective_top_margin.value_or(context.page_margins_in_force ? context.page_margins_in_force->top
                                                                             : 0.0);
}

}  // namespace

std::string aligned_place_down_the_page(std::uint8_t align, std::uint8_t area, double x, double dy,
                                        const TypstGenContext& context) {
  if (area == 0) {
    const double margin_top = top_margin_in_force(context);
    const double margin_bottom = context.page_margins_in_force ? context.page_margins_in_force->bottom : 0.0;
    dy += align == 0 ? -margin_top : align == 1 ? (margin_bottom - margin_top) / 2 : margin_bottom;
  }
  const char* edge = align == 0 ? "top" : align == 1 ? "horizon" : "bottom";
  return std::string("#place(") + edge + " + left, dx: " + pt(x) + ", dy: " + pt(finite_or(dy, 0.0)) + ")[\n";
}

namespace {

// A table set at the top, centre or bottom of the page or of its margins. The text
// distances above and below stand outside the table's own edges.
std::string aligned_table_place(const model::FloatingTable& floating, double x, double top, double bottom,
                                const TypstGenContext& context) {
  const std::uint8_t align = floating.vertical_alignment;
  const double dy = align == 0 ? -top : align == 1 ? (bottom - top) / 2 : bottom;
  return aligned_place_down_the_page(align, floating.vertical_area, x, dy, context);
}

}  // namespace

ConvertOutcome<void> write_floating_table(std::string& out, const model::FloatingTable& floating,
                                          TypstGenContext& context) {
  const bool flow_flag = context.block_depth == 1 && context.flow_section;
  const double x = finite_or(floating.x.value_or(0.0), 0.0);
  const double y = finite_or(floating.y.value_or(0.0), 0.0);
  if (float_table_lacks_wrap_room(floating, flow_flag, context.content_width)) {
    if (y > 0) write_space_after(out, y);
    out += "#block(width: 100%, above: 0pt, below: 0pt, inset: (left: " + pt(x) + "))[\n";
    model::Table table = floating.table;
    table.alignment = 0;
    const bool saved = std::exchange(context.in_tracked_table, context.frame_tracking);
    auto written = write_table_block(out, table, context);
    context.in_tracked_table = saved;
    if (!written) return written;
    out += "]\n";
    if (floating.distance_bottom > 0) write_space_after(out, floating.distance_bottom);
    return {};
  }
  const std::optional<double> pending = std::exchange(context.pending_space, std::nullopt);
  const bool counts = pending && context.block_depth == 1 && !context.page_not_top_aligned;
  const double p = counts ? finite_or(*pending, 0.0) : 0.0;
  const bool tracked = context.content_width && flow_flag;
  std::vector<FloatRecord> records;
  if (tracked) {
    double columns = 0;
    for (const double width : floating.table.column_widths) columns += finite_or(width, 0.0);
    records = float_records_in_columns(
        {context.float_counter++, x, std::nullopt, columns, floating.distance_left, floating.distance_right}, context);
  }
  const FloatRecord* record = records.empty() ? nullptr : &records.front();
  const double top = tracked ? floating.distance_top : 0.0;
  const double bottom = tracked ? floating.distance_bottom : 0.0;
  if (floating.from_paragraph != 0) {
    if (counts) out += "#v(0pt, weak: true)\n";
    out += "#place(left, dx: " + pt(x) + ", dy: " + pt(y + p - top) + ")[\n";
  } else if (floating.vertical_alignment <= 2) {
    out += aligned_table_place(floating, x, top, bottom, context);
  } else {
    // The place counts from the text area's top; a table set from the page counts from its edge.
    const double area_top = floating.vertical_area == 0 ? top_margin_in_force(context) : 0.0;
    out += "#place(top + left, dx: " + pt(x) + ", dy: " + pt(y - top - area_top) + ")[\n";
  }
  if (record) out += "#metadata(none) <zvk-float-" + std::to_string(record->id) + "-top>\n";
  if (top > 0) out += "#block(height: " + pt(top) + ", above: 0pt, below: 0pt)\n";
  auto written = write_table_block(out, floating.table, context);
  if (!written) return written;
  if (bottom > 0) out += "#block(height: " + pt(bottom) + ", above: 0pt, below: 0pt)\n";
  if (record) {
    out += "#metadata(none) <zvk-float-" + std::to_string(record->id) + "-bottom>\n";
    context.floats.insert(context.floats.end(), records.begin(), records.end());
  }
  out += "]\n";
  if (counts) out += "#block(height: 0pt, above: 0pt, below: " + pt(p) + ")\n";
  return {};
}

namespace {

// In a section of columns a picture aligned on the page or its margins stands there, not
// in the column its anchor stands in.
bool aligned_on_page_in_columns(const model::FloatingImage& floating, const TypstGenContext& context) {
  const std::uint8_t align = floating.horizontal_alignment;
  if (align > 5 || context.column_spans.empty()) return false;
  return align >= 3 || (floating.horizontal_from == 1 && context.container_width);
}

// What the picture's offset across counts from for `offset_page_position`: none for a
// picture aligned in its column, whose offset there is known.
std::uint8_t horizontal_origin(const model::FloatingImage& floating, const TypstGenContext& context) {
  if (aligned_on_page_in_columns(floating, context)) return floating.horizontal_alignment >= 3 ? 0 : 1;
  return floating.horizontal_alignment != model::kCodeNotSet ? model::kCodeNotSet : floating.horizontal_from;
}

// The offset from the column's left edge that an aligned picture takes, from the page's or
// the margin's where it is aligned on them in columns; its own offset when it has no alignment or
// the section's size is not known.
double floating_image_x(const model::FloatingImage& floating, const TypstGenContext& context) {
  const std::uint8_t align = floating.horizontal_alignment;
  if (align > 5 || !floating.image.width || !std::isfinite(*floating.image.width)) return floating.offset_x;
  const double width = *floating.image.width;
  double origin = 0.0;
  double span = 0.0;
  const bool on_page = aligned_on_page_in_columns(floating, context);
  if (align >= 3) {
    if (!context.page_size_in_force || !context.page_margins_in_force) return floating.offset_x;
    origin = on_page ? 0.0 : -context.page_margins_in_force->left;
    span = context.page_size_in_force->width;
  } else if (on_page) {
    span = *context.container_width;
  } else {
    if (!context.content_width) return floating.offset_x;
    span = *context.content_width;
  }
  const std::uint8_t side = align % 3;
  const double x = origin + (side == 1 ? (span - width) / 2 : side == 2 ? span - width : 0.0);
  return std::isfinite(x) ? x : floating.offset_x;
}

// The offset from the top of the page or of its margins that a picture aligned down
// either takes; its own offset otherwise.
double floating_image_y(const model::FloatingImage& floating, const TypstGenContext& context) {
  const std::uint8_t align = floating.vertical_alignment;
  if (align > 2 || floating.vertical_from > 1 || !floating.image.height || !std::isfinite(*floating.image.height) ||
      !context.page_size_in_force || !context.page_margins_in_force) {
    return floating.offset_y;
  }
  const Margins4& margins = *context.page_margins_in_force;
  const double span = context.page_size_in_force->height - (floating.vertical_from == 1 ? margins.top + margins.bottom : 0.0);
  const double y = (span - *floating.image.height) * align / 2.0;
  return std::isfinite(y) ? y : floating.offset_y;
}

// A picture aligned in its column in columns of unequal width, filled at layout: its offset
// in each column it may land in; empty elsewhere.
std::vector<double> aligned_column_x(const model::FloatingImage& floating, const TypstGenContext& context) {
  const std::uint8_t align = floating.horizontal_alignment;
  if (!context.unequal_columns || context.column_spans.size() < 2 || aligned_on_page_in_columns(floating, context) ||
      align > 2 || !floating.image.width || !std::isfinite(*floating.image.width)) {
    return {};
  }
  std::vector<double> xs;
  for (const ColumnSpan& column : context.column_spans) xs.push_back((column.width - *floating.image.width) * align / 2.0);
  return xs;
}

}  // namespace

std::vector<FloatRecord> page_placed_picture_records(const model::Block& block, std::uint64_t id,
                                                     const TypstGenContext& context) {
  const auto* floating = std::get_if<model::FloatingImage>(&block.kind);
  if (!floating || !wraps_text(static_cast<std::uint8_t>(floating->wrap)) || floating->vertical_from > 1 ||
      !context.content_width || !floating->image.width || !std::isfinite(*floating->image.width) ||
      *floating->image.width <= 0) {
    return {};
  }
  const double x = floating_image_x(*floating, context);
  const BoxPagePosition at = offset_page_position(horizontal_origin(*floating, context), floating->vertical_from, x,
                                                  floating_image_y(*floating, context), context);
  const double column = column_x(at, x, context);
  if (!std::isfinite(column)) return {};
  const model::Insets& room = floating->wrap_distances;
  const std::optional<double> page_x = context.column_spans.empty() ? std::nullopt : at.x;
  std::vector<FloatRecord> records =
      float_records_in_columns({id, column, page_x, *floating->image.width, std::max(0.0, finite_or(room.left, 0.0)),
                                std::max(0.0, finite_or(room.right, 0.0)), false, floating->wrap_side},
                               context);
  if (at.y && floating->image.height && std::isfinite(*at.y) && std::isfinite(*floating->image.height)) {
    const double top = std::max(0.0, finite_or(room.top, 0.0));
    for (FloatRecord& record : records) {
      record.page_top = *at.y - top;
      record.page_bottom = *at.y + *floating->image.height + std::max(0.0, finite_or(room.bottom, 0.0));
    }
  }
  return records;
}

ConvertOutcome<void> write_floating_image(std::string& out, const model::FloatingImage& floating,
                                          TypstGenContext& context) {
  const double x = floating_image_x(floating, context);
  ConvertOutcome<std::string> picture = std::string();
  if (!floating.image.data.empty() && floating.image.rotation) {
    // A turned picture keeps its box and turns about its centre.
    // A picture the engine cannot take is left out, as flow pictures are.
    if (const auto name = images::write_image(context, floating.image)) {
      images::write_transformed_image(picture.value(), floating.image, *name);
    }
  } else {
    picture = write_image(context, floating.image);
    if (!picture) return picture.error();
  }
  const auto wrap = static_cast<std::uint8_t>(floating.wrap);
  // A picture aligned in its column has its place across already.
  const double y = floating_image_y(floating, context);
  const BoxPagePosition at = offset_page_position(horizontal_origin(floating, context), floating.vertical_from, x, y,
                                                  context);
  if (wrap <= 1 && !at.y) keep_with_anchor(out, y, floating.image.height, context);
  if (wrap <= 1) {
    bool fills_to_foot = false;
    const std::vector<double> in_columns = aligned_column_x(floating, context);
    if (floating.image.width && floating.image.height) {
      fills_to_foot = write_wrap_region(out, context,
                                        {column_x(at, x, context), at.y.value_or(y), at.y.has_value(),
                                         *floating.image.width, *floating.image.height, floating.wrap_distances,
                                         floating.wrap_side, at.x, in_columns});
    }
    // Not a float, which would stand at the top of the page: without a vertical alignment
    // the picture counts its offset from where its paragraph starts.
    if (in_columns.empty()) {
      open_page_place(out, "#place(left", at, x, y);
      out += picture.value() + ((at.x || at.y) ? "]\n]\n" : "]\n");
    } else {
      out += "#context place(left, dx: " + place_dx(x, in_columns, context) + ", dy: " +
             (at.y ? pt(*at.y) + " - here().position().y" : pt(y)) + ")[" + picture.value() + "]\n";
    }
    if (fills_to_foot) end_column_below_float(out, context);
  } else if (wrap >= 3 && wrap <= 5) {
    // Over or behind the text, from its paragraph too: not from the top of the page.
    open_page_place(out, "#place(left", at, x, y);
    out += picture.value() + ((at.x || at.y) ? "]\n]\n" : "]\n");
  } else {
    // Whole on one page: a picture cut by the page's foot would run past it. Set down
    // from its paragraph, the text resumes below it.
    const double drop = !at.y && std::isfinite(floating.offset_y) && floating.offset_y > 0 ? floating.offset_y : 0.0;
    out += "#block(width: 100%, breakable: false)[\n  #place(top + left, dx: " + pt(x) + ", dy: " + pt(drop) + ")[" +
           picture.value() + "]\n";
    if (floating.image.height && std::isfinite(*floating.image.height)) {
      out += "  #v(" + pt(drop + *floating.image.height) + ")\n";
    }
    out += "]\n";
  }
  return {};
}

ConvertOutcome<void> write_floating_text_box(std::string& out, const model::FloatingTextBox& box,
                                             TypstGenContext& context) {
  if (box.wrap >= 3 && box.wrap <= 5) {
    out += "#box(width: 0pt, height: 0pt)[\n";
    auto written = write_floating_text_box_at_anchor(out, box, context, std::nullopt);
    if (!written) return written;
    out += "]\n";
    return {};
  }
  if (wraps_text(box.wrap)) {
    // A position measured from the page or its margins is known before layout; the
    // region's x counts from the column, which starts at the left margin.
    const BoxPagePosition at = floating_text_box_page_position(box, context);
    const double left = context.page_margins_in_force ? context.page_margins_in_force->left : 0.0;
    const bool fills_to_foot =
        write_wrap_region(out, context,
                          {at.x ? *at.x - left : box.offset_x, at.y.value_or(box.offset_y), at.y.has_value(), box.width,
                           box.height, box.wrap_distances, box.wrap_side, at.x});
    auto written = write_floating_text_box_at_anchor(out, box, context, box.offset_y);
    if (written && fills_to_foot) end_column_below_float(out, context);
    return written;
  }
  out += "#block(width: 100%)[\n";
  auto written = write_floating_text_box_at_anchor(out, box, context, std::nullopt);
  if (!written) return written;
  if (box.height > 0 && std::isfinite(box.height)) out += "  #v(" + pt(box.height) + ")\n";
  out += "]\n";
  return {};
}

ConvertOutcome<void> write_drawing_group(std::string& out, const model::DrawingGroup& group,
                                         TypstGenContext& context) {
  const double width = std::max(0.0, finite_or(group.width, 0.0));
  const double height = std::max(0.0, finite_or(group.height, 0.0));
  const bool positioned = group.position.has_value();
  // Square and tight groups stand in the flow, not as floats that the engine moves to the
  // top or bottom of the page, and text keeps clear of them.
  const bool in_flow = positioned && wraps_text(static_cast<std::uint8_t>(group.position->wrap));
  bool fills_to_foot = false;
  if (positioned) {
    const model::GroupPosition& position = *group.position;
    const double top = context.page_margins_in_force ? context.page_margins_in_force->top : 72.0;
    const double left = context.page_margins_in_force ? context.page_margins_in_force->left : 72.0;
    double x = finite_or(position.x, 0.0);
    double y = finite_or(position.y, 0.0);
    if (context.page_size_in_force && context.page_margins_in_force) {
      const Size2& page = *context.page_size_in_force;
      const Margins4& margins = *context.page_margins_in_force;
      if (position.horizontal_alignment <= 2 && position.horizontal_anchor <= 1) {
        const double span = page.width - (position.horizontal_anchor == 1 ? margins.left + margins.right : 0.0);
        x = finite_or((span - width) * position.horizontal_alignment / 2.0, x);
      }
      if (position.vertical_alignment <= 2 && position.vertical_anchor <= 1) {
        const double span = page.height - (position.vertical_anchor == 1 ? margins.top + margins.bottom : 0.0);
        y = finite_or((span - height) * position.vertical_alignment / 2.0, y);
      }
    }
    const double page_x = (position.horizontal_anchor == 1 ? left : 0.0) + x;
    const double page_y = (position.vertical_anchor == 1 ? top : 0.0) + y;
    if (in_flow) {
      fills_to_foot = write_wrap_region(out, context,
                        {position.horizontal_anchor == 2 ? x : page_x - left, position.vertical_anchor == 2 ? y : page_y,
                         position.vertical_anchor != 2, width, height, {}, model::kWrapBothSides,
                         position.horizontal_anchor == 2 ? std::nullopt : std::optional<double>(page_x)});
      out += "#context [\n#place(left, dx: ";
    } else {
      out += "#box(width: 0pt, height: 0pt)[#context [\n#place(top + left, dx: ";
    }
    if (position.horizontal_anchor == 2) out += pt(x);
    else out += pt(page_x) + " - here().position().x";
    out += ", dy: ";
    if (position.vertical_anchor == 2) out += pt(y);
    else out += pt(page_y) + " - here().position().y";
    if (!in_flow && static_cast<std::uint8_t>(position.wrap) <= 2) out += ", float: true";
    out += ")[\n";
  }
  out += "#block(width: " + pt(width) + ", height: " + pt(height) + ", breakable: false, above: 0pt, below: 0pt)[\n";
  out += "#set text(ligatures: false)\n";
  out += kSlideHelpers;
  for (const model::FixedElement& element : group.elements) {
    auto written = write_fixed_element(out, element, group.height, context);
    if (!written) return written;
  }
  out += "]\n";
  if (positioned) out += in_flow ? "]\n]\n" : "]\n]]\n";
  if (fills_to_foot) end_column_below_float(out, context);
  return {};
}

bool is_page_placed_float(const model::Block& block) {
  if (const auto* image = std::get_if<model::FloatingImage>(&block.kind)) {
    return wraps_text(static_cast<std::uint8_t>(image->wrap)) && image->vertical_from <= 1;
  }
  if (const auto* box = std::get_if<model::FloatingTextBox>(&block.kind)) {
    return wraps_text(box->wrap) && box->vertical_anchor <= 1;
  }
  if (const auto* group = std::get_if<model::Box<model::DrawingGroup>>(&block.kind)) {
    const auto& position = (*group)->position;
    return position && wraps_text(static_cast<std::uint8_t>(position->wrap)) && position->vertical_anchor <= 1;
  }
  return false;
}

bool is_behind_text_shape(const model::Block& block) {
  const auto* shape = std::get_if<model::PlacedShape>(&block.kind);
  return shape && shape->behind_text && !wraps_text(shape->wrap);
}

bool write_behind_text_shape(std::string& out, const model::PlacedShape& shape, TypstGenContext& context) {
  if (wraps_text(shape.wrap) || !shape.behind_text || !context.behind_layer || context.block_depth > 1 ||
      !context.flow_section || context.in_header_footer || context.in_text_box || context.table_depth > 0) {
    return false;
  }
  // Drawn with the page's background, under all of the page's text and objects: in the
  // flow it would cover what came before it.
  const auto [x, y] = placed_shape_offsets(shape, context);
  const BoxPagePosition at = offset_page_position(shape.horizontal_from, shape.vertical_from, x, y, context);
  out += "#metadata((x: " + (at.x ? pt(*at.x) : std::string("none")) + ", y: " +
         (at.y ? pt(*at.y) : std::string("none")) + ", dx: " + pt(x) + ", dy: " + pt(y) + ", body: [";
  shapes::write_shape(out, shape.shape, shape.width, shape.height, context);
  out += "])) <zvk-behind>\n";
  return true;
}

ConvertOutcome<void> write_placed_shape_block(std::string& out, const model::PlacedShape& shape,
                                              TypstGenContext& context) {
  if (write_behind_text_shape(out, shape, context)) return {};
  if (!wraps_text(shape.wrap)) {
    out += "#box(width: 0pt, height: 0pt)[\n";
    write_placed_shape(out, shape, context);
    out += "]\n";
    return {};
  }
  // A square-wrapped member of a shape group stands in the flow like the group's text
  // boxes, so both count from the same point and text keeps clear of it.
  const BoxPagePosition at = offset_page_position(shape.horizontal_from, shape.vertical_from, shape.x, shape.y, context);
  write_wrap_region(out, context,
                    {column_x(at, shape.x, context), at.y.value_or(shape.y), at.y.has_value(), shape.width,
                     shape.height, {}, model::kWrapBothSides, at.x});
  open_page_place(out, "#place(left", at, shape.x, shape.y);
  shapes::write_shape(out, shape.shape, shape.width, shape.height, context);
  out += at.x || at.y ? "]\n]\n" : "]\n";
  return {};
}

}  // namespace kestrevane::typst_gen
