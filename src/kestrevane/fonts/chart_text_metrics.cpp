/*
 * Measures text widths and vertical font metrics for charts, in em. Widths come from fixed tables
 * where family, weight and characters allow it, else from the measuring function for real faces.
 * Vertical metrics come from constants or a resolved face, and two process-wide caches keep them,
 * but only while no font substitution context is current on the calling path.
 */
#include "kestrevane/fonts/chart_text_metrics.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "kestrevane/fonts/chart_width_tables.h"
#include "kestrevane/fonts/face_resolution.h"
#include "kestrevane/fonts/font_collection.h"
#include "kestrevane/fonts/line_metrics.h"
#include "kestrevane/fonts/subst_context.h"

namespace kestrevane::fonts {
namespace {

// Only the entries known for Avenir Next LT Pro (space, digits, "A", "W", "a", "i", "m",
// "."); 0 marks a character the table does not know.
constexpr WidthTable avenir_next_widths() {
  // Slots are indexed by character code minus 32, and those not set below stay 0.
  WidthTable t{};
  t[' ' - 32] = 512;
  for (char c = '0'; c <= '9'; ++c) t[c - 32] = 1188;
  t['A' - 32] = 1434;
  t['W' - 32] = 1991;
  t['a' - 32] = 1094;
  t['i' - 32] = 512;
  t['m' - 32] = 1808;
  t['.' - 32] = 532;
  return t;
}
constexpr WidthTable kAvenirNextRegularWidths = avenir_next_widths();

// Spaces, punctuation and non-ASCII bytes are dropped, so "Segoe UI" and "segoe-ui" both give
// "segoeui".
std::string normalized_family(std::string_view family) {
  std::string out;
  for (const char c : family) {
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += c;
    }
  }
  return out;
}

// Null sends the caller to real measurement, as for bold Calibri, which has no table here.
const WidthTable* width_table(std::string_view family, bool bold) {
  const std::string name = normalized_family(family);
  if (name == "calibri" && !bold) return &kCalibriRegularWidths;
  if (name == "segoeui") return bold ? &kSegoeUiBoldWidths : &kSegoeUiRegularWidths;
  if (name == "avenirnextltpro" && !bold) return &kAvenirNextRegularWidths;
  return nullptr;
}

// All or nothing: one character without a width gives up the whole text, so table and measured
// widths are not mixed. With the Avenir table "A1" is (1434 + 1188) / 2048, about 1.28 em; empty
// text is 0.
std::optional<double> table_width(const WidthTable& table, std::string_view text) {
  std::uint32_t sum = 0;
  for (const char c : text) {
    // Plain char may be signed; the cast makes UTF-8 bytes above 0x7F fail the range test instead
    // of indexing below the table.
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code > 0x7E) return std::nullopt;
    const std::uint16_t width = table[code - 0x20];
    if (width == 0) return std::nullopt;
    sum += width;
  }
  return sum / 2048.0;
}

template <class T>
struct ChartCache {
  std::mutex mutex;
  std::unordered_map<std::string, T> entries;
};

// Outside a conversion: the stored entry, else computed with no lock held and stored.
template <class T>
std::optional<T> cache_lookup(ChartCache<T>& cache, std::string_view family) {
  // The entry is copied out under the lock, since another thread may overwrite it.
  const std::lock_guard lock(cache.mutex);
  const auto hit = cache.entries.find(std::string(family));
  if (hit == cache.entries.end()) return std::nullopt;
  return hit->second;
}

template <class T, class Compute>
T cached(ChartCache<T>& cache, std::string_view family, Compute compute) {
  // A result found under a context is neither read from nor written to the shared cache, so it
  // cannot leak into calls made without one.
  if (current_font_subst_context() != nullptr) return compute();
  // Only the outer optional is tested: a stored empty value is a hit, and a family without a face
  // is not resolved again.
  if (auto hit = cache_lookup(cache, family)) return std::move(*hit);
  T value = compute();
  const std::lock_guard lock(cache.mutex);
  // Two threads that miss together both compute, and the later one replaces the entry.
  cache.entries.insert_or_assign(std::string(family), value);
  return value;
}

ChartCache<std::optional<FaceVerticalMetricsEm>>& metrics_cache() {
  static ChartCache<std::optional<FaceVerticalMetricsEm>> cache;
  return cache;
}

ChartCache<std::optional<double>>& ascent_cache() {
  static ChartCache<std::optional<double>> cache;
  return cache;
}

std::optional<FaceVerticalMetricsEm> resolve_face_metrics(std::string_view family) {
  const auto face = resolve_family_font(family);
  if (!face) return std::nullopt;
  return face_vertical_metrics_em(*face);
}

}  // namespace

std::optional<double> estimate_text_width_em(std::string_view family, bool bold, std::string_view text) {
  if (!family.empty()) {
    if (const WidthTable* table = width_table(family, bold)) {
      if (const auto width = table_width(*table, text)) return width;
    }
  }
  return measure_text_width_em(family, bold, text);
}

FaceVerticalMetricsEm face_vertical_metrics_em(const render::Font& font) {
  const FaceExtents extents = font_win_extents_em(font);
  FaceVerticalMetricsEm result{extents.ascent, extents.descent, 0};
  if (const auto data = font_face_data(font)) {
    const VerticalMetrics m = data->metrics().vertical_metrics();
    const double units = std::max<double>(data->metrics().units_per_em(), 1);
    // The descender is negative below the baseline, so subtracting it adds its depth: 1500, -500
    // and no gap over 2000 units give 1. Without face data the height stays 0, and
    // `chart_font_metrics` raises it to ascent plus descent.
    result.line_height = (m.ascender - m.descender + m.line_gap) / units;
  }
  return result;
}

std::optional<ChartFontMetrics> chart_font_metrics(std::string_view family) {
  const std::string name = normalized_family(family);
  std::optional<FaceVerticalMetricsEm> face;
  if (name == "arial") {
    face = FaceVerticalMetricsEm{1854 / 2048.0, 434 / 2048.0, 2355 / 2048.0};
  } else if (name == "calibri") {
    face = FaceVerticalMetricsEm{1950 / 2048.0, 550 / 2048.0, 2500 / 2048.0};
  } else {
    // The key is the family as given, not the normalized name, so two spellings are two entries.
    face = cached(metrics_cache(), family, [&] { return resolve_face_metrics(family); });
  }
  if (!face) return std::nullopt;
  // std::fmax takes ascent + descent when the face's own line height is not a number.
  return ChartFontMetrics{face->ascent, face->descent, std::fmax(face->line_height, face->ascent + face->descent)};
}

std::optional<double> font_ascent_ratio(std::string_view family) {
  const auto face = resolve_family_face(family);
  const auto face_family = face ? first_font_family_name(*face) : std::nullopt;
  const auto known = known_family_metrics_override(
      family, face_family ? std::optional<std::string_view>(*face_family) : std::nullopt);
  // A known override wins over the face's own ascender and applies even when no face was found.
  if (known) return known->ascender / std::max<double>(known->units_per_em, 1);
  if (!face) return std::nullopt;
  const auto data = font_face_data(*face);
  if (!data) return std::nullopt;
  return data->metrics().vertical_metrics().ascender / std::max<double>(data->metrics().units_per_em(), 1);
}

std::optional<double> cached_font_ascent_ratio(std::string_view family) {
  return cached(ascent_cache(), family, [&] { return font_ascent_ratio(family); });
}

std::optional<std::vector<double>> measure_label_widths(std::string_view family, bool bold,
                                                        std::span<const std::string> texts) {
  std::vector<double> widths;
  widths.reserve(texts.size());
  for (const std::string& text : texts) {
    const auto width = estimate_text_width_em(family, bold, text);
    // One label that cannot be measured fails the whole list, so a returned list matches `texts`
    // index by index.
    if (!width) return std::nullopt;
    widths.push_back(*width);
  }
  return widths;
}

// Looks without computing: outer empty means not cached yet, inner empty means no face was found.
// Arial and Calibri never appear, as their constants bypass the cache.
std::optional<std::optional<FaceVerticalMetricsEm>> cached_chart_face_metrics(std::string_view family) {
  return cache_lookup(metrics_cache(), family);
}

std::optional<std::optional<double>> cached_ascent_ratio_entry(std::string_view family) {
  return cache_lookup(ascent_cache(), family);
}

}  // namespace kestrevane::fonts
