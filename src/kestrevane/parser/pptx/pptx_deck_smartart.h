// SmartArt diagrams of a slide: drawn from their drawing part, else as a text list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/model/fixed_element.h"
#include "kestrevane/parser/pptx/pptx_slides.h"

namespace kestrevane::parser::pptx {

// The diagram's node texts in point order, each at its depth below the "doc" point.
std::vector<model::SmartArtNode> read_smartart_nodes(std::string_view data_xml);

// The drawing with every preset outline the shape builder cannot draw replaced by the
// standard definition's custom geometry; a preset that cannot be expanded stays, with a
// warning. Fails with "Unclosed cached preset geometry" or the XML reader's text.
ConvertOutcome<std::string> rewrite_cached_presets(std::string_view drawing_xml,
                                                   std::vector<ConversionWarning>& warnings);

// The drawing part's shapes, relative to the diagram frame's top-left corner.
ConvertOutcome<std::vector<model::FixedElement>> parse_smartart_drawing_cache(const DeckContext& deck,
                                                                              const std::string& drawing_path,
                                                                              const std::string& drawing_xml,
                                                                              std::vector<ConversionWarning>& warnings);

// One entry per diagram frame of the slide that gave something, in slide order.
std::vector<model::FixedElement> read_slide_smartart(const DeckContext& deck, const std::string& slide_path,
                                                     std::string_view slide_xml);

}  // namespace kestrevane::parser::pptx
