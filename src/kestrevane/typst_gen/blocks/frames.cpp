/*
 * Turns a frame box into Typst markup by one of three routes, chosen from its anchor and wrap
 * values. Each route opens a placed element, writes the frame's blocks inside a body of the
 * frame's width, closes it, and puts the frame's outer space in as spacer blocks. While the blocks
 * are written, the context's container width is normally the frame's, and the old value is put
 * back afterwards. In the flow, anchored and paragraph frames also append a float record to the
 * context, which later paragraphs read to narrow or move their lines. The ids in those records
 * match the top and bottom labels written around the frame, so label and record must change
 * together.
 */
#include "kestrevane/typst_gen/blocks/frames.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kestrevane/typst_gen/blocks/block_sequence.h"
#include "kestrevane/typst_gen/blocks/block_writer.h"
#include "kestrevane/typst_gen/blocks/floats.h"
#include "kestrevane/typst_gen/number_text.h"

namespace kestrevane::typst_gen {
namespace {

// Stops at the first block that fails and returns that failure, leaving the markup written so far
// in `out`; a frame without blocks succeeds.
ConvertOutcome<void> write_frame_blocks(std::string& out, const model::FrameBox& frame, TypstGenContext& context) {
  ConvertOutcome<void> result;
  for (const model::Block& block : frame.blocks) {
    result = write_block_spaced(out, block, context);
    if (!result) break;
  }
  return result;
}

// How far the frame reaches past its width on the left and right: the outsets of its
// bordered or shaded paragraphs, whose rules Word draws outside the text, then the
// frame's own distance, so that text beside it keeps clear of both.
std::pair<double, double> frame_side_reach(const model::FrameBox& frame) {
  // The widest outset on each side wins, since one record covers the whole frame. Outsets of 3 and
  // 5 with a side space of 9 give 12 and 14.
  double left = 0.0;
  double right = 0.0;
  for (const model::Block& block : frame.blocks) {
    const auto* paragraph = std::get_if<model::Paragraph>(&block.kind);
    if (!paragraph || (!paragraph->style.borders && !paragraph->style.shading)) continue;
    const model::Insets spacing = paragraph->style.border_spacing.value_or(model::Insets{});
    const auto [l, r] = border_group_horizontal_outsets(
        paragraph->style.borders ? &*paragraph->style.borders : nullptr, spacing.right, spacing.left);
    left = std::max(left, finite_or(l, 0.0));
    right = std::max(right, finite_or(r, 0.0));
  }
  const double space = std::max(0.0, finite_or(frame.side_space, 0.0));
  return {left + space, right + space};
}

// The body of anchored and paragraph frames; `anchored` picks the anchored forms.
ConvertOutcome<void> write_frame_body(std::string& out, const model::FrameBox& frame, bool anchored,
                                      TypstGenContext& context) {
  const double w = finite_or(frame.width, 0.0);
  // An anchored frame without a positive width gets no width argument, so its block sizes itself
  // to its content.
  const std::string width_text = anchored && w <= 0 ? std::string() : "width: " + pt(w) + ", ";
  // Without a finite height `h` stays 0: the strut box in the stack forms then adds no height and
  // the content sets it.
  const bool exact = frame.height.has_value() && std::isfinite(*frame.height);
  const double h = exact ? *frame.height : 0.0;
  if (exact) {
    out += "#block(" + width_text + "height: " + pt(h) + ", above: 0pt, below: 0pt)[\n";
  } else if (anchored) {
    out += "#block(above: 0pt, below: 0pt, stack(dir: ltr, box(height: " + pt(h) + "), block(" + width_text +
           "above: 0pt, below: 0pt)[\n";
  } else {
    out += "#block(above: 0pt, below: 0pt, stack(dir: ltr, box(height: " + pt(h) + "), block(width: " + pt(w) +
           ")[\n";
  }
  out += "#set align(top)\n";
  // With no width of its own, an anchored frame leaves the enclosing container width in force for
  // its blocks.
  const bool replaces = !anchored || w > 0;
  const auto saved = context.container_width;
  if (replaces) context.container_width = w;
  auto written = write_frame_blocks(out, frame, context);
  context.container_width = saved;
  // Must mirror the opening chosen above: the stack forms also have the stack and the outer block
  // to close.
  out += exact ? "]\n" : "]))\n";
  return written;
}

// A frame set at the top, centre or bottom of the page or of its margins, where the flow's
// area is the page inside its margins; the space kept above and below stands outside it.
std::string aligned_frame_place(const model::FrameBox& frame, double space, const TypstGenContext& context) {
  const std::uint8_t align = frame.vertical_alignment;
  // Cancels the spacer on the aligned edge: with a space of 6, a top frame moves up 6 and a bottom
  // one down 6, while at the centre the two equal spacers balance.
  const double dy = align == 0 ? -space : align == 1 ? 0.0 : space;
  return aligned_place_down_the_page(align, frame.vertical_area, frame.x, dy, context);
}

ConvertOutcome<void> write_anchored_frame(std::string& out, const model::FrameBox& frame, TypstGenContext& context) {
  const double space = finite_or(frame.space_after, 0.0);
  if (frame.vertical_alignment <= 2) {
    out += aligned_frame_place(frame, space, context);
  } else {
    // The spacer comes first inside the place, so the place starts higher by that much: y 100 with
    // space 6 opens at 94 and the body lands at 100.
    out += "#place(top + left, dx: " + pt(frame.x) + ", dy: " + pt(frame.y - space) + ")[\n";
  }
  // Only here are labels and a record written and an id used up; the test also guarantees the
  // content width read below.
  const bool tracked = context.content_width && context.flow_section && context.block_depth == 1;
  std::uint64_t id = 0;
  // Text beside a frame comes up to the frame's own edges; text above and below one it may
  // not stand beside keeps the paragraph's spacing too.
  const bool beside = frame.wrap == 3;
  if (tracked) id = context.float_counter++;
  const std::string top_label = "#metadata(none) <zvk-float-" + std::to_string(id) + "-top>\n";
  if (tracked && !beside) out += top_label;
  write_frame_spacer(out, space);
  if (tracked && beside) out += top_label;
  auto written = write_frame_body(out, frame, true, context);
  const std::string bottom_label = "#metadata(none) <zvk-float-" + std::to_string(id) + "-bottom>\n";
  if (tracked && beside) out += bottom_label;
  write_frame_spacer(out, space);
  if (tracked) {
    if (!beside) out += bottom_label;
    // Appended only after the body is written, so the frame's own paragraphs do not find it among
    // the floats. The remaining height is the full content height, as nothing here ties the frame
    // to a point in the flow.
    FloatRecord record;
    if (frame.wrap == 3) {
      const auto [reach_left, reach_right] = frame_side_reach(frame);
      record = float_record_for_box(id, frame.x, finite_or(frame.width, 0.0), reach_left, reach_right,
                                    *context.content_width, context.content_height, false);
    } else {
      record.side = FloatSide::Below;
      record.x = frame.x;
      record.id = id;
      record.remaining_height = context.content_height;
      record.pushes = true;
    }
    context.floats.push_back(record);
  }
  out += "]\n";
  return written;
}

ConvertOutcome<void> write_paragraph_frame(std::string& out, const model::FrameBox& frame,
                                           TypstGenContext& context) {
  // Taken out of the context so that no later block spends it again. The frame is placed before
  // this space, so `p` is added to its offset, and the space itself is written again after the
  // place.
  const std::optional<double> pending = std::exchange(context.pending_space, std::nullopt);
  const bool counts = pending && context.block_depth == 1 && !context.page_not_top_aligned;
  const double p = counts ? finite_or(*pending, 0.0) : 0.0;
  if (counts) out += "#v(0pt, weak: true)\n";
  const double space = finite_or(frame.space_after, 0.0);
  // With y 2, pending space 10 and outer space 4, dy is 8; the spacer of 4 then brings the body to
  // 12, which is y plus the pending space.
  out += "#place(left, dx: " + pt(frame.x) + ", dy: " + pt(frame.y + p - space) + ")[\n";
  // A frame wholly outside the column shows in the margin and leaves the text alone.
  const bool in_column = context.content_width && frame.x < *context.content_width && frame.x + frame.width > 0;
  const bool tracked = in_column && context.flow_section && context.block_depth == 1;
  std::optional<FloatRecord> record;
  if (tracked) {
    double remaining = context.content_height;
    if (frame.height) {
      // The reach down the text that later paragraphs use up: y 0, pending 10, height 50 and space
      // 4 give 64, capped at the content height. A frame without a height keeps the full content
      // height.
      const double bottom = frame.y + p + *frame.height + space;
      remaining = std::max(0.0, std::min(remaining, finite_or(bottom, 0.0)));
    }
    const auto [reach_left, reach_right] = frame_side_reach(frame);
    record = float_record_for_box(context.float_counter++, frame.x, frame.width, reach_left, reach_right,
                                  *context.content_width, remaining, true);
    out += "#metadata(none) <zvk-float-" + std::to_string(record->id) + "-top>\n";
  }
  write_frame_spacer(out, space);
  auto written = write_frame_body(out, frame, false, context);
  write_frame_spacer(out, space);
  if (record) {
    out += "#metadata(none) <zvk-float-" + std::to_string(record->id) + "-bottom>\n";
    context.floats.push_back(*record);
  }
  out += "]\n";
  if (counts) out += "#block(height: 0pt, above: 0pt, below: " + pt(p) + ")\n";
  return written;
}

ConvertOutcome<void> write_frame_box(std::string& out, const model::FrameBox& frame, TypstGenContext& context) {
  const bool tracked =
      context.block_depth == 1 && context.flow_section && context.frame_tracking && context.content_width;
  // Cleared even when this frame cannot use it, so a carry left by a table does not reach a later
  // frame.
  const std::optional<double> carry = std::exchange(context.table_carry, std::nullopt);
  if (carry && tracked) {
    out += "#zvk-frame-box-carry(" + pt(*carry) + ", " + pt(frame.x) + ", " + pt(frame.y) + ")[\n";
  } else {
    out += "#place(top + left, dx: " + pt(frame.x) + ", dy: " + pt(frame.y) + ")[\n";
  }
  if (tracked) out += "#metadata(none) <zvk-frame-box-top>\n";
  const double w = finite_or(frame.width, 0.0);
  out += "#block(width: " + pt(w) + ", above: 0pt, below: 0pt)[\n";
  const auto saved = std::exchange(context.container_width, w);
  auto written = write_frame_blocks(out, frame, context);
  context.container_width = saved;
  out += "]\n";
  // This form has a spacer below only, so its y needs no correction for one above.
  write_frame_spacer(out, finite_or(frame.space_after, 0.0));
  if (tracked) out += "#metadata(none) <zvk-frame-box-bottom>\n";
  out += "]\n";
  return written;
}

}  // namespace

// Zero, negative and NaN spaces write nothing, as the comparison fails for each.
void write_frame_spacer(std::string& out, double space) {
  if (space > 0) out += "#block(height: " + pt(space) + ", above: 0pt, below: 0pt)\n";
}

ConvertOutcome<void> write_frame_box_block(std::string& out, const model::FrameBox& frame, TypstGenContext& context) {
  // The anchor is tested first, so an anchored frame takes this route whatever its wrap; an
  // unanchored one with a wrap other than 2 falls through to the generic form.
  if (frame.anchor != 0) return write_anchored_frame(out, frame, context);
  if (frame.wrap == 2) return write_paragraph_frame(out, frame, context);
  return write_frame_box(out, frame, context);
}

}  // namespace kestrevane::typst_gen
