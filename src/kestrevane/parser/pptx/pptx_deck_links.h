// Link areas of slide shapes and groups, and their renumbering once pages are known.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "kestrevane/model/document.h"
#include "kestrevane/model/paragraph.h"

namespace kestrevane::parser::pptx {

// Slide part path to its expected page index.
using SlideIndex = std::map<std::string, std::uint64_t>;

// Appends an area over the elements' joint box; an empty slice adds nothing.
void push_link_area(std::vector<model::LinkArea>& areas, std::span<const model::FixedElement> elements,
                    const model::LinkTarget& link);

// Rewrites internal slide links from expected indices to page positions; a link whose
// slide gave no page is removed.
void renumber_slide_links(std::vector<model::Page>& pages, const std::map<std::uint64_t, std::uint64_t>& positions);

}  // namespace kestrevane::parser::pptx
