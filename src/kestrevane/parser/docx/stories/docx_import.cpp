/*
 * Turns one scanned drawing into a placed object when its anchor is of one of two kinds: page on
 * both axes, or column across and paragraph down with a known paragraph. Any other drawing gives
 * an empty result, which callers have to expect.
 */
#include "kestrevane/parser/docx/stories/docx_import.h"

#include <utility>

namespace kestrevane::parser::docx::inline stories {
namespace {

constexpr std::uint8_t kRelationPage = 0;
constexpr std::uint8_t kRelationColumn = 2;

}  // namespace

bool is_page_relative_anchor(const AnchoredDrawing& drawing) {
  // An axis with no stated base compares unequal to "page", so a missing value is not taken for
  // page-relative.
  return drawing.h_relative_from == "page" && drawing.v_relative_from == "page";
}

std::optional<model::AnchoredObject> build_anchored_shape_element(const AnchoredDrawing& a) {
  if (!a.shape) return std::nullopt;
  model::AnchoredObject object;
  if (is_page_relative_anchor(a)) {
    object.placement.h_anchor = object.placement.v_anchor = kRelationPage;
  } else if (a.h_relative_from == "column" && a.v_relative_from == "paragraph" && a.anchor_paragraph) {
    // Both axes get the one code although the vertical base is the paragraph; the link on the next
    // line tells which paragraph that is.
    object.placement.h_anchor = object.placement.v_anchor = kRelationColumn;
    object.paragraph_link = a.anchor_paragraph;
  } else {
    return std::nullopt;
  }
  // Both sizes are dereferenced below, so a missing one has to stop here. Missing offsets are
  // passed on as missing.
  if (!a.extent_width || !a.extent_height) return std::nullopt;
  object.placement.x = a.offset_x;
  object.placement.y = a.offset_y;
  object.placement.width = a.extent_width;
  object.placement.height = a.extent_height;
  object.placement.h_align = a.h_align;
  object.placement.v_align = a.v_align;
  object.object = *a.shape;
  object.width = *a.extent_width;
  object.height = *a.extent_height;
  object.behind_text = a.behind_text;
  object.table_without_position = a.placement != 0;
  return object;
}

}  // namespace kestrevane::parser::docx::stories
