/*
 * Turns a workbook's colour reference into RGB, from the indexed palette, a theme slot or the
 * colour's own hex text. A theme colour with a tint goes through integer hue, lightness and
 * saturation on a 0 to 240 scale, has its lightness moved, and is converted back. The rounding in
 * each integer step affects the final channels, so the order of multiplications and divisions
 * matters.
 */
#include "kestrevane/parser/xlsx/workbook/xlsx_color.h"

#include <algorithm>
#include <cmath>

#include "base/numeric_cast.h"
#include "kestrevane/parser/hex_color.h"

namespace kestrevane::parser::xlsx::workbook {
namespace {

constexpr std::array<std::string_view, 64> kIndexedPalette = {
    "FF000000", "FFFFFFFF", "FFFF0000", "FF00FF00", "FF0000FF", "FFFFFF00", "FFFF00FF", "FF00FFFF",
    "FF000000", "FFFFFFFF", "FFFF0000", "FF00FF00", "FF0000FF", "FFFFFF00", "FFFF00FF", "FF00FFFF",
    "FF800000", "FF008000", "FF000080", "FF808000", "FF800080", "FF008080", "FFC0C0C0", "FF808080",
    "FF9999FF", "FF993366", "FFFFFFCC", "FFCCFFFF", "FF660066", "FFFF8080", "FF0066CC", "FFCCCCFF",
    "FF000080", "FFFF00FF", "FFFFFF00", "FF00FFFF", "FF800080", "FF800000", "FF008080", "FF0000FF",
    "FF00CCFF", "FFCCFFFF", "FFCCFFCC", "FFFFFF99", "FF99CCFF", "FFFF99CC", "FFCC99FF", "FFFFCC99",
    "FF3366FF", "FF33CCCC", "FF99CC00", "FFFFCC00", "FFFF9900", "FFFF6600", "FF666699", "FF969696",
    "FF003366", "FF339966", "FF003300", "FF333300", "FF993300", "FF993366", "FF333399", "FF333333",
};

// Reduces a hue into 0 ... 239.
std::int64_t wrap_hue(std::int64_t h) {
  // The remainder keeps the sign of `h`, so -30 stays -30 here and becomes 210 below.
  const std::int64_t r = h % 240;
  return r < 0 ? r + 240 : r;
}

// One channel over the hue circle: rising from m1 to m2 below 40, m2 up to 120, falling back to m1
// at 160. The added 20 rounds the division by 40.
std::int64_t hue_to_value(std::int64_t m1, std::int64_t m2, std::int64_t h) {
  h = wrap_hue(h);
  if (h < 40) return m1 + ((m2 - m1) * h + 20) / 40;
  if (h < 120) return m2;
  if (h < 160) return m1 + ((m2 - m1) * (160 - h) + 20) / 40;
  return m1;
}

std::uint8_t to_channel(std::int64_t v) {
  // Scales 0 to 240 onto 0 to 255 with rounding: 120 gives 30720 / 240 = 128.
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>((v * 255 + 120) / 240, 0, 255));
}

// A tint within 1/32767 of a two-decimal value becomes that value: 0.399976 is taken as 0.4.
double snap_tint(double tint) {
  const double rounded = std::round(tint * 100.0) / 100.0;
  return std::fabs(tint - rounded) <= 1.0 / 32767.0 ? rounded : tint;
}

}  // namespace

std::optional<std::string_view> indexed_palette_entry(std::uint32_t index) {
  if (index >= kIndexedPalette.size()) return std::nullopt;
  return kIndexedPalette[index];
}

std::optional<model::Rgb> spreadsheet_color_rgb(const SpreadsheetColor& color) {
  if (color.indexed && *color.indexed < 64) return parse_hex_argb(kIndexedPalette[*color.indexed]);
  if (!color.rgb.empty()) return parse_hex_argb(color.rgb);
  return std::nullopt;
}

std::optional<model::Rgb> resolve_xlsx_color(const SpreadsheetColor& color,
                                             const WorkbookColorScheme* scheme) {
  // An index wins over theme and text, and its tint is ignored; from 64 up the colour's own text
  // is used.
  if (color.indexed) {
    if (*color.indexed < 64) return parse_hex_argb(kIndexedPalette[*color.indexed]);
    return parse_hex_argb(color.rgb);
  }
  if (scheme && color.theme && *color.theme < 12) {
    const std::string& text = (*scheme)[*color.theme];
    if (color.tint) return apply_theme_tint(text, *color.tint);
    return parse_hex_argb(text);
  }
  return parse_hex_argb(color.rgb);
}

std::optional<model::Rgb> apply_theme_tint(std::string_view scheme_text, double tint) {
  if (scheme_text.size() < 6) return std::nullopt;
  const auto base = parse_hex_rgb(scheme_text.substr(0, 6));
  if (!base) return std::nullopt;
  return apply_theme_tint(*base, tint);
}

model::Rgb apply_theme_tint(model::Rgb base, double tint) {
  const std::int64_t r = base.r;
  const std::int64_t g = base.g;
  const std::int64_t b = base.b;
  const std::int64_t max = std::max({r, g, b});
  const std::int64_t min = std::min({r, g, b});
  const std::int64_t sum = max + min;
  const std::int64_t d = max - min;
  const std::int64_t l = (sum * 240 + 255) / 510;
  std::int64_t h = 0;
  std::int64_t s = 0;
  if (d != 0) {
    // Unequal channels keep `sum` strictly between 0 and 510, so neither divisor can be zero.
    s = l <= 120 ? (d * 240 + sum / 2) / sum : (d * 240 + (510 - sum) / 2) / (510 - sum);
    const auto delta = [&](std::int64_t c) { return ((max - c) * 40 + d / 2) / d; };
    if (r == max) {
      // With red the largest this can be negative, hence the wrap below.
      h = delta(b) - delta(g);
    } else if (g == max) {
      h = 80 + delta(r) - delta(b);
    } else {
      h = 160 + delta(g) - delta(r);
    }
    h = wrap_hue(h);
  }
  const double t = snap_tint(tint);
  // A negative tint scales lightness towards 0, a positive one moves it towards 240. White (240)
  // at -0.5 gives 120, and with no saturation every channel becomes 128.
  const double lightness = t < 0 ? static_cast<double>(l) * (1.0 + t)
                                 : static_cast<double>(l) * (1.0 - t) + 240.0 * t;
  const std::int64_t lum = std::clamp<std::int64_t>(qv::base::saturating_cast<std::int64_t>(lightness), 0, 240);
  const std::int64_t m2 = lum <= 120 ? (lum * (240 + s) + 120) / 240 : lum + s - (lum * s + 120) / 240;
  const std::int64_t m1 = 2 * lum - m2;
  return model::Rgb{to_channel(hue_to_value(m1, m2, h + 80)), to_channel(hue_to_value(m1, m2, h)),
                    to_channel(hue_to_value(m1, m2, h - 80))};
}

}  // namespace kestrevane::parser::xlsx::workbook
