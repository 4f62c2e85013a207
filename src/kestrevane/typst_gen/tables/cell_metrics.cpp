/*
 * Works out where a cell's text stands: how far it reaches above and below its baseline, what room
 * is left over in its line, and how far it must hang below the inset. `measure_cell_text` looks in
 * the thread's memo, if a scope has opened one, and otherwise combines the font's extents, the
 * paragraph's spacing and the sheet's pixel or printer-dot rounding. Helpers choose the font to
 * measure by, borrow runs from neighbouring paragraphs for empty ones, and derive row heights,
 * insets and border offsets. Unknown fonts or unusable numbers yield no value.
 */
#include "kestrevane/typst_gen/tables/cell_metrics.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/utf8.h"
#include "kestrevane/fonts/face_resolution.h"
#include "kestrevane/fonts/family_names.h"
#include "kestrevane/fonts/line_metrics.h"
#include "kestrevane/fonts/office_metrics.h"

namespace kestrevane::typst_gen {
namespace {

// The pixel sizes behind the columns of both tables below: `pixels[i]` in a row belongs to
// `kStandardSizes[i]`. Arial at 15, index 7, is 18 pixels high. The order and the length must stay
// in step with the tables.
constexpr std::array<double, 21> kStandardSizes = {8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                                                   20, 22, 24, 26, 28, 30, 32, 36, 40, 48};

struct LineHeightRow {
  std::string_view first;
  // Another name for the same font, or empty where there is none.
  std::string_view second;
  std::array<std::uint8_t, 21> pixels;
};

// Arial, Calibri and Malgun Gothic are the measured sheet row heights. The other rows are
// derived from each font's published OS/2 win ascent and descent (units per em 2048):
// round(size × (ascent + descent) / 2048) + 2, the two pixels of the row's padding.
constexpr std::array<LineHeightRow, 14> kLineHeights = {{
    {"Arial", {}, {11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 24, 27, 29, 32, 33, 35, 38, 43, 46, 56}},
    {"Times New Roman", {}, {11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 22, 24, 26, 29, 31, 33, 35, 37, 42, 46, 55}},
    {"Verdana", {}, {12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24, 26, 29, 31, 34, 36, 38, 41, 46, 51, 60}},
    {"Tahoma", {}, {12, 13, 14, 15, 16, 18, 19, 20, 21, 23, 24, 26, 29, 31, 33, 36, 38, 41, 45, 50, 60}},
    {"Georgia", {}, {11, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22, 25, 27, 29, 32, 34, 36, 38, 43, 47, 57}},
    {"Courier New", {}, {11, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22, 25, 27, 29, 31, 34, 36, 38, 43, 47, 56}},
    {"Helvetica", {}, {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 22, 24, 27, 29, 31, 33, 36, 38, 42, 47, 56}},
    {"Segoe UI", {}, {13, 14, 15, 17, 18, 19, 21, 22, 23, 25, 26, 29, 31, 34, 37, 39, 42, 45, 50, 55, 66}},
    {"Calibri", {}, {11, 12, 14, 14, 15, 16, 18, 19, 20, 22, 23, 25, 28, 30, 33, 36, 38, 40, 45, 50, 60}},
    {"Aptos", "Aptos Narrow", {12, 13, 14, 15, 17, 18, 19, 20, 22, 23, 24, 27, 29, 31, 34, 36, 39, 41, 46, 51, 61}},
    {"Century Gothic", {}, {12, 13, 14, 15, 17, 18, 19, 20, 22, 23, 24, 27, 29, 31, 34, 36, 39, 41, 46, 51, 61}},
    {"Malgun Gothic", "\xEB\xA7\x91\xEC\x9D\x80 \xEA\xB3\xA0\xEB\x94\x95",
     {13, 14, 15, 17, 18, 19, 20, 22, 23, 26, 27, 30, 32, 35, 37, 40, 44, 47, 52, 59, 69}},
    {"Gulim", {}, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 24, 26, 28, 30, 32, 34, 38, 42, 50}},
    {"Trebuchet MS", {}, {11, 12, 14, 15, 16, 17, 18, 19, 21, 22, 23, 25, 28, 30, 32, 35, 37, 39, 44, 48, 58}},
}};

// 0: no value.
struct DescentRow {
  std::string_view first;
  std::string_view second;
  std::array<std::uint8_t, 21> pixels;
};
// Gulim and Batang have entries only from size 26 on. Below that the lookup reports nothing and
// the callers round the font's own descent.
constexpr std::array<DescentRow, 3> kDescents = {{
    {"Malgun Gothic", "\xEB\xA7\x91\xEC\x9D\x80 \xEA\xB3\xA0\xEB\x94\x95",
     {3, 3, 3, 4, 4, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 10, 11, 12, 14, 16}},
    {"Gulim", "\xEA\xB5\xB4\xEB\xA6\xBC", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 5, 7, 7, 8, 10}},
    {"Batang", "\xEB\xB0\x94\xED\x83\x95", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 5, 7, 7, 8, 10}},
}};

// Folds ASCII letters only, independent of the locale; the bytes of Korean names must match
// exactly.
bool ascii_fold_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::optional<std::size_t> standard_size_index(double pixels) {
  for (std::size_t i = 0; i < kStandardSizes.size(); ++i) {
    // The sizes come from dividing a printed size by the print scale, such as 7.92 / 0.72, which
    // need not give exactly 11. Sizes between the columns are not interpolated.
    if (std::abs(pixels - kStandardSizes[i]) < 0.01) return i;
  }
  return std::nullopt;
}

// Besides ideographs, kana and Hangul this takes in CJK punctuation and the full-width and
// half-width forms, so an ideographic space alone marks text as CJK.
bool is_cjk_code_point(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x2FFF) || (c >= 0x3000 && c <= 0x303F) ||
         (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0x31F0 && c <= 0x31FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

bool runs_have_cjk(std::span<const model::Run> runs) {
  return std::any_of(runs.begin(), runs.end(), [](const model::Run& run) { return text_has_cjk(run.text); });
}

// With CJK text anywhere in the runs, the first East Asian family wins, even one named by a run
// without CJK characters. Without such text the East Asian family is never used.
std::optional<std::string> primary_family(std::span<const model::Run> runs) {
  if (runs_have_cjk(runs)) {
    for (const model::Run& run : runs) {
      if (run.style.east_asian_family) return run.style.east_asian_family;
    }
  }
  for (const model::Run& run : runs) {
    if (run.style.font_family) return run.style.font_family;
  }
  return std::nullopt;
}

// CJK characters settle it whatever the font. Otherwise the family name is lower-cased, trimmed
// and compared whole, so Latin digits set in " Gulim " count as well.
bool runs_use_cjk_family(std::span<const model::Run> runs) {
  if (runs_have_cjk(runs)) return true;
  const std::optional<std::string> family = primary_family(runs);
  if (!family) return false;
  std::string key;
  for (const char c : *family) key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  const std::size_t start = key.find_first_not_of(" \t");
  const std::size_t end = key.find_last_not_of(" \t");
  key = start == std::string::npos ? std::string() : key.substr(start, end - start + 1);
  static constexpr std::array<std::string_view, 13> kCjkFamilies = {
      "gulim",       "dotum",         "batang",        "meiryo",          "simsun",         "gungsuh", "ms gothic",
      "ms mincho",   "yu gothic",     "nanum gothic",  "malgun gothic",   "nanum myeongjo", "microsoft yahei"};
  return std::find(kCjkFamilies.begin(), kCjkFamilies.end(), key) != kCjkFamilies.end();
}

double round_half_away(double value) { return std::round(value); }

// Printed at a scale, Excel sets a cell's text in whole printer dots, not in whole units of
// the unscaled sheet: the distances are cut to dots.
double floor_to_dots(double points) {
  constexpr double kDotsPerPoint = 600.0 / 72.0;
  // One dot is 0.12 pt: 8.55 pt is 71.25 dots and becomes 71, or 8.52 pt. The small addend keeps a
  // whole number of dots that came out a hair too low from losing one.
  return std::floor(points * kDotsPerPoint + 1e-6) / kDotsPerPoint;
}

// A unit of 1 means the sheet prints unscaled; the tolerance absorbs rounding in the unit.
bool print_scaled(double unit) { return std::abs(unit - 1.0) > 1e-9; }

}  // namespace

// Takes the size before print scaling, so callers multiply the result by the scale. With an ascent
// of 0.95 em and a descent of 0.27 at 11 pt, ppem is 15 and the row 14 + 4 + 2 = 20 pixels; 20 ×
// 0.75 × 0.968 = 14.52 pt, exactly 121 dots.
std::optional<double> excel_line_pitch(std::string_view family, double size) {
  if (!(size > 0) || !std::isfinite(size)) return std::nullopt;
  const auto extents = fonts::family_windows_extents_em(family);
  if (!extents) return std::nullopt;
  // Excel lays a wrapped line out as one row of its font on the 96 dpi screen: the font at
  // whole pixels, ascent and descent each rounded, two pixels of padding. Printed, that
  // row is 121/125 of its screen height, cut to whole dots at 600 to the inch.
  const double ppem = std::round(size * 96.0 / 72.0);
  const double pixels = std::round(ppem * extents->ascent) + std::round(ppem * extents->descent) + 2.0;
  constexpr double kDotsPerPoint = 600.0 / 72.0;
  return std::floor(pixels * 0.75 * (121.0 / 125.0) * kDotsPerPoint + 1e-6) / kDotsPerPoint;
}

// Takes the size as printed, scale included, unlike `excel_line_pitch`; its result must not be
// multiplied by the scale again.
std::optional<double> excel_printed_descent(std::string_view family, double size, bool scaled) {
  if (!(size > 0) || !std::isfinite(size)) return std::nullopt;
  const auto extents = fonts::family_windows_extents_em(family);
  if (!extents || !(extents->descent > 0)) return std::nullopt;
  // The printer's font is set in whole dots and its descent rounded up: Calibri 11 (92
  // dots) keeps 25 dots below its baseline, Calibri 14 (117 dots) 32; at a print scale it is
  // cut instead, Calibri 11 at 72 % (66 dots) keeping 17.
  constexpr double kDotsPerPoint = 600.0 / 72.0;
  const double em = std::round(size * kDotsPerPoint);
  const double dots = em * extents->descent;
  // The tolerances work in opposite directions, so a value that is whole but for rounding noise is
  // neither raised nor cut by a dot.
  return (scaled ? std::floor(dots + 1e-6) : std::ceil(dots - 1e-6)) / kDotsPerPoint;
}

bool text_has_cjk(std::string_view text) {
  while (!text.empty()) {
    // No CJK character is ASCII: a sheet's digits and Latin words are passed byte by byte.
    if (static_cast<unsigned char>(text.front()) < 0x80) {
      text.remove_prefix(1);
      continue;
    }
    const qv::base::DecodedChar decoded = qv::base::decode_utf8_char(text);
    if (is_cjk_code_point(decoded.code_point)) return true;
    // Steps at least one byte, so a decode that reports length 0 cannot hang the loop.
    text.remove_prefix(std::max<std::size_t>(decoded.length, 1));
  }
  return false;
}

// In CJK text a run that holds CJK characters itself and names some family is preferred to one
// that only names an East Asian family. The pointer refers into `runs`, and null means no run
// names a fitting family.
const model::Run* metrics_font_run(std::span<const model::Run> runs) {
  if (runs_have_cjk(runs)) {
    for (const model::Run& run : runs) {
      if (cjk_run_with_family(run)) return &run;
    }
    for (const model::Run& run : runs) {
      if (run.style.east_asian_family) return &run;
    }
    return nullptr;
  }
  for (const model::Run& run : runs) {
    if (run.style.font_family) return &run;
  }
  return nullptr;
}

const model::Run* cjk_run_with_family(const model::Run& run) {
  if (!text_has_cjk(run.text)) return nullptr;
  if (!run.style.font_family && !run.style.east_asian_family) return nullptr;
  return &run;
}

std::optional<double> known_font_size_metric(std::string_view family, double pixel_size) {
  for (const LineHeightRow& row : kLineHeights) {
    // An empty second name is skipped explicitly; otherwise an empty family would match the first
    // row without an alternative name.
    if (!ascii_fold_equal(row.first, family) && (row.second.empty() || !ascii_fold_equal(row.second, family))) {
      continue;
    }
    const auto index = standard_size_index(pixel_size);
    // The family's row has been found, so a size outside the columns ends the search.
    if (!index) return std::nullopt;
    return row.pixels[*index];
  }
  return std::nullopt;
}

// In contrast to the height table each row has two names here, so both are compared directly. A
// stored 0 counts as unknown and not as a descent of zero.
std::optional<double> known_font_descent(std::string_view family, double pixel_size) {
  for (const DescentRow& row : kDescents) {
    if (!ascii_fold_equal(row.first, family) && !ascii_fold_equal(row.second, family)) continue;
    const auto index = standard_size_index(pixel_size);
    if (!index || row.pixels[*index] == 0) return std::nullopt;
    return row.pixels[*index];
  }
  return std::nullopt;
}

namespace {

// `S` and `t` are the text's reach above and below the baseline in em, `u` the remaining room in
// points, and `O` the line height in em. Until the pixel steps, the branches share out one line,
// so (S + t) × L + u equals O × L unless a clamp at 0 cuts in. A branch that changes one of them
// has to make up for it in the others.
std::optional<CellTextMetrics> measure_cell_text_anew(std::span<const model::Run> runs,
                                                      const model::ParagraphStyle& paragraph,
                                                      const MeasureSettings& settings) {
  if (paragraph.text_edges) return std::nullopt;
  const PixelMetrics& pixel = settings.pixel_metrics;
  const model::Run* font_run = metrics_font_run(runs);
  std::optional<std::string> lookup_name;
  if (settings.pixel_snapped && font_run) {
    const auto& style = font_run->style;
    const bool cjk = runs_have_cjk(runs);
    const std::optional<std::string> east_asian = style.east_asian_family;
    // CJK text looks up its East Asian name first and other text its plain one, each falling back
    // to the other. This name serves the pixel tables, while `family` gives the font's extents.
    lookup_name = cjk ? east_asian : style.font_family;
    if (!lookup_name) lookup_name = cjk ? style.font_family : east_asian;
  }
  std::optional<std::string> family;
  double size = 11.0;
  // A font set for the whole cell overrides the runs. Otherwise the largest run size counts, or 11
  // if no run has a usable one.
  if (settings.cell_font) {
    family = settings.cell_font->family;
    size = settings.cell_font->size;
  } else {
    family = primary_family(runs);
    bool any = false;
    for (const model::Run& run : runs) {
      if (run.style.size && !std::isnan(*run.style.size)) {
        size = any ? std::max(size, *run.style.size) : *run.style.size;
        any = true;
      }
    }
  }
  // A size that is not a positive finite length would divide every extent by zero.
  if (!family || !std::isfinite(size) || size <= 0) return std::nullopt;
  const double L = size;
  const auto font = fonts::measure_runs_font_metrics(*family, settings.cjk_line_factor);
  if (!font || !font->present) return std::nullopt;
  const double a = font->top;
  const double d = font->descent;
  const double h = font->line_height;
  if (!(a + d > 0) || !(h > 0)) return std::nullopt;
  const double G = a + d;

  double O = settings.cjk_line_factor ? fonts::east_asian_line_em(h, font->units_per_em) : h;
  if (settings.cjk_text_row && settings.grid_line_pitch && *settings.grid_line_pitch > 0) {
    const double H = *settings.grid_line_pitch;
    const double K = paragraph.space_after.value_or(0.0);
    // The grid pitch is a minimum for line plus space after. At size 10 with O = 1.3 and a pitch
    // of 18, a space of 0 gives 13 pt, raised to 18 (O = 1.8), while a space of 6 gives 19 and
    // stays (O = 1.9).
    O = O * L + K <= H ? H / L : (O * L + K) / L;
  }
  const int rule = paragraph.line_spacing ? paragraph.line_spacing->rule : -1;
  const double v = paragraph.line_spacing ? paragraph.line_spacing->value : 0.0;
  // Rule 0 multiplies the line height, while rules 1 and 2 carry points: 18 pt at size 12 makes O
  // = 1.5. A value of zero or less changes nothing.
  if (rule == 0 && v > 0) O *= v;
  else if ((rule == 1 || rule == 2) && v > 0) O = v / L;

  constexpr double kCjkTopShare = (1.3 - 1.0) / 2.0;
  // True when the font is taller than its line and the text has to be squeezed into it.
  // Pixel-snapped text never takes this path.
  const bool Fl = !settings.pixel_snapped && G > O + 0x1p-52;
  const double Rh = O / 2;
  // The CJK line factor puts 0.15 of the font's line height above the ascent.
  double S = settings.cjk_line_factor ? a + kCjkTopShare * h : a;
  double t = 0.0;
  double u = 0.0;
  double overhang = 0.0;
  const std::uint8_t va_raw = settings.vertical_alignment;
  const double V = settings.pixel_snapped && settings.pixel_size > 0 ? settings.pixel_size : 1.0;

  enum class Next { Align, Multiple, PixelBottom, Final };
  Next next = Next::Final;
  if (settings.bottom_in_fixed_row) {
    u = std::max((O - (Fl ? Rh : S) - d) * L, 0.0);
    if (Fl) {
      t = d;
      next = Next::Align;
    } else if (pixel.mode == 2) {
      t = d;
      next = Next::Final;
    } else {
      next = Next::PixelBottom;
    }
  } else if (!Fl) {
    t = O - S;
    u = 0;
    next = Next::Multiple;
  } else if (rule == 0 && !settings.pixel_snapped && !settings.slide_table && !settings.cjk_line_factor) {
    // Word takes a line spacing below single from above the text, in a cell as in the
    // body: the baseline keeps its descent above the line's foot.
    S = O - d;
    t = d;
    u = 0;
    next = Next::Multiple;
  } else {
    // Shrinks the descent in step with the line. For a = 0.95, d = 0.27 and a fixed 12 pt line at
    // size 12, O = 1, t is 0.221 and u is 3.34 pt, with S then set to half the line.
    t = O / G * d;
    u = std::max((O - Rh - t) * L, 0.0);
    next = Next::Align;
  }

  if (next == Next::Align || next == Next::Multiple) {
    if (next == Next::Align) {
      const std::uint8_t va = va_raw == 255 ? 0 : va_raw;
      if (va == 0) {
        S = Rh;
      } else {
        // Moves at most 1 pt, and no more than the text's reach below the baseline, to suit the
        // alignment. What `S` gains is taken from `t` and `u`, so the total stays the same.
        double Y = std::min(L * t, 1.0);
        if (va == 1) {
          Y = std::min(Y, std::max(u, 0.0));
          S = Rh + 2 * Y / L;
          u -= Y;
          t -= Y / L;
        } else {
          S = Rh + Y / (2 * L);
          t -= Y / L;
          u += Y / 2;
        }
      }
    }
    if (!settings.bottom_in_fixed_row && !settings.cjk_line_factor && !settings.pixel_snapped && rule == 0 &&
        v > 1 && va_raw == 2 && O > G) {
      // Moves up to 0.25 pt from below the baseline into the leftover room, raising the text
      // slightly without changing the line.
      const double Y = std::min((O - G) * L, 0.25);
      u += Y;
      t -= Y / L;
    }
    // Mode 2 keeps the font's own placement and skips the pixel steps.
    if (pixel.mode == 2) {
      next = Next::Final;
    } else if (settings.bottom_in_fixed_row) {
      next = Next::PixelBottom;
    } else if (va_raw == 0) {
      // Calibri 11 at 72 %: 71 dots from the row's top to the baseline, not 12 scaled points.
      const double units = L / V * a + 1.17;
      const double drop = print_scaled(V) ? floor_to_dots(units * V) : round_half_away(units) * V;
      // `drop` counts from the row's top but `S` from the inset, hence the subtraction. At a =
      // 0.95, size 11 and no scale, 11.62 rounds to 12; with a top inset of 1, S becomes 11 / 11 =
      // 1. An inset that swallows the whole drop leaves the earlier values in force.
      const double top = (drop - pixel.top_inset) / L;
      if (top > 0) {
        S = top;
        t = O - top;
      }
      next = Next::Final;
    } else {
      // Half of `Q` is the middle of the area between the insets, measured from the row's top,
      // around which a centred line of height O stands.
      const double Q = pixel.spanned_height - pixel.bottom_inset + pixel.top_inset;
      const double g = fonts::family_line_gap(*family).value_or(0.0);
      const double A = std::floor((a - g) * L / V);
      const double B = std::ceil(g * L / V);
      const double C = round_half_away(L / V * d);
      // Excel centres the printed line, its pitch, in the row and keeps the descent bottom
      // alignment keeps: Calibri 11's baseline 4.26 pt below the middle of its row at 100 %,
      // 3.2 at 72 %, however tall the row; the pixels' own centring only where the pitch is
      // unknown.
      const std::string& name = lookup_name ? *lookup_name : *family;
      std::optional<double> pitch = excel_line_pitch(name, L / V);
      if (!pitch) pitch = known_font_size_metric(name, L / V);
      const std::optional<double> table_descent = known_font_descent(*family, L / V);
      const std::optional<double> printed_descent = excel_printed_descent(name, L, print_scaled(V));
      // The table's value is in unscaled units and gets multiplied by `V`; the printed descent
      // already includes the scale. Rounding the font's own descent is the last resort.
      const double descent = table_descent     ? V * *table_descent
                             : printed_descent ? *printed_descent
                                               : V * round_half_away(L / V * d);
      // In a 20 pt row with a pitch of 14.52 and a descent of 3, the baseline lies at 17.26 - 3 =
      // 14.26 pt, which is 4.26 below the middle.
      const double baseline = pitch ? (pixel.spanned_height + V * *pitch) / 2 - descent
                                    : V * (A + B + (pixel.spanned_height / V - (A + B + C)) / 2);
      S = Rh + ((pixel.centred_row_span ? 0.12 : 0.0) + baseline - Q / 2) / L;
      t = O - S;
      next = Next::Final;
    }
  }
  if (next == Next::PixelBottom) {
    const double Dp = known_font_descent(*family, L / V).value_or(round_half_away(L / V * d));
    double m = pixel.min_descent_px;
    // NaN means the sheet sets no least descent. It has to be tested, as `std::max` does not
    // handle NaN reliably.
    const double D = std::isnan(m) ? Dp : std::max(Dp, m);
    // Wrapped text stands a pixel higher on an unscaled page; a print scale lays the lines
    // out anew and loses it.
    const bool raised = pixel.mode % 2 == 1 && V >= 1.0 - 1e-9;
    // Under a print scale the face keeps its own descent, unrounded, wherever the sheet's
    // least descent does not hold it up: Calibri 11 at 72 % stands 16 dots above the row's
    // foot, not 3 scaled points.
    const bool exact = print_scaled(V) && !known_font_descent(*family, L / V) && D == Dp;
    const double lift = exact ? floor_to_dots(L * d) : D * V;
    // The baseline's height above the row's foot, less what the inset already provides. With a
    // lift of 3 and no raise, an inset of 1 leaves 2 pt below the baseline. An inset of 4 gives
    // -1, so `t` becomes 0 and the content must hang 1 pt lower.
    const double B = (raised ? V : 0.0) + lift - pixel.bottom_inset;
    overhang = std::max(-B, 0.0);
    t = std::max(B, 0.0) / L;
    u = std::max((O - S - t) * L, 0.0);
  }

  if (!settings.pixel_snapped && (va_raw == 0 || va_raw == 255) && settings.in_text_frame &&
      (rule == 1 || rule == 2) && v > 0 && O > G) {
    // Splits the spare height in the ratio of ascent to descent instead of leaving it all below.
    // For a = 0.9, d = 0.3 and O = 1.8, e is 0.45, which turns S = 0.9 and t = 0.9 into 1.35 and
    // 0.45.
    const double e = a * (O - G) / G;
    S += e;
    t -= e;
  } else if (settings.pixel_snapped && settings.pixel_size > 0) {
    const std::string& name = lookup_name ? *lookup_name : *family;
    if (const auto line = excel_line_pitch(name, L / settings.pixel_size)) {
      // Sets the leftover so that the whole line comes to the scaled pitch wherever the text
      // stands in it; it may be negative. If neither lookup knows the font, `u` keeps its value.
      u = settings.pixel_size * *line - (t + S) * L;
    } else if (const auto p = known_font_size_metric(name, L / settings.pixel_size)) {
      u = settings.pixel_size * *p - (t + S) * L;
    }
  }
  CellTextMetrics result{S, t, u, L, overhang};
  if (!std::isfinite(S) || !std::isfinite(t) || !std::isfinite(u) || !std::isfinite(overhang)) return std::nullopt;
  return result;
}

// NaN counts as equal to NaN. A plain comparison would make settings that hold one, such as an
// unset least descent, differ from themselves and never be found in the memo.
bool same_number(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Must cover each setting that `measure_cell_text_anew` reads: one left out would hand a cell the
// metrics of another.
bool same_settings(const MeasureSettings& a, const MeasureSettings& b) {
  const PixelMetrics& p = a.pixel_metrics;
  const PixelMetrics& q = b.pixel_metrics;
  const bool same_font = a.cell_font.has_value() == b.cell_font.has_value() &&
                         (!a.cell_font || (a.cell_font->family == b.cell_font->family &&
                                           same_number(a.cell_font->size, b.cell_font->size)));
  return same_font && a.grid_line_pitch.has_value() == b.grid_line_pitch.has_value() &&
         (!a.grid_line_pitch || same_number(*a.grid_line_pitch, *b.grid_line_pitch)) &&
         a.cjk_text_row == b.cjk_text_row && a.cjk_line_factor == b.cjk_line_factor &&
         a.vertical_alignment == b.vertical_alignment && a.bottom_in_fixed_row == b.bottom_in_fixed_row &&
         same_number(p.spanned_height, q.spanned_height) && same_number(p.top_inset, q.top_inset) &&
         same_number(p.bottom_inset, q.bottom_inset) && same_number(p.min_descent_px, q.min_descent_px) &&
         p.centred_row_span == q.centred_row_span && p.mode == q.mode && a.pixel_snapped == b.pixel_snapped &&
         same_number(a.pixel_size, b.pixel_size) && a.in_text_frame == b.in_text_frame &&
         a.slide_table == b.slide_table;
}

// What the measure reads of text without CJK: the first family named, the largest size
// and the paragraph's spacing; never the characters themselves.
struct MeasureKey {
  std::optional<std::string> family;
  double size = 11.0;
  std::optional<model::LineSpacing> line_spacing;
  std::optional<double> space_after;
  MeasureSettings settings;

  bool operator==(const MeasureKey& other) const {
    return family == other.family && same_number(size, other.size) && line_spacing == other.line_spacing &&
           space_after.has_value() == other.space_after.has_value() &&
           (!space_after || same_number(*space_after, *other.space_after)) && same_settings(settings, other.settings);
  }
};

// Repeats how the measure picks family and size, and the two must change together. Text with CJK
// or with explicit text edges gets no key and is measured each time, since the choice of font
// there depends on more than the key holds.
std::optional<MeasureKey> measure_key(std::span<const model::Run> runs, const model::ParagraphStyle& paragraph,
                                      const MeasureSettings& settings) {
  if (paragraph.text_edges || runs_have_cjk(runs)) return std::nullopt;
  MeasureKey key;
  for (const model::Run& run : runs) {
    if (run.style.font_family) {
      key.family = run.style.font_family;
      break;
    }
  }
  bool any = false;
  for (const model::Run& run : runs) {
    if (run.style.size && !std::isnan(*run.style.size)) {
      key.size = any ? std::max(key.size, *run.style.size) : *run.style.size;
      any = true;
    }
  }
  if (paragraph.line_spacing) key.line_spacing = *paragraph.line_spacing;
  key.space_after = paragraph.space_after;
  key.settings = settings;
  return key;
}

// An empty result is kept as well, so a font that cannot be measured is not tried again for each
// cell.
struct KeptMeasure {
  MeasureKey key;
  std::optional<CellTextMetrics> metrics;
};

}  // namespace

struct CellMeasureMemo {
  std::vector<KeptMeasure> kept;
};

namespace {

// Null while no scope is open on this thread. Being per thread, the memo needs no lock.
thread_local CellMeasureMemo* t_measure_memo = nullptr;

// A sheet's columns repeat a few looks row after row.
constexpr std::size_t kKeptMeasures = 16;

}  // namespace

// Starts with an empty memo and remembers the one in force before, so scopes may nest; an inner
// scope does not see the outer one's entries.
CellMeasureMemoScope::CellMeasureMemoScope() : memo_(std::make_unique<CellMeasureMemo>()), outer_(t_measure_memo) {
  t_measure_memo = memo_.get();
}

// Puts the outer memo back before this one is freed. Scopes have to end on their own thread and in
// reverse order of opening.
CellMeasureMemoScope::~CellMeasureMemoScope() { t_measure_memo = outer_; }

std::optional<CellTextMetrics> measure_cell_text(std::span<const model::Run> runs,
                                                 const model::ParagraphStyle& paragraph,
                                                 const MeasureSettings& settings) {
  if (!t_measure_memo) return measure_cell_text_anew(runs, paragraph, settings);
  std::optional<MeasureKey> key = measure_key(runs, paragraph, settings);
  if (!key) return measure_cell_text_anew(runs, paragraph, settings);
  std::vector<KeptMeasure>& kept = t_measure_memo->kept;
  for (const KeptMeasure& measure : kept) {
    if (measure.key == *key) return measure.metrics;
  }
  const std::optional<CellTextMetrics> metrics = measure_cell_text_anew(runs, paragraph, settings);
  // Drops the oldest entry when full. A hit does not move an entry back, so the order is that of
  // first measuring.
  if (kept.size() == kKeptMeasures) kept.erase(kept.begin());
  kept.push_back(KeptMeasure{std::move(*key), metrics});
  return metrics;
}

// A caption counts as the paragraph it holds; other kinds of block give null.
const model::Paragraph* block_paragraph(const model::Block& block) {
  if (const auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) return paragraph;
  if (const auto* caption = model::caption_of(block)) return &caption->paragraph;
  return nullptr;
}

std::optional<std::span<const model::Run>> previous_paragraph_runs(std::span<const model::Block> blocks,
                                                                   std::size_t index) {
  // The index is clamped and then decremented before use, so the search starts with the block just
  // before `index`, and an index of 0 finds nothing. Paragraphs without runs are passed over.
  for (std::size_t i = std::min(index, blocks.size()); i-- > 0;) {
    const model::Paragraph* paragraph = block_paragraph(blocks[i]);
    if (paragraph && !paragraph->runs.empty()) return std::span<const model::Run>(paragraph->runs);
  }
  return std::nullopt;
}

std::optional<std::span<const model::Run>> next_paragraph_runs(std::span<const model::Block> blocks,
                                                               std::size_t index) {
  for (std::size_t i = index + 1; i < blocks.size(); ++i) {
    const model::Paragraph* paragraph = block_paragraph(blocks[i]);
    if (paragraph && !paragraph->runs.empty()) return std::span<const model::Run>(paragraph->runs);
  }
  return std::nullopt;
}

// Tries the nearest text before, then the text after if allowed, then the default style, and
// finally the text after even when it was not allowed. Found runs are borrowed from `blocks`,
// which must outlive the result; a default style is returned as a run of its own.
NearestRuns nearest_runs_for_metrics(std::span<const model::Block> blocks, std::size_t index,
                                     const std::optional<model::TextStyle>& default_style, bool allow_after) {
  if (auto before = previous_paragraph_runs(blocks, index)) return *before;
  if (allow_after) {
    if (auto after = next_paragraph_runs(blocks, index)) return *after;
  }
  if (default_style) {
    model::Run run;
    run.style = *default_style;
    return std::vector<model::Run>{run};
  }
  if (auto after = next_paragraph_runs(blocks, index)) return *after;
  return std::monostate{};
}

// The paragraph's own mark style, if it has one, takes precedence over all neighbours.
NearestRuns empty_cell_paragraph_runs(std::span<const model::Block> blocks, std::size_t index,
                                      const std::optional<model::TextStyle>& mark_style, bool allow_after) {
  if (!mark_style) return nearest_runs_for_metrics(blocks, index, std::nullopt, allow_after);
  model::Run run;
  run.style = *mark_style;
  return std::vector<model::Run>{run};
}

// The view may point into the vector held by `runs`, so the argument has to outlive it; a
// temporary would leave it dangling.
std::span<const model::Run> nearest_runs_view(const NearestRuns& runs) {
  if (const auto* borrowed = std::get_if<std::span<const model::Run>>(&runs)) return *borrowed;
  if (const auto* owned = std::get_if<std::vector<model::Run>>(&runs)) return *owned;
  return {};
}

std::optional<double> spanned_row_height(std::span<const model::TableRow> rows, std::size_t start,
                                         std::uint64_t span, bool enabled) {
  if (!enabled) return std::nullopt;
  // A span of 0 is read as one row.
  const std::uint64_t count = std::max<std::uint64_t>(span, 1);
  // Count the rows first: the span comes from the file.
  if (start > rows.size() || rows.size() - start < count) return std::nullopt;
  double sum = 0.0;
  for (std::size_t i = start; i < start + count; ++i) {
    // One row of unknown height makes the whole sum unknown; a partial sum would be too small.
    if (!rows[i].exact_height) return std::nullopt;
    sum += *rows[i].exact_height;
  }
  return sum;
}

model::Insets cell_text_insets(const model::TableCell& cell, const model::Insets& table_padding) {
  // Works on a copy. Half of a top or bottom border lies inside the cell, so an inset of 2 pt with
  // a 1 pt border becomes 2.5; left and right stay as they are.
  model::Insets insets = cell.margins.value_or(table_padding);
  if (cell.borders) {
    if (cell.borders->top) insets.top += cell.borders->top->width / 2;
    if (cell.borders->bottom) insets.bottom += cell.borders->bottom->width / 2;
  }
  return insets;
}

double widest_row_side(const model::TableRow& row, bool top, bool with_double) {
  double widest = 0.0;
  for (const model::TableCell& cell : row.cells) {
    // Cells with a span of 0 are left out even if they carry borders. A row without a usable
    // border on this side gives 0.
    if (cell.colspan == 0 || cell.rowspan == 0 || !cell.borders) continue;
    const std::optional<model::LineStyle>& side = top ? cell.borders->top : cell.borders->bottom;
    if (!side || (!with_double && side->dash == model::DashStyle::Double)) continue;
    if (std::isfinite(side->width)) widest = std::max(widest, side->width);
  }
  return widest;
}

std::vector<double> stroke_line_offsets(double width, model::DashStyle dash) {
  if (dash == model::DashStyle::Double) return {-0.5 * width, 1.5 * width};
  return {width / 2 - std::floor(width / 2)};
}

std::vector<SheetLineStrand> sheet_line_strands(const model::LineStyle& side, double m) {
  const bool twin = side.dash == model::DashStyle::Double;
  const double points = twin ? 1.0 : side.width;
  // The width is rounded to whole dots, eight to the point, and never falls below one, so a
  // hairline survives a small scale: 0.5 pt at m = 0.72 is 2.88 and becomes 3.
  const double dots = std::isfinite(points * m) ? std::max(1.0, std::round(points * m * 8)) : 1.0;
  const double width = dots * kSheetDot;
  // A double line ignores its own width: each strand is drawn as 1 pt times the scale, one `m` on
  // either side of the usual place.
  if (twin) return {{kSheetLineInset - m, width}, {kSheetLineInset + m, width}};
  return {{kSheetLineInset, width}};
}

// Looks into plain paragraphs and list items only; other blocks, captions included, report false.
bool block_contains_cjk(const model::Block& block) {
  if (const auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) return runs_have_cjk(paragraph->runs);
  if (const auto* list = std::get_if<model::List>(&block.kind)) {
    for (const auto& item : list->items) {
      for (const auto& paragraph : item.paragraphs) {
        if (runs_have_cjk(paragraph.runs)) return true;
      }
    }
  }
  return false;
}

// Wider than `block_contains_cjk`: a paragraph of Latin text also counts when its family is one of
// the listed CJK fonts.
bool block_uses_cjk_font(const model::Block& block) {
  if (const auto* paragraph = std::get_if<model::Paragraph>(&block.kind)) return runs_use_cjk_family(paragraph->runs);
  if (const auto* list = std::get_if<model::List>(&block.kind)) {
    for (const auto& item : list->items) {
      for (const auto& paragraph : item.paragraphs) {
        if (runs_use_cjk_family(paragraph.runs)) return true;
      }
    }
  }
  return false;
}

}  // namespace kestrevane::typst_gen
