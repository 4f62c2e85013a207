#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "kestrevane/model/common.h"
#include "kestrevane/model/heap_optional.h"
#include "kestrevane/model/packed_optional.h"

namespace kestrevane::model {

namespace kerning {

struct Off {
  bool operator==(const Off&) const = default;
};
// Pairs are kerned from this font size in pt upwards.
struct From {
  double min_size = 0.0;
  bool operator==(const From&) const = default;
};

}  // namespace kerning

using Kerning = std::variant<kerning::Off, kerning::From>;

struct LigatureSet {
  bool standard = false;
  bool contextual = false;
  bool historical = false;
  bool discretionary = false;
  bool operator==(const LigatureSet&) const = default;
};

enum class VerticalAlign : std::uint8_t { Superscript = 0, Subscript = 1, NotSet = 2 };

// Top and bottom edge of the text box in em.
struct TextEdges {
  double top = 0.0;
  double bottom = 0.0;
  bool operator==(const TextEdges&) const = default;
};

// Character properties. Every field can stay unset so that styles can be laid
// over each other; the default value is the empty style.
struct TextStyle {
  std::optional<std::string> font_family;
  HeapOptional<std::string> east_asian_family;  // rare: a sheet's millions of runs set none
  OptionalDouble size;
  HeapOptional<TextEdges> text_edges;
  TriState bold = TriState::NotSet;
  TriState italic = TriState::NotSet;
  TriState underline = TriState::NotSet;
  TriState strike = TriState::NotSet;
  std::optional<Rgb> color;
  OptionalDouble color_opacity;  // 0 to 1, travels with `color`
  std::optional<Rgb> highlight;
  VerticalAlign vertical_align = VerticalAlign::NotSet;
  OptionalDouble baseline_shift;  // fraction of the size, up is positive
  TriState all_caps = TriState::NotSet;
  TriState small_caps = TriState::NotSet;
  OptionalDouble letter_spacing;
  HeapOptional<Kerning> kerning;
  std::optional<LigatureSet> ligatures;
  bool operator==(const TextStyle&) const = default;
};

// Lays `overlay` over `base`: every field the overlay sets replaces the base's.
// A colour brings the overlay's opacity along, set or not, so that a new colour
// never inherits the transparency of the one it replaces; an opacity without a
// colour is not taken.
void overlay_text_style(TextStyle& base, const TextStyle& overlay);

}  // namespace kestrevane::model
