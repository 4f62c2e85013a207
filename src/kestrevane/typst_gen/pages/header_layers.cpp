/*
 * Writes the positioned pieces of a header and footer as Typst markup, and sets their unpositioned
 * tables between the paragraphs of the flow. write_header_footer_layer makes one pass for either
 * the background or the foreground: header first, then footer, each giving its anchored shapes,
 * pictures and tables and, in the background pass, its framed paragraphs. Coordinates come from
 * the page size and margins and end up in #place calls. is_flow_table divides the tables between
 * that pass and write_part_flow, so none is written by both.
 */
#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "kestrevane/typst_gen/blocks/floats.h"
#include "kestrevane/typst_gen/blocks/picture_blocks.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/pages/header_footer.h"
#include "kestrevane/typst_gen/shapes/shape_writer.h"
#include "kestrevane/typst_gen/text/text_cells.h"

namespace kestrevane::typst_gen {
namespace {

using model::AnchoredObject;
using model::HeaderFooter;
using model::ParagraphFragment;

// write_header_footer_layer fills this by position, so the field order must stay as it is.
struct PageFrame {
  double width = 0.0;
  double height = 0.0;
  double top = 0.0;
  double bottom = 0.0;
  double left = 0.0;
  double right = 0.0;
};

// A given x wins over the alignment, and a nonzero h_anchor measures from the left margin. On a
// page 600 wide with margins of 50, an object 100 wide with h_align 2 has room 500 - 100 = 400 and
// lands at 450.
double object_x(const AnchoredObject& object, const PageFrame& page) {
  const auto& placement = object.placement;
  const bool margin = placement.h_anchor != 0;
  double e = 0.0;
  if (placement.x) {
    e = *placement.x;
  } else {
    const double area = margin ? std::max(0.0, page.width - page.left - page.right) : page.width;
    const double room = area - placement.width.value_or(object.width);
    if (placement.h_align == 1) e = room * 0.5;
    if (placement.h_align == 2) e = room;
  }
  return e + (margin ? page.left : 0.0);
}

// A given y wins; next, a v_align above 2 uses the part's distance, but only for v_anchor 1 and 2.
// On a page 800 high with distance 36, an object 20 high gets 800 - 36 - 20 = 744 in a footer and
// 36 in a header.
double object_y(const AnchoredObject& object, std::optional<double> distance, const PageFrame& page, bool footer) {
  const auto& placement = object.placement;
  const std::uint8_t relation = placement.v_anchor;
  const double margin = relation != 0 ? page.top : 0.0;
  if (placement.y) return *placement.y + margin;
  if (placement.v_align > 2) {
    if (relation != 1 && relation != 2) return 0.0;
    const double d = distance.value_or(0.0);
    return footer ? page.height - d - object.height : d;
  }
  const double area = relation == 0 ? page.height : std::max(0.0, page.height - page.top - page.bottom);
  const double room = area - placement.height.value_or(0.0);
  double y = 0.0;
  if (placement.v_align == 1) y = room * 0.5;
  if (placement.v_align == 2) y = room;
  return y + margin;
}

void write_header_footer_shape(std::string& out, double width, double height, const model::Shape& shape, double x,
                               double y, TypstGenContext& context) {
  out += "#place(top + left, dx: " + pt(x) + ", dy: " + pt(y) + ")[#box(width: " + pt(std::max(0.0, width)) +
         ", height: " + pt(std::max(0.0, height)) + ")[";
  shapes::write_shape(out, shape, width, height, context);
  out += "]]\n";
}

// A frame with both anchors at 0 takes no height in the flow, so it must not push linked shapes
// down. This is the exact opposite of groups().
bool counts_for_anchor(const ParagraphFragment& paragraph) {
  return !paragraph.placement || paragraph.placement->h_anchor != 0 || paragraph.placement->v_anchor != 0;
}

double spaced_height(const ParagraphFragment& paragraph) {
  const auto clamp = [](std::optional<double> v) { return std::max(0.0, finite_or(v.value_or(0.0), 0.0)); };
  return header_paragraph_line_height(paragraph) + clamp(paragraph.style.space_before) +
         clamp(paragraph.style.space_after);
}

void write_anchored_shape(std::string& out, const AnchoredObject& object, const model::Shape& shape,
                          const HeaderFooter& part, const PageFrame& page, bool footer,
                          TypstGenContext& context) {
  const auto& placement = object.placement;
  // A linked shape follows its paragraph, whose position is rebuilt by summing the heights of the
  // flow paragraphs. With distance 36 and two paragraphs of 14, a shape linked to index 1 starts
  // at 36 + 14 = 50 in a header. In a footer on a page 800 high the text starts at 800 - 36 - 28 =
  // 736, so the shape starts at 750.
  if (object.paragraph_link) {
    const std::uint64_t anchor = *object.paragraph_link;
    // The index is used without a check below, so a link past the last paragraph drops the shape.
    if (anchor >= part.paragraphs.size()) return;
    double before = 0.0;
    double total = 0.0;
    for (std::size_t i = 0; i < part.paragraphs.size(); ++i) {
      if (!counts_for_anchor(part.paragraphs[i])) continue;
      const double height = spaced_height(part.paragraphs[i]);
      total += height;
      if (i < anchor) before += height;
    }
    const double line = header_paragraph_line_height(part.paragraphs[anchor]);
    double offset = 0.0;
    if (placement.y) {
      offset = *placement.y;
    } else {
      const double room = line - placement.height.value_or(object.height);
      if (placement.v_align == 1) offset = room * 0.5;
      if (placement.v_align == 2) offset = room;
    }
    const double d = part.distance.value_or(0.0);
    const double base = footer ? page.height - d - total : d;
    write_header_footer_shape(out, object.width, object.height, shape, object_x(object, page), offset + base + before,
                              context);
    return;
  }
  if (placement.h_anchor != 0 || placement.v_anchor != 0) return;
  const auto aligned = [](std::optional<double> offset, std::uint8_t align, double room) {
    if (offset) return *offset;
    if (align == 1) return room * 0.5;
    if (align == 2) return room;
    return 0.0;
  };
  write_header_footer_shape(out, object.width, object.height, shape,
                            aligned(placement.x, placement.h_align, page.width - object.width),
                            aligned(placement.y, placement.v_align, page.height - object.height), context);
}

ConvertOutcome<void> write_objects(std::string& out, const HeaderFooter& part, const PageFrame& page, bool footer,
                                   bool background, TypstGenContext& context) {
  for (const AnchoredObject& object : part.anchored) {
    // Each pass takes just the objects whose behind_text matches it. Flow tables would appear
    // twice if they were placed here as well.
    if (object.behind_text != background || is_flow_table(object)) continue;
    if (const auto* shape = std::get_if<model::Shape>(&object.object)) {
      write_anchored_shape(out, object, *shape, part, page, footer, context);
      continue;
    }
    const double x = object_x(object, page);
    double y = object_y(object, part.distance, page, footer);
    // A header table never starts above the page.
    if (!footer && std::holds_alternative<model::Table>(object.object)) y = std::max(y, 0.0);
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    out += "#place(top + left, dx: " + pt(x) + ", dy: " + pt(y) + ")[";
    if (const auto* picture = std::get_if<model::inline_object::Image>(&object.object)) {
      auto written = write_image_block(out, picture->image, context);
      if (!written) return written;
      out += "]\n";
    } else {
      // The flag is put back before the result is looked at, so a failed table does not leave the
      // context marked. std::get needs a Table here; shapes and pictures were handled above.
      const bool saved = std::exchange(context.in_header_footer, true);
      auto written = write_table_block(out, std::get<model::Table>(object.object), context);
      context.in_header_footer = saved;
      if (!written) return written;
      out += "]";
    }
  }
  return {};
}

bool groups(const ParagraphFragment& paragraph) {
  return paragraph.placement && paragraph.placement->h_anchor == 0 && paragraph.placement->v_anchor == 0;
}

// Goes backwards to the last paragraph that has runs and takes its largest size, counting an unset
// size as 11. A group without runs gives 0.
double group_line_size(std::span<const ParagraphFragment> group) {
  for (auto it = group.rbegin(); it != group.rend(); ++it) {
    const auto runs = header_paragraph_runs(*it);
    if (runs.empty()) continue;
    double size = 0.0;
    for (const model::Run& run : runs) size = std::max(size, finite_or(run.style.size.value_or(11.0), 0.0));
    return std::max(0.0, size);
  }
  return 0.0;
}

void write_frame_group(std::string& out, std::span<const ParagraphFragment> group, const PageFrame& page,
                       TypstGenContext& context) {
  const model::AnchorPlacement& frame = *group.front().placement;
  const double width = frame.width.value_or(0.0);
  double x = 0.0;
  if (frame.x) {
    x = *frame.x;
  } else if (frame.h_align == 2) {
    x = page.width - width;
  } else if (frame.h_align == 1) {
    x = (page.width - width) * 0.5;
  } else if (frame.h_align == 0 || frame.h_align == model::kCodeNotSet) {
    x = 0.15;
  }
  x += frame.shift[0];
  std::string anchor = "top + left";
  double dy = 0.0;
  // With bottom set, dy runs upward from the bottom anchor: bottom 20 and a last line of size 10
  // give -30. The vertical shift is added only to frames measured from the top.
  if (frame.bottom) {
    anchor = "bottom + left";
    dy = -(*frame.bottom + group_line_size(group));
  } else {
    const double room = page.height - frame.height.value_or(0.0);
    dy = frame.y ? *frame.y : (frame.v_align == 2 ? room : frame.v_align == 1 ? room * 0.5 : 0.0);
    dy += frame.shift[1];
  }
  if (!std::isfinite(x) || !std::isfinite(dy)) return;
  out += "#place(" + anchor + ", dx: " + pt(x) + ", dy: " + pt(dy) + ")[#" + (frame.block ? "block(" : "box(");
  // A block without its own width reaches from x to the right margin: x 100 on a page 600 wide
  // with a right margin of 50 gives 450. A box gets no width and shrinks to its content.
  if (frame.block) {
    out += "width: " + pt(frame.width ? *frame.width : std::max(0.0, page.width - x - page.right));
  }
  out += ")[#stack(dir: ttb, spacing: 4pt";
  for (const ParagraphFragment& paragraph : group) {
    out += ", [";
    if (paragraph.items.empty() && !paragraph.borders && !paragraph.style.horizontal_rule &&
        !paragraph.style.aux_text) {
      out += "#box(height: 12pt)";
    } else {
      write_header_footer_paragraph(out, paragraph, context);
    }
    out += "]";
  }
  out += ")]]";
}

void write_frames(std::string& out, const HeaderFooter& part, const PageFrame& page, TypstGenContext& context) {
  const auto& paragraphs = part.paragraphs;
  for (std::size_t i = 0; i < paragraphs.size();) {
    if (!groups(paragraphs[i])) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    // Neighbouring frame paragraphs with equal placement form one frame; placed one by one, they
    // would land on the same spot. A flow paragraph or another placement between them ends the
    // group.
    while (end < paragraphs.size() && groups(paragraphs[end]) && paragraphs[end].placement == paragraphs[i].placement) {
      ++end;
    }
    write_frame_group(out, std::span(paragraphs).subspan(i, end - i), page, context);
    i = end;
  }
}

}  // namespace

ConvertOutcome<std::string> write_header_footer_layer(std::uint8_t page_number_format, const HeaderFooter* header,
                                                      const HeaderFooter* footer, const model::FlowPage& section,
                                                      Size2 size, bool background, TypstGenContext& context) {
  const PageNumberFormatScope format(page_number_format);
  const PageFrame page{size.width, size.height, section.margin_top, section.margin_bottom, section.margin_left,
                       section.margin_right};
  std::string out;
  for (const auto& [part, is_footer] : {std::pair{header, false}, std::pair{footer, true}}) {
    if (!part) continue;
    auto written = write_objects(out, *part, page, is_footer, background, context);
    if (!written) return written.error();
    // Frames belong to one pass alone, so calling this once with each value of background does not
    // draw them twice.
    if (background) write_frames(out, *part, page, context);
  }
  return out;
}

}  // namespace kestrevane::typst_gen

namespace kestrevane::typst_gen {

// The link is part of the test because write_part_flow dereferences it without checking.
bool is_flow_table(const model::AnchoredObject& object) {
  return object.table_without_position && object.paragraph_link && std::holds_alternative<model::Table>(object.object);
}

// Alternates paragraph spans and tables in the order of the tables' links. With three paragraphs
// and two tables linked to index 1, the output is paragraph 0, both tables, then paragraphs 1 and
// 2.
void write_part_flow(std::string& out, const model::HeaderFooter& part, double descent, ParagraphSpanWriter write,
                     TypstGenContext& context) {
  std::vector<const model::AnchoredObject*> tables;
  for (const model::AnchoredObject& object : part.anchored) {
    if (is_flow_table(object)) tables.push_back(&object);
  }
  std::stable_sort(tables.begin(), tables.end(), [](const auto* a, const auto* b) {
    return *a->paragraph_link < *b->paragraph_link;
  });
  const std::span<const model::ParagraphFragment> paragraphs = part.paragraphs;
  std::size_t done = 0;
  for (const model::AnchoredObject* object : tables) {
    // A link past the end is cut to the paragraph count, which puts the table after the last
    // paragraph and keeps subspan within bounds.
    const std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(*object->paragraph_link, paragraphs.size()));
    if (at > done) {
      write(out, paragraphs.subspan(done, at - done), descent, context);
      // The paragraph's spacing after still parts it from the table.
      const double after = finite_or(paragraphs[at - 1].style.space_after.value_or(0.0), 0.0);
      if (after > 0) out += "#v(" + pt(after) + ")\n";
    }
    done = std::max(done, at);
    // Taken before the block is opened, so cutting back to it also removes the opening bracket.
    const std::size_t mark = out.size();
    out += "#block(width: 100%, spacing: 0pt)[";
    const bool saved = std::exchange(context.in_header_footer, true);
    auto written = write_table_block(out, std::get<model::Table>(object->object), context);
    context.in_header_footer = saved;
    if (written) {
      out += "]\n";
    } else {
      out.resize(mark);  // a table that cannot be written leaves the paragraphs standing
    }
  }
  // With no tables the writer is called even for an empty part; after tables, only when paragraphs
  // are left over.
  if (done < paragraphs.size() || tables.empty()) write(out, paragraphs.subspan(done), descent, context);
}

}  // namespace kestrevane::typst_gen
