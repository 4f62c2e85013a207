// Frame properties of body paragraphs, their own laid over those of their style chain.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/parser/docx_records.h"

namespace kestrevane::parser::docx {

// Paragraph style id to the first frame properties along its basedOn chain.
using StyleFrameMap = std::map<std::string, DocxFrameProperties>;

StyleFrameMap build_style_frames(const DocxStyles& styles);

// One record per body element: a paragraph's, or that of a table's first cell's first
// paragraph; none for other elements.
std::vector<std::optional<DocxFrameProperties>> build_element_frames(
    const std::vector<DocxBodyElement>& body, const StyleFrameMap& style_frames,
    const std::optional<std::string>& default_paragraph_style);

}  // namespace kestrevane::parser::docx
