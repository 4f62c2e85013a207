// Frame properties of body paragraphs, their own laid over those of their style chain.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/model/block.h"
#include "kestrevane/model/heap_optional.h"
#include "kestrevane/parser/docx/walk/paragraphs.h"
#include "kestrevane/parser/docx/objects/docx_records.h"

namespace kestrevane::parser::docx::inline walk {

// Paragraph style id to the first frame properties along its basedOn chain.
using StyleFrameMap = std::map<std::string, DocxFrameProperties>;

StyleFrameMap build_style_frames(const DocxStyles& styles);

// One record per body element: a paragraph's, or that of a table's first cell's first
// paragraph; none for other elements. Nearly all are none, so each unset one costs a
// pointer, not the whole record (250,000 empty paragraphs: 82 MB).
using ElementFrames = std::vector<model::HeapOptional<DocxFrameProperties>>;
ElementFrames build_element_frames(
    const std::vector<DocxBodyElement>& body, const StyleFrameMap& style_frames,
    const std::optional<std::string>& default_paragraph_style);

// A frame's box with empty blocks, and where it stands; its offsets are placed on the
// section's page by `place_section_frames`.
struct FrameGeometry {
  model::FrameBox box;
  FramePlacement placement;
};

// The width is in twips.
FrameGeometry frame_box_base(const DocxFrameProperties& frame, double width_twips);

// A frame that text does not flow beside ("notBeside" or "none"), anchored to the page or
// the margins without a vertical alignment; none for any other.
std::optional<FrameGeometry> frame_box_from_frame_pr(const std::optional<DocxFrameProperties>& frame);

// A frame anchored to the text around it: vAnchor "text" with a width, a height and a
// vertical offset of its own, no vertical alignment, and text beside it; none for any other.
std::optional<FrameGeometry> text_anchored_frame_box(const std::optional<DocxFrameProperties>& frame);

// The items of a paragraph a text-anchored frame takes: its plain blocks in one frame
// box; none when a neighbour has the same frame or the items hold what a frame cannot.
std::optional<std::vector<BodyItem>> frame_text_anchored_paragraph(
    FrameGeometry frame, std::vector<BodyItem>& items, const ElementFrames& frames,
    std::size_t index);

// Whether a framed paragraph's frame says nothing that places it (only a wrap, or an
// inline vertical alignment, or no text beside it), so that a blank one is not a spacer.
bool frame_places_nothing(const DocxFrameProperties& frame);

// The first index of the run of equal frame properties that ends at `index`.
std::size_t frame_run_start(const ElementFrames& frames, std::size_t index);

// The state of one frame run while the body is walked; the start of the last run is
// kept so that a long run is not walked back again for every paragraph.
struct FrameGroupState {
  enum class State : std::uint8_t { None, Open, Closed };
  std::size_t start = 0;
  State state = State::None;
  std::optional<std::size_t> last_index;
  std::size_t last_start = 0;
};

std::size_t frame_run_start(const ElementFrames& frames, std::size_t index,
                            FrameGroupState& cache);

// The items to emit for body child `index` whose frame `frame_box_from_frame_pr` placed:
// consecutive children with equal frames share one frame while their items are plain.
std::vector<BodyItem> add_to_frame_group(std::vector<BodyItem>& emitted, FrameGroupState& state, FrameGeometry frame,
                                         std::vector<BodyItem> items, const std::vector<DocxBodyElement>& children,
                                         const ElementFrames& frames,
                                         std::size_t index);

// A blank framed paragraph that no frame placed: it keeps its room in a frame of its
// width, or goes.
std::vector<BodyItem> group_unplaced_frame_paragraph(std::vector<BodyItem>& emitted, FrameGroupState& state,
                                                     bool drop, const std::optional<DocxSectionProperties>& section,
                                                     std::vector<BodyItem> items,
                                                     const ElementFrames& frames,
                                                     std::size_t index);

// Turns each frame's offsets into offsets from the page's text area: anchors to the page
// lose the margin, alignments give the offset within the page or the text area.
void place_section_frames(std::vector<BodyItem>& items, const model::FlowPage& page);

}  // namespace kestrevane::parser::docx::walk
