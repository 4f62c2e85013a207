/*
 * Turns a drawing's size given as a share of the page, the text area or a margin into a fixed
 * extent in EMU. `section_box` first gives the section's page and margins in points;
 * `resolve_relative_size` then works out width and height apart from each other against that box.
 * A side whose share cannot be resolved keeps the extent the drawing had.
 */
#include "kestrevane/parser/docx/walk/relative_size.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace kestrevane::parser::docx::inline walk {
namespace {

// An inch is 914400 EMU and 72 pt, so a point is 12700 EMU.
constexpr double kSizeEmuPerPoint = 12700.0;

// Without mirrored margins the inside margin is the left (top) one, as on an odd page.
std::optional<double> reference_length(std::string_view from, const SectionBox& box, bool horizontal) {
  const PageMargins& m = box.margins;
  if (from == "page") return horizontal ? box.page.width : box.page.height;
  if (from == "margin") return horizontal ? box.page.width - m.left - m.right : box.page.height - m.top - m.bottom;
  if (horizontal) {
    if (from == "leftMargin" || from == "insideMargin") return m.left;
    if (from == "rightMargin" || from == "outsideMargin") return m.right;
  } else {
    if (from == "topMargin" || from == "insideMargin") return m.top;
    if (from == "bottomMargin" || from == "outsideMargin") return m.bottom;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> relative_extent(const std::optional<DocxRelativeSize>& size, const SectionBox& box,
                                             bool horizontal) {
  if (!size || size->percent <= 0) return std::nullopt;
  const std::optional<double> length = reference_length(size->from, box, horizontal);
  // The negated comparison refuses NaN along with zero and negative lengths; `*length <= 0.0`
  // would let NaN through.
  if (!length || !(*length > 0.0)) return std::nullopt;
  // The share counts in thousandths of a percent: 50000 of a 468 pt text width is 468 * 12700 *
  // 0.5 = 2971800 EMU.
  const double emu = std::round(*length * kSizeEmuPerPoint * size->percent / 100000.0);
  // The range is checked before the cast, since converting a double that does not fit into an
  // unsigned integer is undefined.
  if (!std::isfinite(emu) || emu > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(emu);
}

}  // namespace

SectionBox section_box(const DocxSectionProperties& section) {
  SectionBox box;
  box.page = section_page_size(section.page_width, section.page_height, section.orientation);
  // The page size must be set first, as the margins are bounded by it. A margin the section does
  // not state counts as 0.
  box.margins = bounded_page_margins(box.page, {.top = twips_to_points(section.margin_top.value_or(0)),
                                                .bottom = twips_to_points(section.margin_bottom.value_or(0)),
                                                .left = twips_to_points(section.margin_left.value_or(0)),
                                                .right = twips_to_points(section.margin_right.value_or(0))});
  return box;
}

std::optional<DocxDrawing> resolve_relative_size(const DocxDrawing& drawing, const SectionBox& box) {
  if (!drawing.floating) return std::nullopt;
  const std::optional<std::uint32_t> width = relative_extent(drawing.relative_width, box, true);
  const std::optional<std::uint32_t> height = relative_extent(drawing.relative_height, box, false);
  if (!width && !height) return std::nullopt;
  DocxDrawing sized = drawing;
  if (width) sized.extent_cx = *width;
  if (height) {
    sized.extent_cy = *height;
    sized.height = *height;
  }
  return sized;
}

}  // namespace kestrevane::parser::docx::walk
