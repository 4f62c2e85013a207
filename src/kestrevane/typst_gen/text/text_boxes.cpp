/*
 * Typst markup for text boxes and placed shapes is appended to the caller's string. A box or shape
 * measured from the page first gets a page position, worked out from the page size and margins
 * held in the context, and the markup turns that into an offset from where its anchor lands at
 * layout time. Axes without a page position keep their plain offsets. The contents go to the
 * paragraph, list and block writers, with context fields swapped for the time of the call and put
 * back before an error is returned. On failure the markup written so far stays in the string with
 * its brackets open.
 */
#include "kestrevane/typst_gen/text/text_boxes.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "kestrevane/typst_gen/blocks/block_sequence.h"
#include "kestrevane/typst_gen/blocks/block_writer.h"
#include "kestrevane/typst_gen/line_metrics.h"
#include "kestrevane/typst_gen/lists/list_writer.h"
#include "kestrevane/typst_gen/lists/word_lists.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/shapes/shape_fill.h"
#include "kestrevane/typst_gen/shapes/shape_stroke.h"
#include "kestrevane/typst_gen/shapes/shape_writer.h"
#include "kestrevane/typst_gen/text/line_boxes.h"

namespace kestrevane::typst_gen {
namespace {

// A rotation that is absent, 0 or not finite turns nothing.
bool box_turns(const std::optional<double>& rotation) {
  return rotation && *rotation != 0 && std::isfinite(*rotation);
}

bool all_zero(const model::Insets& insets) {
  return insets.top == 0 && insets.right == 0 && insets.bottom == 0 && insets.left == 0;
}

// Writes the blocks one below the other and stops at the first that fails. Paragraphs go straight
// to the paragraph writer with `word_lines` on, which `write_text_box_block` would leave off; that
// writer cannot fail, so `written` keeps its success value for them.
ConvertOutcome<void> write_box_blocks(std::string& out, const model::FloatingTextBox& box, TypstGenContext& context,
                                      double inner_w, bool top_anchored) {
  // The flag takes the value of `top_anchored`, so a centred or bottom box inside a top-anchored
  // one clears it for its own blocks. Both exits put the outer value back.
  const bool saved = std::exchange(context.in_text_box, top_anchored);
  for (std::size_t i = 0; i < box.blocks.size(); ++i) {
    if (i > 0) out += "\n";
    ConvertOutcome<void> written{};
    if (const auto* paragraph = std::get_if<model::Paragraph>(&box.blocks[i].kind)) {
      write_text_box_paragraph(out, *paragraph, inner_w, false, 0, true);
    } else {
      written = write_text_box_block(out, box.blocks[i], context, inner_w, false, 0);
    }
    if (!written) {
      context.in_text_box = saved;
      return written;
    }
  }
  context.in_text_box = saved;
  return {};
}

// Word keeps the first paragraph's space before at the top of a text box, where a
// block's space above would fall away.
std::string content_block_opening(const model::FloatingTextBox& box, double inner_w) {
  // Only a first block that is a paragraph gives a space; a negative or non-finite one counts as 0
  // and writes no inset. The returned text ends inside an open "[", which the caller closes.
  double before = 0.0;
  if (!box.blocks.empty()) {
    if (const auto* paragraph = std::get_if<model::Paragraph>(&box.blocks.front().kind)) {
      before = finite_or(paragraph->style.space_before.value_or(0.0), 0.0);
    }
  }
  std::string out = "block(width: " + pt(inner_w);
  if (before > 0.0) out += ", inset: (top: " + pt(before) + ")";
  return out + ")[\n";
}

}  // namespace

ConvertOutcome<void> write_inline_text_box(std::string& out, const model::InlineTextBox& box, double baseline_drop,
                                           bool clip_allowed, double clip_height, TypstGenContext& context) {
  // The baseline drop counts only when a drawing group stands directly among the blocks; groups
  // nested deeper are not looked for. Otherwise it is 0 and the box rests on the baseline.
  const bool has_group = std::any_of(box.blocks.begin(), box.blocks.end(), [](const model::Block& block) {
    return std::holds_alternative<model::Box<model::DrawingGroup>>(block.kind);
  });
  if (!has_group || !std::isfinite(baseline_drop)) baseline_drop = 0;
  // The drop makes the box taller and lowers it by the same amount: a height of 20 with a drop of
  // 5 gives a box 25pt tall that reaches 5pt below the baseline.
  const double total = box.height + baseline_drop;
  const bool clip = clip_allowed && total > clip_height;
  // The full box is placed at the bottom of a shorter clipping box, so the overflow is cut from
  // the top: a total of 50 with a clip height of 30 loses its upper 20pt.
  if (clip) out += "#box(width: " + pt(box.width) + ", height: " + pt(clip_height) + ", clip: true)[#place(bottom + left)[";
  out += "#box(width: " + pt(box.width) + ", height: " + pt(total) + ", inset: " + format_insets(box.insets);
  if (baseline_drop > 0) out += ", baseline: " + pt(baseline_drop);
  if (box.fill) out += ", fill: " + shapes::rgb_text(*box.fill);
  shapes::write_shape_stroke(out, box.border, std::nullopt);
  const double inner = std::max(box.width - box.insets.left - box.insets.right, 0.0);
  out += ")[#place(top + left)[#block(width: " + pt(inner) + ")[";

  // The blocks are laid out against the inner width of the box, without the surrounding line grid,
  // tab stop or page flow mode. All four are restored before the result is tested, so a failed
  // block leaves the caller's context as it was.
  const auto saved_width = std::exchange(context.container_width, inner);
  const auto saved_grid = std::exchange(context.line_grid, std::nullopt);
  const double saved_tab = std::exchange(context.tab_stop, 36.0);
  const bool saved_flow = std::exchange(context.flow_page_mode, false);
  auto written = write_block_sequence(out, box.blocks, context, PendingSpace{}, false, false, false);
  context.container_width = saved_width;
  context.line_grid = saved_grid;
  context.tab_stop = saved_tab;
  context.flow_page_mode = saved_flow;
  if (!written) return written;
  out += "]]]";
  if (clip) out += "]]";
  return {};
}

BoxPagePosition floating_text_box_page_position(const model::FloatingTextBox& box, const TypstGenContext& context) {
  BoxPagePosition at;
  if (!context.page_size_in_force || !context.page_margins_in_force) return at;
  const Size2 page = *context.page_size_in_force;
  const Margins4 margins = *context.page_margins_in_force;
  // Code 255 leaves x unset, and the caller falls back to the anchor. For the others the shift
  // starts as right-aligned and codes 0 and 1 replace it. With a page 600 wide, side margins of 50
  // and a box 100 wide, measured from the margins, left gives 50, centre 250 and right 450, each
  // with `offset_x` added.
  if (box.horizontal_alignment != 255) {
    const double origin = box.relative_to_margins == 0 ? 0.0 : margins.left;
    const double span =
        box.relative_to_margins == 0 ? page.width : std::max(page.width - margins.left - margins.right, 0.0);
    double shift = span - box.width;
    if (box.horizontal_alignment == 0) shift = 0;
    if (box.horizontal_alignment == 1) shift = (span - box.width) * 0.5;
    at.x = origin + shift + box.offset_x;
  }
  // Code 2 leaves y unset, since the box then hangs from its paragraph. Unlike x, the box's own
  // offset counts only when there is no alignment (255); an aligned box ignores it.
  if (box.vertical_anchor != 2) {
    const double origin = box.vertical_anchor == 0 ? 0.0 : margins.top;
    const double span =
        box.vertical_anchor == 0 ? page.height : std::max(page.height - margins.top - margins.bottom, 0.0);
    double shift = 0.0;
    if (box.vertical_alignment == 1) shift = (span - box.height) * 0.5;
    if (box.vertical_alignment == 2) shift = span - box.height;
    at.y = origin + shift + (box.vertical_alignment == 255 ? box.offset_y : 0.0);
  }
  return at;
}

BoxPagePosition offset_page_position(std::uint8_t horizontal_from, std::uint8_t vertical_from, double x, double y,
                                     const TypstGenContext& context) {
  BoxPagePosition at;
  // One non-finite offset leaves both axes unset. Only the margins are needed here, because the
  // offsets already count from an edge and no span is divided.
  if (!context.page_margins_in_force || !std::isfinite(x) || !std::isfinite(y)) return at;
  const Margins4& margins = *context.page_margins_in_force;
  if (horizontal_from <= 1) at.x = (horizontal_from == 1 ? margins.left : 0.0) + x;
  if (vertical_from <= 1) at.y = (vertical_from == 1 ? margins.top : 0.0) + y;
  return at;
}

void open_page_place(std::string& out, const char* place, const BoxPagePosition& at, double x, double y) {
  if (!at.x && !at.y) {
    out += std::string(place) + ", dx: " + pt(x) + ", dy: " + pt(y) + ")[";
    return;
  }
  // `here()` can be asked only inside a context block, which is why this form opens a second
  // bracket. Subtracting the current position cancels it: for a target x of 450 and an anchor at
  // 72, dx comes to 378pt.
  out += std::string("#context [\n") + place + ", dx: ";
  out += at.x ? pt(*at.x) + " - here().position().x" : pt(x);
  out += ", dy: ";
  out += at.y ? pt(*at.y) + " - here().position().y" : pt(y);
  out += ")[";
}

ConvertOutcome<void> write_floating_text_box_at_anchor(std::string& out, const model::FloatingTextBox& box,
                                                       TypstGenContext& context, bool flow_anchored,
                                                       double fallback_dy) {
  const BoxPagePosition at = floating_text_box_page_position(box, context);
  const bool h_anchored = at.x.has_value();
  const bool v_anchored = at.y.has_value();
  const double px = at.x.value_or(0.0);
  const double py = at.y.value_or(0.0);
  // These are the offsets from the anchor; each is replaced below when its axis has a page
  // position, so `fallback_dy` matters only for a box without a y on the page.
  std::string dx = pt(box.offset_x);
  std::string dy = pt(fallback_dy);
  const bool in_context = v_anchored || h_anchored;
  if (in_context) {
    out += "#context [\n";
    if (h_anchored) {
      out += "#let anchor_x = here().position().x\n";
      dx = pt(px) + " - anchor_x";
    }
    if (v_anchored) {
      out += "#let anchor_y = here().position().y\n";
      dy = pt(py) + " - anchor_y";
    }
  }
  // The flow form takes its offsets from where the paragraph starts; a float would stand
  // at the top of the page instead, and push later top-aligned placements down.
  out += std::string(flow_anchored ? "#place(left" : "#place(top + left") + ", dx: " + dx + ", dy: " + dy + ")[\n";
  auto written = write_floating_text_box_body(out, box, context);
  if (!written) return written;
  out += in_context ? "]\n]\n" : "]\n";
  return {};
}

ConvertOutcome<void> write_floating_text_box_body(std::string& out, const model::FloatingTextBox& box,
                                                  TypstGenContext& context) {
  if (box_turns(box.rotation)) {
    // Typst turns the box about its top left corner, and the move brings the centre back to where
    // it was. A box of 100 by 40 turned by 90 degrees has hw 50 and hh 20, so dx is 50 + 20 = 70
    // and dy is 20 - 50 = -30.
    const double hw = std::max(box.width, 0.0) * 0.5;
    const double hh = std::max(box.height, 0.0) * 0.5;
    const double a = *box.rotation * 0.017453292519943295;
    const double s = std::sin(a);
    const double c = std::cos(a);
    const double dx = hw - (c * hw - s * hh);
    const double dy = hh - (s * hw + c * hh);
    out += "#move(dx: " + pt(dx) + ", dy: " + pt(dy) + ")[#rotate(" + num(*box.rotation) +
           "deg, origin: top + left, reflow: false)[";
    // The copy has no rotation, so the call below takes the upright path and the recursion ends
    // after one step.
    model::FloatingTextBox upright = box;
    upright.rotation.reset();
    auto written = write_floating_text_box_body(out, upright, context);
    if (!written) return written;
    out += "]]\n";
    return {};
  }

  const model::Insets& insets = box.insets;
  // An oval is drawn under its text; the text keeps the box's insets.
  const bool oval = box.outline_shape == 1;
  // A placed ellipse takes no room, so the box written next covers the same area. That box then
  // gets neither fill nor stroke, which would show as a rectangle around the oval.
  if (oval) {
    out += "#place(top + left, ellipse(width: " + pt(box.width) + ", height: " + pt(box.height);
    if (box.fill) shapes::write_fill_paint(out, *box.fill, std::nullopt);
    shapes::write_shape_stroke(out, box.border, std::nullopt);
    out += "))\n";
  }
  out += "#box(width: " + pt(box.width) + ", height: " + pt(box.height) +
         ", inset: " + (all_zero(insets) ? std::string("0pt") : format_insets(insets));
  if (box.outline_shape == 2 && box.corner_radius > 0 && std::isfinite(box.corner_radius)) {
    out += ", radius: " + pt(box.corner_radius);
  }
  if (box.fill && !oval) shapes::write_fill_paint(out, *box.fill, std::nullopt);
  if (!oval) shapes::write_shape_stroke(out, box.border, std::nullopt);
  out += ")[\n";
  const double inner_w = std::max(box.width - insets.left - insets.right, 0.0);

  // Top-anchored text starts at the top inset, as Word sets it.
  if (box.content_anchor == 0) {
    out += "#" + content_block_opening(box, inner_w);
    auto written = write_box_blocks(out, box, context, inner_w, true);
    if (!written) return written;
    out += "]\n]\n";
    return {};
  }

  // The number is taken before the contents are written, so a text box nested in them gets a
  // different one and the two names cannot clash.
  const std::string n = std::to_string(context.text_box_counter++);
  out += "#let floating_text_box_content_" + n + " = " + content_block_opening(box, inner_w);
  auto written = write_box_blocks(out, box, context, inner_w, false);
  if (!written) return written;
  // The content is bound to a name because it is used twice, once to be measured and once to be
  // shown; its fixed width makes both wrap alike. With 100pt inside and 60pt of text the slack is
  // 40pt: anchor 2 puts all of it above the text, other anchors half, 20pt. Text taller than the
  // box has no slack and starts at the top inset.
  const double inner_h = std::max(box.height - insets.top - insets.bottom, 0.0);
  out += "]\n#context {\n";
  out += "  let floating_text_box_slack_" + n + " = calc.max(" + pt(inner_h) + " - measure(floating_text_box_content_" +
         n + ").height, 0pt)\n";
  out += "  [\n    #v(floating_text_box_slack_" + n + (box.content_anchor == 2 ? ")\n" : " / 2)\n");
  out += "    #floating_text_box_content_" + n + "\n  ]\n}\n]\n";
  return {};
}


namespace {

// A list cut before each item shallower than its segment's first: slide indents are
// absolute, so a level-0 item after level-1 ones takes level-0 indents, never the deeper
// list's. None when the list needs no cut.
std::optional<std::vector<model::List>> split_at_shallower_items(const model::List& list) {
  // Items are compared with the first item of the current segment, not with the one before. Levels
  // 1, 2, 1, 0, 1 give two segments, 1 2 1 and 0 1: the step from 2 back to 1 makes no cut, the 0
  // does.
  std::vector<model::List> segments;
  for (const model::ListItem& item : list.items) {
    if (segments.empty() || item.level < segments.back().items.front().level) {
      model::List segment;
      segment.levels = list.levels;
      segment.list_flag = list.list_flag;
      segments.push_back(std::move(segment));
    }
    segments.back().items.push_back(item);
  }
  if (segments.size() < 2) return std::nullopt;
  return segments;
}

}  // namespace

ConvertOutcome<void> write_text_box_block(std::string& out, const model::Block& block, TypstGenContext& context,
                                          double width, bool no_wrap, std::uint8_t snap_mode) {
  if (const auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) {
    write_text_box_paragraph(out, *paragraph, width, no_wrap, snap_mode);
    return {};
  }
  if (const auto* list = std::get_if<model::List>(&block.kind)) {
    // No item of a segment is shallower than its first, so the call for each segment finds nothing
    // more to cut and goes on to the list writers below.
    if (auto segments = split_at_shallower_items(*list)) {
      for (model::List& segment : *segments) {
        auto written = write_text_box_block(out, model::Block{std::move(segment)}, context, width, no_wrap, snap_mode);
        if (!written) return written;
      }
      return {};
    }
    if (list_items_share_paragraph_style(*list)) {
      write_list(out, *list, true, width, true, snap_mode);
      return {};
    }
    std::optional<std::string> edges;
    ListContext list_context;
    if (!list->items.empty() && !list->items.front().paragraphs.empty()) {
      const model::ListItem& first = list->items.front();
      const model::Paragraph& paragraph = first.paragraphs.front();
      edges = format_list_text_edges(*list, paragraph);
      // One snap record serves the whole list, so it is set only when the first item is a single
      // paragraph and the remaining items do not differ from its baseline. The check for an empty
      // list above keeps `size() - 1` from wrapping around.
      if (first.paragraphs.size() == 1) {
        const auto snap = list_item_snap_baseline(snap_mode, paragraph.runs, paragraph.style);
        const std::span<const model::ListItem> rest(list->items.data() + 1, list->items.size() - 1);
        if (snap && !list_snap_baselines_differ(rest, first.level, snap_mode, snap)) {
          list_context.snap = snap_baseline_record(*snap);
        }
      }
    }
    list_context.content_width = width;
    return write_list_block(out, *list, edges, true, list_context, context);
  }
  // Other kinds of block take their width from the context; `width`, `no_wrap` and `snap_mode`
  // have no effect on them.
  return write_block_spaced(out, block, context);
}

std::pair<double, double> placed_shape_offsets(const model::PlacedShape& shape, const TypstGenContext& context) {
  double x = shape.x;
  double y = shape.y;
  if (!context.page_size_in_force || !context.page_margins_in_force) return {x, y};
  const Size2& page = *context.page_size_in_force;
  const Margins4& margins = *context.page_margins_in_force;
  // Alignment codes 0, 1 and 2 multiply half of the free space, and the result replaces the
  // shape's own offset. A shape 100 wide centred in a span of 500 gets 400 * 1 / 2 = 200, still
  // counted from the margin when that is its origin. Shapes that count from the anchor keep their
  // offset.
  if (shape.horizontal_alignment <= 2 && shape.horizontal_from <= 1) {
    const double span = shape.horizontal_from == 0 ? page.width : page.width - margins.left - margins.right;
    x = (span - shape.width) * shape.horizontal_alignment / 2.0;
  }
  if (shape.vertical_alignment <= 2 && shape.vertical_from <= 1) {
    const double span = shape.vertical_from == 0 ? page.height : page.height - margins.top - margins.bottom;
    y = (span - shape.height) * shape.vertical_alignment / 2.0;
  }
  return {finite_or(x, shape.x), finite_or(y, shape.y)};
}

void write_placed_shape(std::string& out, const model::PlacedShape& shape, TypstGenContext& context) {
  const auto [x, y] = placed_shape_offsets(shape, context);
  // The margin is added here and not in `placed_shape_offsets`, whose result also serves unchanged
  // as the fallback on an axis without a page position.
  const BoxPagePosition at = offset_page_position(shape.horizontal_from, shape.vertical_from, x, y, context);
  open_page_place(out, "#place(top + left", at, x, y);
  shapes::write_shape(out, shape.shape, shape.width, shape.height, context);
  out += at.x || at.y ? "]\n]\n" : "]\n";
}

ConvertOutcome<void> write_floating_text_box_at_anchor(std::string& out, const model::FloatingTextBox& box,
                                                       TypstGenContext& context,
                                                       std::optional<double> explicit_offset) {
  // A given offset is the in-flow form of square and tight wrapping; the other codes sit
  // in a zero-size box or a block, at the box's own offset only when they take no room.
  if (explicit_offset) return write_floating_text_box_at_anchor(out, box, context, true, *explicit_offset);
  // Wrap codes 3 to 5 keep the vertical offset; for the others the box stays at the height of its
  // anchor. Neither matters once the page position gives a y.
  const double fallback = box.wrap >= 3 && box.wrap <= 5 ? box.offset_y : 0.0;
  return write_floating_text_box_at_anchor(out, box, context, false, fallback);
}

}  // namespace kestrevane::typst_gen
