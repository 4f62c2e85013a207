// Charts of a slide's graphic frames, drawn above every other element.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/fixed_element.h"
#include "kestrevane/parser/pptx/pptx_deck_theme.h"
#include "zip/archive.h"

namespace kestrevane::parser::pptx {

// One chart element per chart frame of the slide text, in document order; frames in
// groups keep their own xfrm. Series left out for their size are warned about.
std::vector<model::FixedElement> read_slide_charts(const qv::zip::Archive& archive, const std::string& slide_path,
                                                   std::string_view slide_xml, const Theme& theme,
                                                   const ColorMap& color_map, std::vector<ConversionWarning>& warnings);

}  // namespace kestrevane::parser::pptx
