// Theme style lists kept as source text, relationship lookups and picture kinds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kestrevane/parser/drawingml/picture_shapes.h"

namespace kestrevane::parser::drawingml {

// The source text of every direct child of the first element named `list_name`.
std::vector<std::string> collect_style_list_items(std::string_view theme_xml, std::string_view list_name);

struct IndexedRelationship {
  std::string target;
  std::optional<std::string> type;
  bool operator==(const IndexedRelationship&) const = default;
};

// A later relationship with the same id replaces the earlier one.
std::unordered_map<std::string, IndexedRelationship> index_relationships(std::string_view rels_xml);

}  // namespace kestrevane::parser::drawingml
