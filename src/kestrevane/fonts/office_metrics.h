// The advance widths and vertical metrics of Office faces that have no free twin on the
// system, as Office exports them. Shipped as data with the fonts and read once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrevane/fonts/line_metrics.h"

namespace kestrevane::fonts {

enum class FaceStyle : std::uint8_t { Regular = 0, Bold = 1, Italic = 2, BoldItalic = 3 };

struct OfficeFaceMetrics {
  std::string family;
  FaceStyle style = FaceStyle::Regular;
  std::uint16_t units_per_em = 0;
  std::int16_t hhea_ascender = 0, hhea_descender = 0, hhea_line_gap = 0;
  std::uint16_t win_ascent = 0, win_descent = 0;
  std::int16_t typo_ascender = 0, typo_descender = 0, typo_line_gap = 0;
  bool use_typo_metrics = false;
  std::vector<std::pair<char32_t, std::uint16_t>> advances;  // ascending code points, font units

  std::optional<std::uint16_t> advance(char32_t code_point) const;
  // Word's single line in font units: the typographic metrics where the face asks for them,
  // else the Windows ascent and descent with the part of hhea's line gap they do not cover,
  // that leading above the text.
  FontVerticalMetrics word_line() const;
};

// The tables in their text form; lines that do not parse are skipped.
std::vector<OfficeFaceMetrics> parse_office_face_metrics(std::string_view text);

// The shipped table of a family (lookup key) in that exact style; none when it has no such
// table. Its advances are read the first time it is asked for.
const OfficeFaceMetrics* find_office_face_metrics(std::string_view family_key, FaceStyle style);

}  // namespace kestrevane::fonts
