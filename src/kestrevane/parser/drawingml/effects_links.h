// Effects of shapes and pictures, click targets, and the character tests the run
// collector uses.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "kestrevane/model/paragraph.h"
#include "kestrevane/model/shape.h"
#include "kestrevane/parser/drawingml/text_properties.h"
#include "kestrevane/parser/drawingml/theme_parts.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::drawingml {

// What an effect list draws that the writers know: the last outer and inner shadow of
// each kind with a colour, and the soft edge's radius in pt.
struct EffectList {
  std::optional<model::Shadow> outer_shadow;
  std::optional<model::Shadow> inner_shadow;
  std::optional<double> soft_edge;
};

// Called right after the effectLst start; reads through its end.
EffectList read_effect_list(xml::Reader& reader, const DrawingTheme& theme);

// The relationships of the part being read and where the deck's slides land.
struct PartRelationships {
  std::string base_folder;
  std::unordered_map<std::string, IndexedRelationship> relationships;
  const std::map<std::string, std::uint64_t>* slide_index = nullptr;  // slide part path to output position
  std::uint64_t slide_count = 0;
  std::uint64_t current_slide = 0;
};

std::optional<model::LinkTarget> resolve_click_target(const PartRelationships& rels,
                                                      const std::optional<std::string>& id,
                                                      const std::optional<std::string>& action);

// The lone run U+E000 U+E001 that stands for a slide number.
bool is_lone_page_field_run(const model::Run& run, std::size_t runs_in_paragraph);
bool is_space_binding_char(char32_t c);
bool is_closing_punctuation(char32_t c);

}  // namespace kestrevane::parser::drawingml
