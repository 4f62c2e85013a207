// Click targets of slide shapes and runs, and their renumbering once pages are known.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "kestrevane/model/document.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/parser/relationships.h"
#include "zip/archive.h"

namespace kestrevane::parser::pptx {

// Slide part path to its expected page index.
using SlideIndex = std::map<std::string, std::uint64_t>;

// The relationships of one slide, layout or master part.
struct PartRelationships {
  std::string part_path;
  std::map<std::string, Relationship> relationships;
  const SlideIndex* slide_index = nullptr;
  std::uint64_t current_slide = 0;
};

PartRelationships load_part_relationships(const qv::zip::Archive& archive, const std::string& part_path,
                                          const SlideIndex* slide_index, std::uint64_t current_slide);

// A hyperlink, a jump to a slide or a show jump (first, last, next, previous).
std::optional<model::LinkTarget> resolve_click_target(const PartRelationships& rels,
                                                      const std::optional<std::string>& id,
                                                      const std::optional<std::string>& action);

// Appends an area over the elements' joint box; an empty slice adds nothing.
void push_link_area(std::vector<model::LinkArea>& areas, std::span<const model::FixedElement> elements,
                    const model::LinkTarget& link);

// Rewrites internal slide links from expected indices to page positions; a link whose
// slide gave no page is removed.
void renumber_slide_links(std::vector<model::Page>& pages, const std::map<std::uint64_t, std::uint64_t>& positions);

}  // namespace kestrevane::parser::pptx
