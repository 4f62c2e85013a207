// Preset shape outlines: the presets the shape builder draws itself, and every other one
// taken from the published preset definitions the program carries.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kestrevane/model/shape.h"
#include "kestrevane/parser/drawingml/custom_geometry.h"

namespace kestrevane::parser::pptx {

// The outline of a preset the builder draws itself, in a box of `width` × `height` pt,
// unflipped (flips mirror it afterwards); a rectangle for every other name. Adjust values
// are the raw guide numbers in their order.
model::ShapeGeometry preset_geometry(std::string_view name, double width, double height, bool head_end,
                                     bool tail_end, std::span<const double> adjust);

// Whether the builder draws the preset with an outline of its own rather than its box.
bool preset_has_own_geometry(std::string_view preset);

// Adjust guides of a shape's prstGeom by name, as their formulas.
using AdjustFormulas = std::map<std::string, std::string, std::less<>>;

struct PresetExpansion {
  // Paths that paint themselves (outline only, unstroked, shaded) stay; without this such a
  // preset cannot be expanded.
  bool keep_path_painting = false;
  // The definition's text rectangle stays.
  bool keep_text_rect = false;
};

// The children of a custGeom for the preset definition `definition`, its adjust values
// replaced by `overrides`; none when a path paints itself and `how` does not keep that.
std::optional<std::string> expand_preset_definition(std::string_view definition, const AdjustFormulas& overrides,
                                                    PresetExpansion how);

// The preset's outline and text rectangle from the published definitions, for a box of
// `width` × `height` pt; none for a name they do not hold.
std::optional<drawingml::CustomGeometry> defined_preset_geometry(std::string_view name, double width, double height,
                                                                 const AdjustFormulas& overrides);

// A shape's preset outline in a box of `width` × `height` pt: drawn by the builder, else
// taken from the definitions; a rectangle for "rect" and for names neither knows.
struct PresetOutline {
  model::ShapeGeometry geometry;
  std::optional<drawingml::TextRect> text_rect;  // the definition's, whoever draws the outline
};
PresetOutline preset_outline(std::string_view preset, double width, double height, bool head_end, bool tail_end,
                             std::span<const double> adjust, const AdjustFormulas& formulas);

}  // namespace kestrevane::parser::pptx
