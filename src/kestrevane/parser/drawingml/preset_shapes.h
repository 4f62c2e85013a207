// The published DrawingML preset shape definitions, held in the program, and an index
// from preset name to where its definition lies in that text.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace kestrevane::parser::drawingml {

// The whole definitions file as published: an XML declaration and the root element
// "presetShapeDefinitons" with one child per preset.
std::string_view preset_shape_definitions();

// The content of one preset element: from just after its start tag to where its end
// tag begins. Each child declares its own namespace, so the slice parses on its own.
struct PresetRange {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const PresetRange&) const = default;
};

using PresetShapeIndex = std::map<std::string, PresetRange, std::less<>>;

// Built once, on first use, from a scan of the definitions; shared and read-only.
const PresetShapeIndex& preset_shape_index();

// The indexing pass itself, over any text of the same layout. A parse error ends it
// early and keeps what was indexed before.
PresetShapeIndex build_preset_shape_index(std::string_view definitions);

// The definition of one preset, a slice of preset_shape_definitions(); empty when the
// preset is unknown.
std::string_view preset_shape_definition(std::string_view name);

}  // namespace kestrevane::parser::drawingml
