// Widths and vertical metrics of chart text in em, without typesetting: built-in tables
// for the families charts use most, the font line metrics for everything else.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/render/typst_fonts.h"

namespace kestrevane::fonts {

struct ChartFontMetrics {
  double ascent = 0;       // above the baseline
  double descent = 0;      // below the baseline, positive
  double line_height = 0;  // at least ascent + descent
};

// Calibri regular, Segoe UI regular and bold and Avenir Next LT Pro regular measure
// printable ASCII from tables; anything else through the family's face. None when no
// face serves the family.
std::optional<double> estimate_text_width_em(std::string_view family, bool bold, std::string_view text);

// Arial and Calibri are built in; other families are measured from their face, cached
// outside a conversion.
std::optional<ChartFontMetrics> chart_font_metrics(std::string_view family);

// The family's ascender over its units per em, cached outside a conversion.
std::optional<double> cached_font_ascent_ratio(std::string_view family);
std::optional<double> font_ascent_ratio(std::string_view family);

struct FaceVerticalMetricsEm {
  double ascent = 0;
  double descent = 0;
  double line_height = 0;  // the face's own: ascender - descender + line gap
};
FaceVerticalMetricsEm face_vertical_metrics_em(const render::Font& font);

// What the process-wide caches hold for a family name as written; none when it was
// never asked for outside a conversion.
std::optional<std::optional<FaceVerticalMetricsEm>> cached_chart_face_metrics(std::string_view family);
std::optional<std::optional<double>> cached_ascent_ratio_entry(std::string_view family);

// Every text's width, in order; none as soon as one cannot be measured.
std::optional<std::vector<double>> measure_label_widths(std::string_view family, bool bold,
                                                        std::span<const std::string> texts);

}  // namespace kestrevane::fonts
