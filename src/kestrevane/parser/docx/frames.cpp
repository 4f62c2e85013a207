/*
 * Works out which frame properties apply to each body element: one pass turns the style list into
 * a map from style id to frame, a second lays each paragraph's own values over the entry for its
 * style. The map has to be built before the second pass, which only looks styles up and never
 * walks a chain itself. Results stay parallel to the body, so the entry at index i belongs to
 * element i.
 */
#include "kestrevane/parser/docx/frames.h"

#include "kestrevane/parser/docx_styles.h"

namespace kestrevane::parser::docx {

namespace {

template <class T>
void fill(std::optional<T>& own, const std::optional<T>& style) {
  if (!own) own = style;
}

// Own values win field by field. A paragraph that sets only the width, under a style that sets
// width and x, keeps its width and takes the style's x.
std::optional<DocxFrameProperties> paragraph_frame(const DocxParagraph& paragraph, const StyleFrameMap& style_frames,
                                                   const std::optional<std::string>& default_style) {
  // A paragraph that names an unknown style gets no style frame; the default style stands in only
  // when no style is named.
  const std::optional<std::string>& style_id = paragraph.style_id ? paragraph.style_id : default_style;
  const DocxFrameProperties* style = nullptr;
  if (style_id) {
    const auto found = style_frames.find(*style_id);
    if (found != style_frames.end()) style = &found->second;
  }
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
  // Nothing set on either side counts as no frame at all.
  if (merged == DocxFrameProperties{}) return std::nullopt;
  return merged;
}

}  // namespace

StyleFrameMap build_style_frames(const DocxStyles& styles) {
  StyleIdMap by_id;
  // When an id occurs twice, the later style replaces the earlier one.
  for (const DocxStyle& style : styles.styles) by_id.insert_or_assign(style.id, style);
  StyleFrameMap out;
  for (const auto& [id, style] : by_id) {
    if (style.type != DocxStyleType::Paragraph) continue;
    // The nearest link with a frame supplies the whole record; links further along add no missing
    // fields to it.
    for (const DocxStyle* link : walk_docx_style_chain(style, by_id)) {
      if (!link->frame) continue;
      out.emplace(id, *link->frame);
      break;
    }
  }
  return out;
}

std::vector<std::optional<DocxFrameProperties>> build_element_frames(
    const std::vector<DocxBodyElement>& body, const StyleFrameMap& style_frames,
    const std::optional<std::string>& default_paragraph_style) {
  std::vector<std::optional<DocxFrameProperties>> out;
  out.reserve(body.size());
  for (const DocxBodyElement& element : body) {
    const DocxParagraph* paragraph = nullptr;
    if (element.kind == DocxBodyKind::Paragraph) paragraph = &element.paragraph;
    // A table is placed by its first cell's first paragraph, so each level is checked for being
    // empty before it is indexed. A cell that opens with a nested table yields no frame.
    if (element.kind == DocxBodyKind::Table && !element.table.rows.empty() && !element.table.rows[0].cells.empty()) {
      const auto& content = element.table.rows[0].cells[0].content;
      if (!content.empty() && content[0].kind == DocxBodyKind::Paragraph) paragraph = &content[0].paragraph;
    }
    // Elements without a frame still push an entry, which keeps the indexes aligned with the body.
    out.push_back(paragraph ? paragraph_frame(*paragraph, style_frames, default_paragraph_style) : std::nullopt);
  }
  return out;
}

}  // namespace kestrevane::parser::docx
