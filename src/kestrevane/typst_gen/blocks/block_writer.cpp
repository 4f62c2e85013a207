/*
 * Turns a single block into Typst markup. write_block picks the writer by the block's kind:
 * pictures, tables in the flow, lists and contents tables are put together here, other kinds
 * mostly by writers included from elsewhere. write_block_spaced is the way in that keeps the
 * context right around it: it raises the block depth, so a top-level block sees depth 1 while it
 * is written, drops floats at breaks, counts pages and writes explicit spacing where the page is
 * not aligned to its top.
 */
#include "kestrevane/typst_gen/blocks/block_writer.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "kestrevane/markup/text_state.h"
#include "kestrevane/typst_gen/blocks/floats.h"
#include "kestrevane/typst_gen/blocks/frames.h"
#include "kestrevane/typst_gen/blocks/paragraph.h"
#include "kestrevane/typst_gen/blocks/picture_blocks.h"
#include "kestrevane/typst_gen/blocks/toc_templates.h"
#include "kestrevane/typst_gen/line_metrics.h"
#include "kestrevane/typst_gen/lists/list_writer.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/shapes/shape_stroke.h"
#include "kestrevane/typst_gen/tables/cell_metrics.h"
#include "kestrevane/typst_gen/text/nfc_string.h"
#include "kestrevane/typst_gen/text/tab_stops.h"
#include "kestrevane/typst_gen/text/text_runs.h"

namespace kestrevane::typst_gen {
namespace {

template <class T>
bool holds(const model::Block& block) {
  return std::holds_alternative<T>(block.kind);
}

// A floating table that really floats leaves the collapsed spacing alone.
bool keeps_previous_space(const model::Block& block, const TypstGenContext& context) {
  if (const auto* table = std::get_if<model::Box<model::FloatingTable>>(&block.kind)) {
    return !float_table_lacks_wrap_room(**table, context.block_depth == 1 && context.flow_section,
                                        context.content_width);
  }
  return holds<model::Box<model::FrameBox>>(block) || holds<model::FloatingImage>(block) ||
         holds<model::FloatingTextBox>(block) || holds<model::PlacedShape>(block);
}

// Word's line of a picture alone grows by what the paragraph's line spacing adds to a line
// of its mark's font, under the picture.
double picture_line_excess(const model::ImageSpacing& spacing) {
  // The negated comparisons also turn away NaN. A multiple of 1 or less adds nothing.
  if (!(spacing.line_multiple > 1.0) || !spacing.line_family || !(spacing.line_size > 0.0)) return 0.0;
  model::Run mark;
  mark.style.font_family = spacing.line_family;
  mark.style.size = spacing.line_size;
  // A run without text stands in for the paragraph mark, so its font is measured as any other
  // run's would be.
  const std::optional<FontLineMetrics> metrics = measure_runs_font_metrics(std::span<const model::Run>(&mark, 1));
  if (!metrics) return 0.0;
  const double multiple = std::min(spacing.line_multiple, 132.0);
  // A multiple of 1.5 at size 12 with a line height of 1.2 gives 0.5 * 12 * 1.2 = 7.2 under the
  // picture.
  return finite_or((multiple - 1.0) * spacing.line_size * metrics->line_height, 0.0);
}

// What a picture of `height` leaves of its whole pitches above it and below it.
double picture_grid_pad(const std::optional<model::ImageSpacing>& spacing, std::optional<double> height) {
  if (!spacing || !spacing->grid_pitch || !height) return 0.0;
  const double pitch = *spacing->grid_pitch;
  if (!(pitch > 0) || !std::isfinite(pitch) || !(*height > 0) || !std::isfinite(*height)) return 0.0;
  // A height of 50 on a pitch of 18 takes 3 pitches, 54, and leaves 2 on each side. The small
  // subtraction keeps a height that is a whole number of pitches, save for rounding noise, from
  // taking one more. Past the cap of 1000 pitches the difference turns negative and the pad is 0.
  const double pitches = std::min(std::ceil(*height / pitch - 1e-6), 1000.0);
  return std::max(0.0, (pitches * pitch - *height) * 0.5);
}

// Leaves the block's bracket open; the caller has to close it after the picture.
void write_picture_block_open(std::string& out, const std::optional<model::ImageSpacing>& spacing,
                              std::optional<std::pair<double, double>> insets, double grid_pad = 0.0) {
  const double before = spacing && spacing->before ? finite_or(*spacing->before, 0.0) : 0.0;
  const double after = spacing && spacing->after ? finite_or(*spacing->after, 0.0) : 0.0;
  // The grid pad goes above and below, the line excess just below. The bottom inset is therefore
  // the sum of both, while the top inset is the pad alone.
  const double excess = (spacing ? picture_line_excess(*spacing) : 0.0) + grid_pad;
  out += "#block(width: 100%, above: " + pt(before) + ", below: " + pt(after);
  const bool sides = insets && (std::abs(insets->first) > 0.0001 || std::abs(insets->second) > 0.0001);
  if (sides || excess > 0.0001) {
    out += ", inset: (";
    // The comma may end up last in the list, which Typst accepts.
    if (sides) out += "left: " + pt(insets->first) + ", right: " + pt(insets->second) + ", ";
    if (grid_pad > 0.0001) out += "top: " + pt(grid_pad) + ", ";
    if (excess > 0.0001) out += "bottom: " + pt(excess);
    out += ")";
  }
  out += ")[";
}

// A single picture adds the first-line indent to its left inset. A group leaves it out here,
// because its paragraph sets that indent itself and it would count twice.
std::optional<std::pair<double, double>> picture_insets(const model::Image& image, bool with_first_line) {
  if (!image.indent) return std::nullopt;
  const double first_line = with_first_line ? image.indent->first_line : 0.0;
  return std::pair{finite_or(image.indent->start + first_line, 0.0), finite_or(image.indent->end, 0.0)};
}

}  // namespace

ConvertOutcome<void> write_flow_image(std::string& out, const model::Image& image, TypstGenContext& context) {
  write_picture_block_open(out, image.spacing, picture_insets(image, true),
                           picture_grid_pad(image.spacing, image.height));
  // Alignments other than 1 and 2 open no wrapper. The brackets opened here are closed in reverse
  // order below, under the same conditions.
  if (image.alignment == 1) out += "#align(center)[";
  if (image.alignment == 2) out += "#align(right)[";
  if (image.outline) out += "#box(stroke: " + shapes::format_line_stroke(*image.outline) + ")[";
  auto written = write_image_block(out, image, context);
  if (!written) return written;
  if (image.outline) out += "]";
  if (image.alignment == 1 || image.alignment == 2) out += "]";
  out += "]\n";
  return {};
}

namespace {

ConvertOutcome<void> write_image_group(std::string& out, const model::block::ImageGroup& group,
                                       TypstGenContext& context) {
  std::optional<model::ImageSpacing> spacing;
  if (!group.images.empty()) {
    // The group is spaced as one line: the space above comes from the first picture, everything
    // else from the last. If the first has no spacing, the space above is cleared rather than
    // taken from the last.
    spacing = group.images.back().spacing.value_or(model::ImageSpacing{});
    spacing->before = group.images.front().spacing ? group.images.front().spacing->before : std::nullopt;
  }
  const model::Image* first = group.images.empty() ? nullptr : &group.images.front();
  write_picture_block_open(out, spacing, first ? picture_insets(*first, false) : std::nullopt);
  out += "\n";
  const double first_line = first && first->indent ? finite_or(first->indent->first_line, 0.0) : 0.0;
  const bool first_line_wrapper = std::abs(first_line) > 0.0001;
  // Typst by default indents just paragraphs that follow another one; `all: true` makes the indent
  // hold for this lone paragraph too.
  if (first_line_wrapper) out += "#par(first-line-indent: (amount: " + pt(first_line) + ", all: true))[";
  for (std::size_t i = 0; i < group.images.size(); ++i) {
    if (i > 0) out += " ";
    out += "#box[";
    // Written aside so that its last character can be dropped: a line break before the closing
    // bracket would count as a space inside the box.
    std::string picture;
    auto written = write_image_block(picture, group.images[i], context);
    if (!written) return written;
    if (!picture.empty()) picture.pop_back();
    out += picture;
    out += "]";
  }
  if (first_line_wrapper) out += "]";
  out += "\n]\n";
  return {};
}

void write_table_of_contents(std::string& out, const model::block::TableOfContents& toc,
                             const TypstGenContext& context) {
  // Stays empty without a finite default size, and the template's first slot is then filled with
  // nothing.
  std::string size;
  if (context.default_text_style && context.default_text_style->size &&
      std::isfinite(*context.default_text_style->size)) {
    size = "set text(size: " + pt(*context.default_text_style->size) + "); ";
  }
  if (const auto* headings = std::get_if<model::toc_source::Headings>(&toc.source)) {
    out += fill_template(kHeadingTocTemplate,
                         {size, "zvk-toc", std::to_string(headings->max_level), "zvk-page-format", "17.8", "20"});
  } else {
    // std::get throws on any other alternative, so a new kind of source needs a branch of its own
    // before this one.
    const auto& captions = std::get<model::toc_source::Captions>(toc.source);
    out += fill_template(kCaptionTocTemplate,
                         {size, model::caption_label(captions.sequence_id), "zvk-page-format", "16.4", "40"});
  }
  out += "\n";
}

ConvertOutcome<void> write_inline_table(std::string& out, const model::Table& table, TypstGenContext& context) {
  bool full_width = false;
  // Applies to top-level tables, as write_block_spaced has raised the depth to 1 by now.
  if (context.content_width && context.section_has_frame_boxes && context.block_depth == 1) {
    double sum = 0;
    for (const double width : table.column_widths) sum += finite_or(width, 0.0);
    // The tolerance lets columns that sum to 467.96 fill a width of 468 despite rounding.
    if (sum >= *context.content_width - 0.05) {
      out += "#zvk-frame-box-clearance()\n";
      full_width = true;
    }
  }
  std::optional<double> carry;
  if (full_width && context.next_block_is_generic_frame && context.page_size_in_force &&
      context.page_margins_in_force) {
    // The foot of the text area measured from the page's top: a height of 792 with a bottom margin
    // of 72 gives 720. It is worked out for a frame that comes right after the table, and also
    // decides whether the start and end marks are written.
    carry = context.page_size_in_force->height - context.page_margins_in_force->bottom;
  }
  out += "#block(width: 100%, above: 0pt, below: 0pt)[\n";
  if (carry) out += "#metadata(none) <zvk-frame-box-table-start>\n";
  // Word sets the outer rules inside the table's room, where the engine centres them on its edge;
  // from compatibility mode 15 on a table at the start edge has the left one inside it too.
  const bool collapsed = !table.rows.empty() && !(table.cell_gap && *table.cell_gap > 0);
  double left_rule = 0.0;
  if (collapsed && table.alignment != 1 && table.alignment != 2 && !markup::legacy_compat_layout()) {
    for (const model::TableRow& row : table.rows) {
      for (const model::TableCell& cell : row.cells) {
        // Cells with a zero span are passed over, and the `break` below ends the row at its first
        // real cell. Half the widest left rule found this way moves the table: rules of 1 and 0.5
        // give 0.5.
        if (cell.colspan == 0 || cell.rowspan == 0) continue;
        const auto& left = cell.borders ? cell.borders->left : std::nullopt;
        if (left && left->dash != model::DashStyle::Double && std::isfinite(left->width)) {
          left_rule = std::max(left_rule, left->width / 2);
        }
        break;
      }
    }
  }
  const double shift = (table.indent && std::isfinite(*table.indent) ? *table.indent : 0.0) + left_rule;
  // A shift that is next to nothing gets no wrapper; the closing bracket below depends on the same
  // flag.
  const bool indented = std::abs(shift) >= 0.005;
  if (indented) out += "#pad(left: " + pt(shift) + ")[\n";
  const double top_rule = collapsed ? widest_row_side(table.rows.front(), true, false) / 2 : 0.0;
  const double bottom_rule = collapsed ? widest_row_side(table.rows.back(), false, false) / 2 : 0.0;
  if (top_rule > 0) out += "#v(" + pt(top_rule) + ")\n";
  // The old value is put back before the result is checked, so a failed table does not leave the
  // flag changed for later blocks.
  const bool saved = std::exchange(context.in_tracked_table, context.block_depth == 1 && context.frame_tracking);
  auto written = write_table_block(out, table, context);
  context.in_tracked_table = saved;
  if (!written) return written;
  if (bottom_rule > 0) out += "#v(" + pt(bottom_rule) + ")\n";
  if (indented) out += "]\n";
  if (carry) out += "#metadata(none) <zvk-frame-box-table-end>\n";
  out += "]\n";
  // Also clears what an earlier table left, as `carry` is empty for a table that isn't full width.
  context.table_carry = carry;
  return {};
}

// As a paragraph's, a top-level list item's last line at the page's foot needs only its own
// height. Items of one paragraph at one level, all with the first one's edges, only: the
// gaps to a second paragraph, a deeper list or a line of edges of its own would lose or
// double the spacing.
bool spare_may_fall_past_foot(const model::List& list, const std::string& edges, const TypstGenContext& context) {
  // Needs a list with at least one item, which write_list_in_width checks first. An active float
  // or a deeper nesting rules the saving out.
  if (!context.flow_page_mode || !context.flow_section || context.block_depth > 1 || !context.floats.empty()) {
    return false;
  }
  const std::uint32_t level = list.items.front().level;
  return std::all_of(list.items.begin(), list.items.end(), [&](const model::ListItem& item) {
    if (item.level != level || item.paragraphs.size() != 1) return false;
    const model::ParagraphStyle& style = item.paragraphs.front().style;
    const bool bordered = style.borders && (style.borders->top || style.borders->bottom || style.borders->left ||
                                            style.borders->right);
    // The edges are compared as formatted text, so each item has to yield the very settings that
    // the list would write once for all of them.
    return !bordered && !style.shading && !style.horizontal_rule &&
           format_first_line_text_edges(item.paragraphs.front().runs, style, context.line_grid) == edges;
  });
}

ConvertOutcome<void> write_list_arm(std::string& out, const model::List& list, TypstGenContext& context) {
  return write_list_in_width(out, list, flow_line_width(context), context);
}

}  // namespace

// One leading serves the whole list, and it comes from the first paragraph of the first item. If
// that is missing, the leading stays empty and the list writer gets no line settings from here.
ConvertOutcome<void> write_list_in_width(std::string& out, const model::List& list,
                                         std::optional<double> content_width, TypstGenContext& context) {
  std::optional<std::string> leading;
  ListContext list_context;
  if (!list.items.empty() && !list.items.front().paragraphs.empty()) {
    const model::Paragraph& first = list.items.front().paragraphs.front();
    // An empty item's line is as tall as its mark's font makes it, as it holds the marker.
    std::span<const model::Run> runs = first.runs;
    // Declared outside the condition because `runs` may point at it until the settings are worked
    // out.
    model::Run mark;
    if (runs.empty() && first.style.mark_style) {
      mark.style = *first.style.mark_style;
      runs = std::span<const model::Run>(&mark, 1);
    }
    list_context.edges = paragraph_line_edges(runs, first.style, context.line_grid);
    leading = format_first_line_text_edges(runs, first.style, context.line_grid);
    if (list_context.edges && leading && spare_may_fall_past_foot(list, *leading, context)) {
      if (const auto spare = spare_leading_settings(runs, *list_context.edges)) {
        // The ordinary settings are kept beside the reduced ones that replace them, together with
        // the height that was taken out.
        list_context.plain_leading = leading;
        list_context.foot_spare = spare->spare;
        leading = spare->settings;
      }
    }
  }
  list_context.content_width = content_width;
  list_context.word_lists = context.flow_page_mode;
  list_context.keep_negative_indents = context.flow_page_mode;
  return write_list_block(out, list, leading, false, list_context, context);
}

// Replaces each `{}` with the next argument, in order. Once the arguments run out, further pairs
// stay as they are: "a{}b{}" with the single argument 1 gives "a1b{}". Arguments go in unescaped,
// so they must already be fit for the place they land in.
std::string fill_template(std::string_view text, std::initializer_list<std::string_view> args) {
  std::string out;
  auto arg = args.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{' && i + 1 < text.size() && text[i + 1] == '}' && arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Not weak, so the space survives at the top of a page, where Typst drops weak spacing.
void write_space_after(std::string& out, double length) { out += "#v(" + pt(length) + ", weak: false)\n"; }

void write_vertical_align(std::string& out, TypstGenContext& context) {
  // Pages past the end of the section's list fall back to 0, the top.
  const VerticalAlignCode code =
      context.page_in_section < context.section_alignments.size() ? context.section_alignments[context.page_in_section]
                                                                  : 0;
  // The setting stays in force until it is changed, so it is written just when the code differs
  // from the last one.
  if (code != context.written_alignment) {
    static constexpr const char* kNames[] = {"top", "horizon", "bottom"};
    out += std::string("#set align(") + kNames[code <= 2 ? code : 0] + ")\n";
    context.written_alignment = code;
  }
  // Kept outside the condition, so the flag is right even when no new setting had to be written.
  context.page_not_top_aligned = code == 1 || code == 2;
}

// True when neither side of the table leaves 72 points for text. On a width of 468 with x 60,
// columns of 350 and distances of 9, the left has 51 and the right 468 - 419 = 49, so there is no
// room; with x 0 the right has 109 and text can stand there. A table with `from_paragraph` 0, a
// negative y or an unknown width is never said to lack room.
bool float_table_lacks_wrap_room(const model::FloatingTable& table, bool flow_flag,
                                 std::optional<double> content_width) {
  if (!flow_flag || table.from_paragraph == 0 || !content_width) return false;
  if (table.y && *table.y < 0) return false;
  const double x = table.x.value_or(0.0);
  const double width = *content_width;
  double columns = 0;
  for (const double column : table.table.column_widths) columns += column;
  const double left_room = std::min(x - table.distance_left, width);
  const double right_room = width - std::max(0.0, x + columns + table.distance_right);
  return left_room < 72 && right_room < 72;
}

namespace {

bool list_keeps_with_next(const model::List& list, const TypstGenContext& context) {
  if (!context.flow_section || context.block_depth > 1 || list.items.empty()) return false;
  // One paragraph that isn't kept, or an item without paragraphs, is enough to say no.
  return std::all_of(list.items.begin(), list.items.end(), [](const model::ListItem& item) {
    return !item.paragraphs.empty() && std::all_of(item.paragraphs.begin(), item.paragraphs.end(), [](const auto& p) {
      return p.style.keep_next == model::TriState::On;
    });
  });
}

}  // namespace

ConvertOutcome<void> write_block_spaced(std::string& out, const model::Block& block, TypstGenContext& context) {
  // Read before the block is written, because a page break changes the page's alignment and the
  // closing spacing has to match the opening one.
  const bool active = context.block_depth == 0 && context.flow_section && context.page_not_top_aligned;
  const std::optional<model::BlockSpacing> spacing = model::block_spacing(block);
  if (active && spacing) {
    // The space after the previous block is already in the markup, so just the excess is added: 12
    // before, after a block with 8, gives 4.
    out += "#v(" + pt(std::max(0.0, spacing->before - context.previous_space_after)) + ", weak: true)\n";
  }
  ConvertOutcome<void> written;
  if (context.block_depth == 0 && context.flow_section) {
    // Set before the write and cleared after it, so the paragraph writer learns of floats beside
    // it but blocks of other kinds don't.
    context.beside_floats = !context.floats.empty() &&
                            (holds<model::Paragraph>(block) || holds<model::Box<model::CaptionParagraph>>(block));
    context.block_depth = 1;
    written = write_block(out, block, context);
    // Depth and flag are reset before the error check, so a failed block leaves neither raised.
    context.block_depth = 0;
    context.beside_floats = false;
    if (!written) return written;
    // Floats belong to the page they stand on and have no hold on text after the break.
    if (holds<model::block::PageBreak>(block)) context.floats.clear();
    // A float that names its column on the page still narrows the next column it reaches.
    if (holds<model::block::ColumnBreak>(block)) {
      std::erase_if(context.floats, [](const FloatRecord& record) { return !record.column_start; });
    }
    if (holds<model::block::PageBreak>(block)) {
      // The page has to be counted first, since write_vertical_align looks up the alignment by
      // this index.
      ++context.page_in_section;
      context.previous_space_after = 0;
      write_vertical_align(out, context);
    }
  } else {
    // Blocks inside another block are not beside the page's floats; the outer block's flag comes
    // back once the inner one is done.
    const bool saved = std::exchange(context.beside_floats, false);
    ++context.block_depth;
    written = write_block(out, block, context);
    --context.block_depth;
    context.beside_floats = saved;
    if (!written) return written;
  }
  if (active && spacing) {
    out += "#v(0pt, weak: true)\n";
    write_space_after(out, spacing->after);
    // The next block subtracts this from its own space before.
    context.previous_space_after = spacing->after;
  } else if (active && !keeps_previous_space(block, context)) {
    context.previous_space_after = 0;
  }
  return written;
}

ConvertOutcome<void> write_block(std::string& out, const model::Block& block, TypstGenContext& context) {
  return std::visit(
      [&](const auto& kind) -> ConvertOutcome<void> {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, model::Paragraph>) {
          return write_paragraph_block(out, kind, context);
        } else if constexpr (std::is_same_v<K, model::Table>) {
          return write_inline_table(out, kind, context);
        } else if constexpr (std::is_same_v<K, model::Box<model::FloatingTable>>) {
          return write_floating_table(out, *kind, context);
        } else if constexpr (std::is_same_v<K, model::Box<model::FrameBox>>) {
          return write_frame_box_block(out, *kind, context);
        } else if constexpr (std::is_same_v<K, model::Image>) {
          return write_flow_image(out, kind, context);
        } else if constexpr (std::is_same_v<K, model::block::ImageGroup>) {
          return write_image_group(out, kind, context);
        } else if constexpr (std::is_same_v<K, model::FloatingImage>) {
          return write_floating_image(out, kind, context);
        } else if constexpr (std::is_same_v<K, model::FloatingTextBox>) {
          return write_floating_text_box(out, kind, context);
        } else if constexpr (std::is_same_v<K, model::PlacedShape>) {
          return write_placed_shape_block(out, kind, context);
        } else if constexpr (std::is_same_v<K, model::Box<model::DrawingGroup>>) {
          return write_drawing_group(out, *kind, context);
        } else if constexpr (std::is_same_v<K, model::List>) {
          // A list of paragraphs each kept with the next (numbered headings) stays on the
          // page of what follows it.
          if (!list_keeps_with_next(kind, context)) return write_list_arm(out, kind, context);
          // The content block confines the sticky setting to this list; blocks after it are not
          // affected.
          out += "#[\n#set block(sticky: true)\n";
          auto written = write_list_arm(out, kind, context);
          out += "]\n";
          return written;
        } else if constexpr (std::is_same_v<K, model::Box<model::Chart>>) {
          return write_chart_block(out, *kind, context);
        } else if constexpr (std::is_same_v<K, model::block::TableOfContents>) {
          write_table_of_contents(out, kind, context);
          return {};
        } else if constexpr (std::is_same_v<K, model::Box<model::CaptionParagraph>>) {
          // The entry text comes from the file: it goes through the run-text escaper.
          out += "#metadata[" + nfc_string(kind->entry_text) + "]<" + model::caption_label(kind->sequence_id) + ">\n";
          // The label comes from the caption's sequence id, as in write_table_of_contents, so a
          // table of captions for that id can find this entry. It stands before the paragraph so
          // that it marks the caption's own place.
          return write_paragraph_block(out, kind->paragraph, context);
        } else if constexpr (std::is_same_v<K, model::block::PageBreak>) {
          out += "#pagebreak()\n";
          return {};
        } else {
          // Whatever no branch above names ends up here, so a new kind of block needs its own
          // branch or it is written as a column break.
          out += "#colbreak()\n";
          return {};
        }
      },
      block.kind);
}

}  // namespace kestrevane::typst_gen
