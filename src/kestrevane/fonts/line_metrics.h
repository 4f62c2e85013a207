// How far a family's text reaches above and below the baseline, its line gap and the
// width of a text in it, all in em. Outside a conversion the answers are cached per
// family for the life of the process; inside one every query resolves afresh through
// the conversion's fonts, so one conversion's fonts never shape another's answers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kestrevane/render/typst_fonts.h"

namespace kestrevane::fonts {

// A 1.2 em line split around the baseline: above in [0, 1.2], above + below = 1.2.
struct LineExtents {
  double above = 0;
  double below = 0;
};

// Vertical metrics in em; the other fields mean nothing unless `present`.
struct FontLineMetrics {
  bool present = false;
  double top = 0;          // ascender plus line gap
  double descent = 0;      // positive below the baseline
  double line_height = 0;  // top + descent
  double units_per_em = 0;  // the face's design grid, 0 when unknown
};

// A line of `line_height` em widened by 1.3, as Word widens East Asian lines, cut to
// whole design units of the face (SimSun's 256 units make its line 1.297 em, not 1.3).
double east_asian_line_em(double line_height, double units_per_em);

// Font units that replace a face's own metrics.
struct FontVerticalMetrics {
  std::int16_t ascender = 0;
  std::int16_t descender = 0;  // negative below the baseline
  std::int16_t line_gap = 0;
  std::uint16_t units_per_em = 0;
};

// Ascent and descent of a face in em, both at least 0.
struct FaceExtents {
  double ascent = 0;
  double descent = 0;
};

// The face the current font set gives the family, or one of its candidates, upright
// and regular but for the weight and width words of the name.
std::optional<render::Font> resolve_family_font(std::string_view family);
std::optional<render::Font> resolve_family_face(std::string_view family);

// From the Windows metrics when usWinAscent is positive, else from hhea. A face whose
// tables cannot be read gives (0, 0).
FaceExtents font_win_extents_em(const render::Font& font);

// The 1.2 em line split in the ratio of the largest ascent share to the largest descent
// share among the families; a family without a face counts as "Libertinus Serif".
std::optional<LineExtents> measure_family_list_extents(std::span<const std::string> families);

// The metrics to use when the face found belongs to another family than the one asked
// for (a face of the family itself gives none).
std::optional<FontVerticalMetrics> known_family_metrics_override(std::string_view requested_family,
                                                                 std::optional<std::string_view> face_family);

// The line of the family's bold where it stands otherwise than its regular; none else.
std::optional<FontVerticalMetrics> known_bold_metrics_override(std::string_view requested_family,
                                                               std::optional<std::string_view> face_family);

FontLineMetrics compute_family_line_metrics(std::string_view family, const std::optional<render::Font>& face);
FontLineMetrics family_line_metrics(std::string_view family);
// The line of the family's bold: its regular's but where the Office face's bold differs.
FontLineMetrics family_line_metrics(std::string_view family, bool bold);

std::optional<double> compute_family_line_gap(std::string_view family);
std::optional<double> family_line_gap(std::string_view family);

// The family's line metrics, with its line gap taken off `top` and `line_height` when
// `exclude_line_gap`; none when the family has no metrics. `bold` measures its bold.
std::optional<FontLineMetrics> measure_runs_font_metrics(std::string_view family, bool exclude_line_gap,
                                                         bool bold = false);

// The sum of the text's advances in the family; none when no face serves it.
std::optional<double> measure_text_width_em(std::string_view family, bool bold, std::string_view text);

// While one lives on this thread, the queries above that resolve through a conversion's
// fonts are answered once for each family and conversion. Open it where the conversion's
// fonts stay the same (SubstitutesMemoScope opens one).
class LineMetricsMemoScope {
 public:
  LineMetricsMemoScope();
  LineMetricsMemoScope(const LineMetricsMemoScope&) = delete;
  LineMetricsMemoScope& operator=(const LineMetricsMemoScope&) = delete;
  ~LineMetricsMemoScope();

  struct Kept;

 private:
  std::unique_ptr<Kept> kept_;
  Kept* outer_ = nullptr;
};

// What the process-wide caches hold for a family; none when it was never asked for
// outside a conversion.
std::optional<std::optional<FaceExtents>> cached_family_extents(std::string_view family);
std::optional<FontLineMetrics> cached_family_line_metrics(std::string_view family);
std::optional<std::optional<double>> cached_family_line_gap(std::string_view family);

}  // namespace kestrevane::fonts
