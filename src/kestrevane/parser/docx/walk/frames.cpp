/*
 * Resolves the frame properties in force for each body element, turns them into boxes measured in
 * points and moves the framed blocks into those boxes. Style chains are settled first, then one
 * record per element is built, index for index with the body, and neighbours with equal records
 * form a run that can share one box. The grouping functions either append to the box that ends the
 * emitted items or hand back items to emit, remembering the run in a FrameGroupState. Box offsets
 * stay relative to their anchors until place_section_frames, which needs the page size and
 * margins, rewrites them and clears the placement.
 */
#include "kestrevane/parser/docx/walk/frames.h"

#include <cmath>

#include <algorithm>
#include <set>
#include <string_view>

#include "kestrevane/model/budget.h"
#include "kestrevane/parser/docx/walk/tables.h"
#include "kestrevane/parser/docx/walk/docx_body.h"
#include "kestrevane/parser/docx/objects/docx_styles.h"

namespace kestrevane::parser::docx::inline walk {

namespace {

// Only an absent value is taken from the style: an explicit zero of the paragraph's own stays.
template <class T>
void fill(std::optional<T>& own, const std::optional<T>& style) {
  if (!own) own = style;
}

std::optional<DocxFrameProperties> paragraph_frame(const DocxParagraph& paragraph, const StyleFrameMap& style_frames,
                                                   const std::optional<std::string>& default_style) {
  // The default style stands in only for a paragraph that names no style. One that names a style
  // without a frame gets no style frame, even if the default style has one.
  const std::optional<std::string>& style_id = paragraph.style_id ? paragraph.style_id : default_style;
  const DocxFrameProperties* style = nullptr;
  if (style_id) {
    const auto found = style_frames.find(*style_id);
    if (found != style_frames.end()) style = &found->second;
  }
  // Without a frame of its own the paragraph takes the style's whole; with one, the two are merged
  // property by property below.
  if (!paragraph.frame) return style ? std::optional<DocxFrameProperties>(*style) : std::nullopt;
  if (!style) return paragraph.frame;
  DocxFrameProperties merged = *paragraph.frame;
  fill(merged.width, style->width);
  fill(merged.height, style->height);
  fill(merged.h_anchor, style->h_anchor);
  fill(merged.v_anchor, style->v_anchor);
  fill(merged.x, style->x);
  fill(merged.y, style->y);
  fill(merged.x_align, style->x_align);
  fill(merged.y_align, style->y_align);
  fill(merged.wrap, style->wrap);
  fill(merged.h_rule, style->h_rule);
  fill(merged.h_space, style->h_space);
  fill(merged.v_space, style->v_space);
  fill(merged.drop_cap, style->drop_cap);
  fill(merged.lines, style->lines);
  // A merged record in which nothing is set counts as no frame, so the paragraph forms no run with
  // its neighbours.
  if (merged == DocxFrameProperties{}) return std::nullopt;
  return merged;
}

// What a style's chain gives it: the nearest link's frame and how many links up that is.
// A chain that comes back on itself leaves each of its styles with its own frame only.
struct ChainFrame {
  const DocxFrameProperties* frame = nullptr;
  std::size_t distance = 0;
  bool cyclic = false;
};

// A missing parent, an unknown id and a parent that is not a paragraph style end the chain in the
// same way.
const DocxStyle* paragraph_parent(const DocxStyle& style, const StyleIndex& by_id) {
  if (!style.based_on) return nullptr;
  const auto parent = by_id.find(*style.based_on);
  if (parent == by_id.end() || parent->second->type != DocxStyleType::Paragraph) return nullptr;
  return parent->second;
}

// Derives one style's answer from its parent's finished one. An own frame wins at distance 0; an
// inherited one is a link further away and is dropped once the distance would reach
// kMaxStyleChain, which also leaves the styles below without it. The cyclic mark is handed down,
// so a style based on a looping one inherits nothing either. The frame pointer refers into the
// style records, which must outlive it.
ChainFrame link_frame(const DocxStyle& link, const std::optional<ChainFrame>& above) {
  ChainFrame out;
  out.cyclic = above && above->cyclic;
  if (link.frame) {
    out.frame = &*link.frame;
  } else if (above && !above->cyclic && above->frame && above->distance + 1 < model::budget::kMaxStyleChain) {
    out.frame = above->frame;
    out.distance = above->distance + 1;
  }
  return out;
}

}  // namespace

// Each style rests on its parent's finished answer, so 200,000 styles deep cost 200,000 steps.
StyleFrameMap build_style_frames(const DocxStyles& styles) {
  const StyleIndex by_id = index_styles(styles);
  // The keys are views of the ids held in the style records, so those records must stay in place
  // while this map is in use.
  std::map<std::string_view, ChainFrame> known;
  std::vector<const DocxStyle*> path;
  std::set<std::string_view> on_path;
  StyleFrameMap out;
  for (const auto& [id, indexed] : by_id) {
    const DocxStyle& start = *indexed;
    if (start.type != DocxStyleType::Paragraph) continue;
    path.clear();
    on_path.clear();
    std::optional<ChainFrame> above;
    // Climbs from the style towards its root and stops at the first ancestor already answered, at
    // the end of the chain or at a repeat. Only the styles not yet answered land on the path.
    for (const DocxStyle* at = &start; at != nullptr; at = paragraph_parent(*at, by_id)) {
      if (const auto found = known.find(at->id); found != known.end()) {
        above = found->second;
        break;
      }
      // With A based on B and B on A, the path holds A and B when A turns up again; both are then
      // marked cyclic and keep just their own frames.
      if (!on_path.insert(at->id).second) {
        above = ChainFrame{.cyclic = true};
        break;
      }
      path.push_back(at);
    }
    // Works from the topmost unanswered style down to the start, because each link needs its
    // parent's answer. The decrement inside the test lets the unsigned index reach 0 without
    // wrapping.
    for (std::size_t i = path.size(); i-- > 0;) {
      above = link_frame(*path[i], above);
      known.insert_or_assign(path[i]->id, *above);
    }
    // The lookup cannot fail: the start was either found among the known answers or put on the
    // path and answered just above.
    if (const ChainFrame& own = known.at(start.id); own.frame) out.emplace(id, *own.frame);
  }
  return out;
}

// Pushes one record for every element, unset ones included, since the run functions use the same
// index for frames and body children.
ElementFrames build_element_frames(
    const std::vector<DocxBodyElement>& body, const StyleFrameMap& style_frames,
    const std::optional<std::string>& default_paragraph_style) {
  ElementFrames out;
  out.reserve(body.size());
  for (const DocxBodyElement& element : body) {
    const DocxParagraph* paragraph = nullptr;
    if (element.kind == DocxBodyKind::Paragraph) paragraph = &element.paragraph;
    const DocxTable* table = element.kind == DocxBodyKind::Table && element.table ? element.table->get() : nullptr;
    // A table stands for its first cell's first paragraph. An empty table, an empty first cell or
    // a cell that begins with something other than a paragraph has no frame.
    if (table && !table->rows.empty() && !table->rows[0].cells.empty()) {
      const auto& content = table->rows[0].cells[0].content;
      if (!content.empty() && content[0].kind == DocxBodyKind::Paragraph) paragraph = &content[0].paragraph;
    }
    out.push_back(paragraph ? paragraph_frame(*paragraph, style_frames, default_paragraph_style) : std::nullopt);
  }
  return out;
}

namespace {

// Twentieths of a point to points: 180 gives 9. Unset, zero and negative distances all give 0.
double positive_points(const std::optional<double>& twips) {
  return twips && *twips > 0 ? *twips / 20.0 : 0.0;
}

bool is_simple_block(const model::Block& block) {
  return std::holds_alternative<model::Paragraph>(block.kind) || std::holds_alternative<model::Table>(block.kind) ||
         std::holds_alternative<model::Image>(block.kind) ||
         std::holds_alternative<model::block::ImageGroup>(block.kind) ||
         std::holds_alternative<model::Box<model::CaptionParagraph>>(block.kind);
}

// A nonzero flag marks a list paragraph, which is still to be grouped with its neighbours and so
// cannot go into a box yet. An empty set of items counts as simple.
bool items_are_simple(const std::vector<BodyItem>& items) {
  for (const BodyItem& item : items) {
    if (item.flag != 0) return false;
    for (const model::Block& block : item.blocks) {
      if (!is_simple_block(block)) return false;
    }
  }
  return true;
}

// Finds the box a run can still grow into: the last emitted item must hold a single frame block
// and nothing else. The pointer refers into that item and is lost when the item is replaced or the
// vector reallocates.
model::FrameBox* open_frame(std::vector<BodyItem>& emitted) {
  if (emitted.empty()) return nullptr;
  BodyItem& last = emitted.back();
  if (last.flag != 0 || last.blocks.size() != 1) return nullptr;
  auto* frame = std::get_if<model::Box<model::FrameBox>>(&last.blocks[0].kind);
  return frame ? &**frame : nullptr;
}

// Moves the blocks out, so the items must not be emitted afterwards.
void append_blocks(std::vector<model::Block>& to, std::vector<BodyItem>& items) {
  for (BodyItem& item : items) {
    for (model::Block& block : item.blocks) to.push_back(std::move(block));
  }
}

// Keeps the placement beside the box, because place_section_frames recognises a frame still to be
// placed by it.
std::vector<BodyItem> frame_item(FrameGeometry frame) {
  std::vector<BodyItem> out(1);
  out[0].frame = frame.placement;
  out[0].blocks.push_back(model::Block{model::Box<model::FrameBox>(std::move(frame.box))});
  return out;
}

bool is_blank_paragraph(const DocxBodyElement& child) {
  return child.kind == DocxBodyKind::Paragraph && is_blank_run_content(child.paragraph.children);
}

}  // namespace

// Fills what all kinds of frame share, from twips to points: a width of 2880 becomes 144. The
// vertical offset and the height are left to the callers, whose rules for them differ.
FrameGeometry frame_box_base(const DocxFrameProperties& frame, double width_twips) {
  FrameGeometry out;
  out.box.x = frame.x ? *frame.x / 20.0 : 0.0;
  out.box.width = width_twips / 20.0;
  out.placement.h_space = positive_points(frame.h_space);
  out.placement.v_space = positive_points(frame.v_space);
  out.placement.horizontal_anchor = parse_position_anchor(frame.h_anchor);
  // 255 means that no alignment was given and the x offset counts. Otherwise 0 is the near edge, 1
  // the centre and 2 the far edge, as place_section_frames reads them; "inside" and "outside"
  // become the near and the far edge.
  if (!frame.x_align) {
    out.placement.x_alignment = 255;
  } else if (*frame.x_align == "inside") {
    out.placement.x_alignment = 0;
  } else if (*frame.x_align == "outside") {
    out.placement.x_alignment = 2;
  } else {
    out.placement.x_alignment = parse_position_alignment(*frame.x_align);
  }
  out.placement.vertical_anchor = 1;
  return out;
}

std::optional<FrameGeometry> frame_box_from_frame_pr(const std::optional<DocxFrameProperties>& frame) {
  if (!frame) return std::nullopt;
  std::uint8_t vertical = 1;
  // An absent anchor is treated like "margin". Any other value, such as "text", is refused here
  // and left to text_anchored_frame_box.
  if (frame->v_anchor == "page") {
    vertical = 0;
  } else if (frame->v_anchor && *frame->v_anchor != "margin") {
    return std::nullopt;
  }
  // A frame the text flows around stands where the page or its margins put it, as Word
  // prints it; one without a width of its own stays in the text.
  const bool around =
      frame->wrap == "around" && !frame->drop_cap && frame->v_anchor && frame->width && *frame->width > 0;
  if (!around && frame->wrap != "notBeside" && frame->wrap != "none") return std::nullopt;
  // A frame aligned down the page or its margins stands there, as Word prints it.
  std::uint8_t y_alignment = model::kCodeNotSet;
  if (frame->y_align) {
    const std::string& keyword = *frame->y_align;
    y_alignment = keyword == "inside" ? 0 : keyword == "outside" ? 2 : parse_position_alignment(keyword);
    // An alignment keyword that cannot be read gives no frame at all, not one at a made-up height.
    if (y_alignment == model::kCodeNotSet) return std::nullopt;
  }
  const double width = frame->width.value_or(0.0);
  // An alignment is worked out from the frame's width, so it means nothing for a frame without
  // one. A plain x offset needs no width.
  if (width == 0.0 && frame->x_align) return std::nullopt;
  FrameGeometry out = frame_box_base(*frame, width);
  out.box.y = frame->y ? *frame->y / 20.0 : 0.0;
  // Only an exact height fixes the box; under any other rule the box keeps its default height. An
  // exact 600 twips gives 30 points.
  if (frame->h_rule == "exact") out.box.height = frame->height.value_or(0.0) / 20.0;
  out.placement.wrap_not_beside = !around;
  out.placement.wrap_around = around;
  out.placement.vertical_anchor = vertical;
  out.box.vertical_alignment = y_alignment;
  out.box.vertical_area = vertical;
  return out;
}

// Accepts only frames anchored to "text" with a finite, nonzero offset and width. The height may
// be missing only when text wraps around and the rule is not "exact". The vertical anchor stays at
// the base's 1, so place_section_frames takes no top margin off the offset.
std::optional<FrameGeometry> text_anchored_frame_box(const std::optional<DocxFrameProperties>& frame) {
  const auto set = [](const std::optional<double>& value) { return value && *value != 0.0 && std::isfinite(*value); };
  // A frame wrapped around without a height of its own is as tall as its text (Word's
  // automatic height).
  if (!frame) return std::nullopt;
  const bool automatic_height = frame->wrap == "around" && !set(frame->height) && frame->h_rule != "exact";
  if (frame->v_anchor != "text" || frame->y_align || !set(frame->y) || !set(frame->width) ||
      (!set(frame->height) && !automatic_height) || frame->wrap == "notBeside" || frame->wrap == "none") {
    return std::nullopt;
  }
  FrameGeometry out = frame_box_base(*frame, *frame->width);
  out.box.y = *frame->y / 20.0;
  if (frame->h_rule == "exact" && frame->height) out.box.height = *frame->height / 20.0;
  out.box.wrap = 2;
  out.box.side_space = out.placement.h_space;
  return out;
}

// Checks everything before it moves a block, so on a refusal the caller still has its items
// intact. The index must lie within the frames.
std::optional<std::vector<BodyItem>> frame_text_anchored_paragraph(
    FrameGeometry frame, std::vector<BodyItem>& items, const ElementFrames& frames,
    std::size_t index) {
  // Neighbours with the same frame would share it; Word leaves such runs in the text.
  if ((index > 0 && frames[index - 1] == frames[index]) ||
      (index + 1 < frames.size() && frames[index + 1] == frames[index])) {
    return std::nullopt;
  }
  for (const BodyItem& item : items) {
    if (item.flag != 0) return std::nullopt;
    for (const model::Block& block : item.blocks) {
      if (std::holds_alternative<model::block::PageBreak>(block.kind) ||
          std::holds_alternative<model::block::ColumnBreak>(block.kind)) {
        return std::nullopt;
      }
    }
  }
  append_blocks(frame.box.blocks, items);
  return frame_item(std::move(frame));
}

// Compares a copy without its wrap to an empty record: a frame with only a wrap of "around" places
// nothing, while one that also has a width does, unless its y alignment is "inline".
bool frame_places_nothing(const DocxFrameProperties& frame) {
  DocxFrameProperties without_wrap = frame;
  without_wrap.wrap.reset();
  return without_wrap == DocxFrameProperties{} || frame.y_align == "inline" || frame.wrap == "notBeside" ||
         frame.wrap == "none";
}

// With records A A B B B, index 4 gives 2. The walk back costs a step for each earlier member of
// the run.
std::size_t frame_run_start(const ElementFrames& frames, std::size_t index) {
  std::size_t start = index;
  while (start > 0 && frames[start - 1] == frames[index]) --start;
  return start;
}

std::size_t frame_run_start(const ElementFrames& frames, std::size_t index,
                            FrameGroupState& cache) {
  std::size_t start = index;
  // The remembered start holds only when the last call was for the element just before and both
  // share a frame; any jump walks back again. One state must therefore serve one set of frames.
  if (cache.last_index && *cache.last_index + 1 == index && index > 0 && frames[index - 1] == frames[index]) {
    start = cache.last_start;
  } else {
    start = frame_run_start(frames, index);
  }
  cache.last_index = index;
  cache.last_start = start;
  return start;
}

// Decides once for each run whether it becomes a box. The first call scans the run for a child
// that is not blank and opens a box; later calls append to it and return nothing. For a blank, "A"
// and "B" in one run, the blank opens the box because "A" follows, and the other two join it. If
// the run is open but its box is no longer the last item emitted, a further box is started.
std::vector<BodyItem> add_to_frame_group(std::vector<BodyItem>& emitted, FrameGroupState& state, FrameGeometry frame,
                                         std::vector<BodyItem> items, const std::vector<DocxBodyElement>& children,
                                         const ElementFrames& frames,
                                         std::size_t index) {
  const std::size_t start = frame_run_start(frames, index, state);
  const bool simple = items_are_simple(items);
  model::FrameBox* open = open_frame(emitted);
  if (state.state == FrameGroupState::State::Open && state.start == start && open) {
    if (simple) {
      append_blocks(open->blocks, items);
      return {};
    }
    // The run holds something a frame cannot: its paragraphs go back to the flow.
    std::vector<model::Block> former = std::move(open->blocks);
    // The former blocks had to be moved out first: this assignment destroys the box that held
    // them. The new item carries no placement, so the blocks are treated as ordinary flow.
    emitted.back() = BodyItem{};
    emitted.back().blocks = std::move(former);
    state.state = FrameGroupState::State::Closed;
    return items;
  }
  // A closed run stays closed, so its remaining paragraphs pass through unframed and are not
  // scanned again.
  if (state.state == FrameGroupState::State::Closed && state.start == start) return items;
  state.start = start;
  for (std::size_t i = start; i < children.size() && i < frames.size() && frames[i] == frames[start]; ++i) {
    if (is_blank_paragraph(children[i])) continue;
    // The run has content, but this paragraph's own items cannot go into a box, so the whole run
    // is closed.
    if (!simple) break;
    append_blocks(frame.box.blocks, items);
    state.state = FrameGroupState::State::Open;
    return frame_item(std::move(frame));
  }
  // A run of blank framed paragraphs only is not framed.
  state.state = FrameGroupState::State::Closed;
  return items;
}

std::vector<BodyItem> group_unplaced_frame_paragraph(std::vector<BodyItem>& emitted, FrameGroupState& state,
                                                     bool drop, const std::optional<DocxSectionProperties>& section,
                                                     std::vector<BodyItem> items,
                                                     const ElementFrames& frames,
                                                     std::size_t index) {
  // An empty result means the paragraph goes: nothing is emitted for it.
  if (index >= frames.size() || !frames[index]) return {};
  const DocxFrameProperties& frame = *frames[index];
  // Room is kept only for a frame with a width that stands at its natural height: no vertical
  // offset, no vertical alignment and no anchor to the page or the text.
  const bool placeable = !drop && !section && frame.width && *frame.width != 0 &&
                         (!frame.v_anchor || *frame.v_anchor == "margin") && (!frame.y || *frame.y == 0) &&
                         !frame.y_align;
  if (!placeable) return {};
  FrameGeometry geometry = frame_box_base(frame, *frame.width);
  const std::size_t start = frame_run_start(frames, index, state);
  model::FrameBox* open = open_frame(emitted);
  // Blank paragraphs of the same run gather in one box, so a run of three gives one frame with
  // three blank blocks.
  if (state.state == FrameGroupState::State::Open && state.start == start && open) {
    append_blocks(open->blocks, items);
    return {};
  }
  state.state = FrameGroupState::State::Open;
  state.start = start;
  append_blocks(geometry.box.blocks, items);
  return frame_item(std::move(geometry));
}

namespace {

// Only spaces and tabs count as blank text; a link, footnote, text box or formula makes a run
// visible. A paragraph without runs is blank.
bool is_blank_paragraph_block(const model::Block& block) {
  const auto* paragraph = std::get_if<model::Paragraph>(&block.kind);
  if (!paragraph) return false;
  return std::all_of(paragraph->runs.begin(), paragraph->runs.end(), [](const model::Run& run) {
    return !run.link && !run.footnote && !run.text_box && !run.math &&
           run.text.find_first_not_of(" \t") == std::string::npos;
  });
}

// A frame beside the text that lies wholly outside the column makes no room there. A
// blank one is a spacer with nothing to space and goes; one that shows something stays
// where it stands, in the margin.
bool frame_is_blank_outside_column(const model::FrameBox& frame, const FramePlacement& placement,
                                   double text_width) {
  // The caller has already turned a page anchor into 1, so frames anchored to the page are tested
  // as well. A frame that text may not stand beside still takes up height and is kept.
  if (placement.vertical_anchor != 1 || placement.wrap_not_beside) return false;
  // The side distance counts as part of the frame. In a column 468 wide, a frame at 480 with a
  // distance of 9 reaches back to 471 and lies outside; at 470 it reaches 461 and stays.
  const bool outside = frame.x - placement.h_space >= text_width || frame.x + frame.width + placement.h_space <= 0;
  return outside && std::all_of(frame.blocks.begin(), frame.blocks.end(), is_blank_paragraph_block);
}

}  // namespace

void place_section_frames(std::vector<BodyItem>& items, const model::FlowPage& page) {
  // Margins wider than the page leave a text width of 0, not a negative one.
  const double text_width = std::max(page.width - page.margin_left - page.margin_right, 0.0);
  std::vector<BodyItem> kept;
  kept.reserve(items.size());
  for (BodyItem& item : items) {
    // Only an item with a placement and a single frame block is moved; everything else passes
    // through in order.
    auto* boxed = item.frame && item.blocks.size() == 1 ? std::get_if<model::Box<model::FrameBox>>(&item.blocks[0].kind)
                                                        : nullptr;
    if (!boxed) {
      kept.push_back(std::move(item));
      continue;
    }
    model::FrameBox& frame = **boxed;
    // A copy, because the item's placement is cleared below while this one is still needed for the
    // blank test.
    FramePlacement placement = *item.frame;
    const bool on_page = placement.horizontal_anchor == 0;
    // An alignment replaces the x offset. On a page 612 wide with side margins of 72, a frame of
    // 144 aligned to the far edge lands at 396 against the page (612 - 144 - 72) and at 324
    // against the text area (468 - 144).
    if (placement.x_alignment != 255) {
      const double span = on_page ? page.width : text_width;
      const double shift = placement.x_alignment == 1 ? (span - frame.width) / 2.0
                           : placement.x_alignment == 2 ? span - frame.width
                                                        : 0.0;
      frame.x = (on_page ? -page.margin_left : 0.0) + shift;
    } else if (on_page) {
      frame.x -= page.margin_left;
    }
    // Offsets from the page's top edge lose the top margin: 100 with a margin of 72 becomes 28.
    if (placement.vertical_anchor == 0) {
      frame.y -= page.margin_top;
      placement.vertical_anchor = 1;
    }
    // Text keeps clear above and below a frame it may not stand beside, and flows beside
    // one it wraps around.
    if (placement.wrap_not_beside) frame.anchor = 1;
    if (placement.wrap_around) {
      frame.anchor = 1;
      frame.wrap = 3;
      frame.side_space = placement.h_space;
    }
    // With the placement cleared, a second pass over these items would not shift the frame again.
    item.frame.reset();
    if (!frame_is_blank_outside_column(frame, placement, text_width)) kept.push_back(std::move(item));
  }
  items = std::move(kept);
}

}  // namespace kestrevane::parser::docx::walk
