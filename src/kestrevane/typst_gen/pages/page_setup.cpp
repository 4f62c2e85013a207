/*
 * Writes the Typst page rules for flow sections and helps lay out sections that run on across page
 * breaks. A page size is first settled from the document and the options, then the section rule is
 * written, with the page colour after it. Functions that change alignment or start a page record
 * this in the TypstGenContext, so that later calls know what is in force. The rest cut a block
 * list at page breaks, check whether a border group crosses one, and open a narrower or shifted
 * text column.
 */
#include "kestrevane/typst_gen/pages/page_setup.h"

#include <cmath>
#include <utility>
#include <variant>

#include "kestrevane/typst_gen/blocks/block_sequence.h"
#include "kestrevane/typst_gen/shapes/shape_stroke.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/pages/header_footer.h"

namespace kestrevane::typst_gen {
namespace {

// Counts column breaks as well, unlike split_blocks_at_page_breaks, which cuts at page breaks
// alone.
bool is_break(const model::Block& block) {
  return std::holds_alternative<model::block::PageBreak>(block.kind) ||
         std::holds_alternative<model::block::ColumnBreak>(block.kind);
}

}  // namespace

// The size option replaces both sides first, and the orientation is applied to the result, so A4
// turned to landscape gives 841.89 by 595.28. A square page is left alone.
Size2 apply_page_size_option(double width, double height, const ConvertOptions& options) {
  Size2 size{width, height};
  if (options.page_size) {
    size = std::visit(
        [&](const auto& preset) -> Size2 {
          using P = std::decay_t<decltype(preset)>;
          if constexpr (std::is_same_v<P, page_size::A4>) return {595.28, 841.89};
          if constexpr (std::is_same_v<P, page_size::Letter>) return {612.0, 792.0};
          if constexpr (std::is_same_v<P, page_size::Legal>) return {612.0, 1008.0};
          if constexpr (std::is_same_v<P, page_size::Custom>) return {preset.width, preset.height};
        },
        *options.page_size);
  }
  // Comparisons with NaN are false, so a NaN side never swaps.
  if (options.orientation == PageOrientation::Portrait) {
    if (size.width > size.height) std::swap(size.width, size.height);
  } else if (options.orientation != PageOrientation::AsDocument) {
    if (size.height > size.width) std::swap(size.width, size.height);
  }
  return size;
}

void write_page_setup_line(std::string& out, double width, double height, const Margins4& margins) {
  out += "#set page(width: " + pt(width) + ", height: " + pt(height) + ", margin: (top: " + pt(margins.top) +
         ", bottom: " + pt(margins.bottom) + ", left: " + pt(margins.left) + ", right: " + pt(margins.right) +
         "))\n";
}

ConvertOutcome<void> write_section_page_setup(std::string& out, const model::FlowPage& section, Size2 size,
                                              bool later_page, TypstGenContext& context) {
  auto written = write_flow_section_rule(out, section, size, later_page, context);
  // The colour rule is added only after the section rule succeeded, and it starts on a line of its
  // own even if the text so far lacks a final newline.
  if (written && section.page_color) {
    if (!out.empty() && out.back() != '\n') out += '\n';
    // Every section of the document shares the colour, so it stays in force.
    out += "#set page(fill: " + shapes::rgb_text(*section.page_color) + ")\n";
  }
  return written;
}

ConvertOutcome<void> write_page_setup_after_break(std::string& out, const model::FlowPage& section, Size2 size,
                                                  TypstGenContext& context) {
  // The flags are cleared before the rule is written, and flow_section is set again only on
  // success, so after a failure it stays false.
  context.flow_section = false;
  context.page_not_top_aligned = false;
  reset_vertical_align_top(out, context);
  auto written = write_section_page_setup(out, section, size, true, context);
  if (written) context.flow_section = true;
  return written;
}

void reset_vertical_align_top(std::string& out, TypstGenContext& context) {
  // written_alignment mirrors the last alignment rule in the output, with 0 for top. Both must
  // change together, which makes a second call write nothing.
  if (context.written_alignment != 0) {
    out += "#set align(top)\n";
    context.written_alignment = 0;
  }
}

std::vector<Segment> split_blocks_at_page_breaks(std::span<const model::Block> blocks) {
  std::vector<Segment> segments;
  std::size_t start = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (std::holds_alternative<model::block::PageBreak>(blocks[i].kind)) {
      // The index is kept with the view so that a block can be traced back to its place in the
      // whole list. Blocks A, break, B give segments starting at 0 and 2. The views point into the
      // caller's blocks and own nothing.
      segments.push_back({start, blocks.subspan(start, i - start)});
      start = i + 1;
    }
  }
  segments.push_back({start, blocks.subspan(start)});
  return segments;
}

// Breaks next to the cut are skipped on both sides. A side that is empty or holds nothing but
// breaks leaves its pointer null, and the answer is false.
bool border_group_spans_page_break(std::span<const model::Block> before, std::span<const model::Block> after) {
  const model::Block* last = nullptr;
  for (auto it = before.rbegin(); it != before.rend(); ++it) {
    if (!is_break(*it)) {
      last = &*it;
      break;
    }
  }
  const model::Block* first = nullptr;
  for (const model::Block& block : after) {
    if (!is_break(block)) {
      first = &block;
      break;
    }
  }
  return last && first && paragraphs_share_borders(*last, *first);
}

bool open_section_margin_shift(std::string& out, const model::FlowPage& section, const TypstGenContext& context) {
  if (!context.page_margins_in_force) return false;
  const Margins4& in_force = *context.page_margins_in_force;
  const double text_width = section.width - section.margin_left - section.margin_right;
  const double dx = section.margin_left - in_force.left;
  if (!std::isfinite(text_width) || !std::isfinite(dx)) return false;
  // With the same left margin, a section needs wrapping only if its width differs. On a 612pt page
  // with margins of 72 the column is 468, so a section 396 wide is wrapped with a padding of 0.
  // The page width in force is preferred over the section's own, since the size option may have
  // changed it.
  if (std::abs(dx) < 0.0001) {
    const double reference = context.page_size_in_force ? context.page_size_in_force->width : section.width;
    if (text_width <= 0 || std::abs(reference - in_force.left - in_force.right - text_width) < 0.0001) return false;
  } else if (text_width <= 0) {
    return false;
  }
  // Padding rather than a move: a moved body cannot break over pages, so a long section
  // would run past the page's foot.
  out += "#pad(left: " + pt(dx) + ")[\n#block(width: " + pt(text_width) + ")[\n";
  return true;
}

}  // namespace kestrevane::typst_gen
