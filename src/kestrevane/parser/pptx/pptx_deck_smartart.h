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

// The drawing part's shapes, relative to the diagram frame's top-left corner.
ConvertOutcome<std::vector<model::FixedElement>> parse_smartart_drawing_cache(const DeckContext& deck,
                                                                              const std::string& drawing_path,
                                                                              const std::string& drawing_xml);

// One entry per diagram frame of the slide that gave something, in slide order.
std::vector<model::FixedElement> read_slide_smartart(const DeckContext& deck, const std::string& slide_path,
                                                     std::string_view slide_xml);

}  // namespace kestrevane::parser::pptx
