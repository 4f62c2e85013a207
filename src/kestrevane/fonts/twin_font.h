// Rewrites a TrueType face so that it stands in for another family at that family's
// widths and line: every glyph keeps its outline, centred in a wider advance or narrowed
// to fit a narrower one, and pair kerning shrinks with the letters.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrevane/fonts/line_metrics.h"

namespace kestrevane::fonts {

struct TwinFontRequest {
  std::string family;                   // the name the rewritten face goes by
  std::uint16_t units_per_em = 0;       // of `advance` and `line`
  // The advance a glyph takes, in those units; none keeps the glyph's own advance times
  // `other_ratio`.
  std::function<std::optional<std::uint16_t>(std::uint16_t glyph)> advance;
  double other_ratio = 1.0;
  FontVerticalMetrics line;             // written as hhea and typographic metrics
  std::uint16_t win_ascent = 0;         // the Windows metrics; 0 takes them from `line`
  std::uint16_t win_descent = 0;
  bool use_typo_metrics = false;
};

// None when the face has no TrueType outlines or its tables do not read.
std::optional<std::vector<std::uint8_t>> build_twin_font(std::span<const std::uint8_t> file, std::uint32_t face_index,
                                                         const TwinFontRequest& request);

}  // namespace kestrevane::fonts
