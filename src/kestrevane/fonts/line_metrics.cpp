#include "kestrevane/fonts/line_metrics.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/trim.h"
#include "base/unicode.h"
#include "kestrevane/fonts/face_resolution.h"
#include "kestrevane/fonts/family_names.h"
#include "kestrevane/fonts/family_style.h"
#include "kestrevane/fonts/font_cache.h"
#include "kestrevane/fonts/font_collection.h"
#include "kestrevane/fonts/office_metrics.h"
#include "kestrevane/fonts/subst_context.h"
#include "kestrevane/fonts/substitution.h"

namespace kestrevane::fonts {
namespace {

template <class T>
struct MetricsCache {
  std::mutex mutex;
  std::unordered_map<std::string, T> entries;
};

MetricsCache<std::optional<FaceExtents>>& extents_cache() {
  static MetricsCache<std::optional<FaceExtents>> cache;
  return cache;
}

MetricsCache<FontLineMetrics>& line_metrics_cache() {
  static MetricsCache<FontLineMetrics> cache;
  return cache;
}

MetricsCache<std::optional<double>>& line_gap_cache() {
  static MetricsCache<std::optional<double>> cache;
  return cache;
}

template <class T>
std::optional<T> metrics_cache_lookup(MetricsCache<T>& cache, const std::string& key) {
  const std::lock_guard lock(cache.mutex);
  const auto hit = cache.entries.find(key);
  if (hit == cache.entries.end()) return std::nullopt;
  return hit->second;
}

}  // namespace

template <class T>
using ConversionMemo = std::map<std::pair<const FontSubstContext*, std::string>, T>;

struct LineMetricsMemoScope::Kept {
  ConversionMemo<std::optional<FaceExtents>> extents;
  ConversionMemo<FontLineMetrics> lines;
  ConversionMemo<std::optional<double>> gaps;
};

namespace {

thread_local LineMetricsMemoScope::Kept* t_kept_metrics = nullptr;
// A document of ever new family names keeps no more than this many of each.
constexpr std::size_t kMaxKeptMetrics = 10'000;

template <class T, class Compute>
T kept_for_conversion(ConversionMemo<T> LineMetricsMemoScope::Kept::*memo, const FontSubstContext* context,
                      std::string_view family, Compute compute) {
  if (!t_kept_metrics) return compute();
  ConversionMemo<T>& kept = t_kept_metrics->*memo;
  std::pair<const FontSubstContext*, std::string> key{context, family};
  if (const auto found = kept.find(key); found != kept.end()) return found->second;
  T value = compute();
  if (kept.size() >= kMaxKeptMetrics) kept.clear();
  kept.emplace(std::move(key), value);
  return value;
}

// Outside a conversion: the cached value, else computed with no lock held and stored,
// replacing whatever another thread stored meanwhile. Inside one: computed afresh, or
// kept by a memo scope for that conversion.
template <class T, class Compute>
T cached(MetricsCache<T>& cache, ConversionMemo<T> LineMetricsMemoScope::Kept::*memo, std::string_view family,
         Compute compute) {
  if (const FontSubstContext* context = current_font_subst_context()) {
    return kept_for_conversion(memo, context, family, compute);
  }
  const std::string key = qv::base::to_lower(family);
  if (auto hit = metrics_cache_lookup(cache, key)) return std::move(*hit);
  T value = compute();
  const std::lock_guard lock(cache.mutex);
  cache.entries.insert_or_assign(key, value);
  return value;
}

SharedFontCollection current_font_cache_entry() {
  const FontSubstContext* context = current_font_subst_context();
  return font_collection_for_sources(context != nullptr ? context->font_sources : default_font_sources());
}

std::optional<render::Font> collection_slot_font(const FontCollection& collection, std::optional<std::size_t> index) {
  if (!index || *index >= collection.slots.size()) return std::nullopt;
  return load_slot_font(collection.slots[*index]);
}

// `select_face`'s rule over a shared collection: a member of a larger family that
// carries the name itself first, else the book's match for the name.
std::optional<std::size_t> select_collection_face(const FontCollection& collection, std::string_view family,
                                                  const render::FontVariant& variant) {
  const std::string_view trimmed = qv::base::trim_white_space(family);
  if (const auto weight = weight_from_family_name(trimmed); weight && *weight == variant.weight) {
    const std::string wanted = qv::base::to_lower(trimmed);
    std::vector<std::size_t> kept;
    render::FontBook scoped;
    const std::string base = qv::base::to_lower(strip_family_style_suffixes(trimmed));
    for (const std::size_t index : collection.book.select_family(base)) {
      const auto font = collection_slot_font(collection, index);
      if (!font || index >= collection.infos.size()) continue;
      const auto names = font_family_names(*font);
      if (std::none_of(names.begin(), names.end(),
                       [&](const std::string& name) { return qv::base::to_lower(name) == wanted; })) {
        continue;
      }
      kept.push_back(index);
      scoped.push(scoped_font_info(collection.infos[index]));
    }
    if (!kept.empty()) {
      if (const auto selected = scoped.select("scoped", variant); selected && *selected < kept.size()) {
        return kept[*selected];
      }
    }
  }
  return collection.book.select(qv::base::to_lower(trimmed), variant);
}

std::optional<FaceExtents> resolve_extents(std::string_view family) {
  auto face = resolve_family_font(family);
  // A family whose own substitutes are all missing is drawn in a face of its class: measure
  // that one, as the markup's family list leads the engine to it.
  if (!face) {
    for (const std::string& generic : substitute_families(family, current_font_subst_context(), false)) {
      if ((face = resolve_family_font(generic))) break;
    }
  }
  if (!face) face = resolve_family_font("Libertinus Serif");
  if (!face) return std::nullopt;
  return font_win_extents_em(*face);
}

std::optional<std::string> face_family_name(const std::optional<render::Font>& face) {
  if (!face) return std::nullopt;
  return first_font_family_name(*face);
}

std::optional<FontVerticalMetrics> override_for(std::string_view family, const std::optional<render::Font>& face) {
  const auto name = face_family_name(face);
  return known_family_metrics_override(family, name ? std::optional<std::string_view>(*name) : std::nullopt);
}

// Office families whose stand-ins stand taller or shorter than they do: Word's own line
// for them. Where the face was not at hand, the units are read back from the line pitch
// Word prints (ascent and descent in proportion to the face's PDF descriptor).
// The other Thai faces share Angsana New's line, 1.352 em as Word prints it; Angsana New
// stands at its own Windows ascent and descent, most of its line above the baseline.
constexpr std::pair<std::string_view, FontVerticalMetrics> kKnownFamilyMetrics[] = {
    {"angsana new", {3854, -1679, 0, 4096}},
    {"angsanaupc", {2199, -570, 0, 2048}},
    {"aptos", {1923, -577, 0, 2048}},
    {"arial narrow", {1854, -434, 67, 2048}},
    {"browallia new", {2199, -570, 0, 2048}},
    {"browalliaupc", {2199, -570, 0, 2048}},
    {"calibri", {1536, -512, 452, 2048}},
    {"calibri light", {1536, -512, 452, 2048}},
    {"cambria", {1946, -455, 0, 2048}},
    {"consolas", {1884, -514, 0, 2048}},
    {"cordia new", {2199, -570, 0, 2048}},
    {"cordiaupc", {2199, -570, 0, 2048}},
    {"dengxian", {1659, -475, 0, 2048}},
    {"dengxian light", {1659, -475, 0, 2048}},
    {"lucida console", {1616, -432, 0, 2048}},
    {"microsoft jhenghei", {2204, -518, 0, 2048}},
    {"nsimsun", {220, -36, 0, 256}},
    {"segoe ui", {2210, -514, 0, 2048}},
    {"segoe ui symbol", {2210, -514, 0, 2048}},
    {"simhei", {220, -36, 0, 256}},
    {"simsun", {220, -36, 0, 256}},
    {"symbol", {2058, -442, 0, 2048}},
    {"tahoma", {2049, -423, 0, 2048}},
    // The Chinese faces by the names Chinese templates give them. Word's line of these is
    // their em box, which the East Asian line rule widens by 1.3; the hhea line gap, which
    // the stand-ins' taller boxes would add to, takes no part.
    {"新宋体", {220, -36, 0, 256}},
    {"宋体", {220, -36, 0, 256}},
    {"等线", {1659, -475, 0, 2048}},
    {"等线 light", {1659, -475, 0, 2048}},
    {"黑体", {220, -36, 0, 256}},
};

// Faces whose bold stands taller than their regular: Word sizes a bold run's line by it.
constexpr std::pair<std::string_view, FontVerticalMetrics> kKnownBoldMetrics[] = {
    {"angsana new", {3949, -1724, 0, 4096}},
};

double units_of(std::uint16_t units_per_em) { return static_cast<double>(std::max<std::uint16_t>(units_per_em, 1)); }

// Word's single line: a face that does not ask for its typographic metrics stands at its
// Windows ascent and descent when they reach further than its hhea line does (Roboto's
// 1.2 em against 1.17); its hhea line gap is then spent inside that height.
VerticalMetrics word_vertical_metrics(const FaceMetrics& metrics) {
  VerticalMetrics m = metrics.vertical_metrics();
  const auto& os2 = metrics.os2_vertical();
  if (!os2 || (os2->version >= 4 && os2->use_typo_metrics) || os2->win_ascent <= 0 || os2->win_descent < 0) return m;
  const std::int32_t win = std::int32_t{os2->win_ascent} + os2->win_descent;
  if (win <= m.ascender - m.descender + m.line_gap) return m;
  return VerticalMetrics{os2->win_ascent, -std::int32_t{os2->win_descent}, 0};
}

}  // namespace

double east_asian_line_em(double line_height, double units_per_em) {
  const double wide = line_height * 1.3;
  if (!(units_per_em > 0) || !std::isfinite(units_per_em) || !std::isfinite(wide)) return wide;
  return std::floor(wide * units_per_em + 1e-6) / units_per_em;
}

std::optional<render::Font> resolve_family_font(std::string_view family) {
  const FontSubstContext* context = current_font_subst_context();
  const SharedFontCollection collection = current_font_cache_entry();
  const render::FontVariant variant = family_variant(family, false, 700);
  for (const std::string& candidate : candidate_families(family)) {
    if (context != nullptr) {
      if (auto face = select_face(*context, candidate, variant)) return face;
    }
    if (!collection) continue;
    if (auto face = collection_slot_font(*collection, select_collection_face(*collection, candidate, variant))) {
      return face;
    }
  }
  return std::nullopt;
}

std::optional<render::Font> resolve_family_face(std::string_view family) { return resolve_family_font(family); }

FaceExtents font_win_extents_em(const render::Font& font) {
  const auto data = font_face_data(font);
  if (!data) return {};
  const FaceMetrics& metrics = data->metrics();
  double ascent = 0, descent = 0;
  bool windows = false;
  if (const auto os2 = metrics.os2(); os2 && os2->size() >= 76) {
    const auto a = std::max<int>(static_cast<std::int16_t>(read_u16(*os2, 74).value_or(0)), 0);
    const auto w = static_cast<std::int16_t>(read_u16(*os2, 76).value_or(0));
    if (a > 0) {
      ascent = a;
      descent = std::abs(int{w});
      windows = true;
    }
  }
  if (!windows) {
    ascent = std::abs(int{metrics.ascender()});
    descent = std::abs(int{metrics.descender()});
  }
  const double units = units_of(metrics.units_per_em());
  return {ascent / units, descent / units};
}

std::optional<LineExtents> measure_family_list_extents(std::span<const std::string> families) {
  double largest_above = 0, largest_below = 0;
  bool any = false;
  for (const std::string& family : families) {
    const auto extents =
        cached(extents_cache(), &LineMetricsMemoScope::Kept::extents, family, [&] { return resolve_extents(family); });
    if (!extents || !(extents->ascent > 0) || !(extents->ascent + extents->descent > 0)) continue;
    const double sum = extents->ascent + extents->descent;
    // std::fmax keeps the maximum when a share is not a number.
    largest_above = std::fmax(largest_above, extents->ascent / sum);
    largest_below = std::fmax(largest_below, extents->descent / sum);
    any = true;
  }
  const double shares = largest_above + largest_below;
  if (!any || !(shares > 0) || !std::isfinite(shares)) return std::nullopt;
  LineExtents result;
  result.above = std::clamp(1.2 * largest_above / shares, 0.0, 1.2);
  result.below = 1.2 - result.above;
  return result;
}

std::optional<FontVerticalMetrics> known_family_metrics_override(std::string_view requested_family,
                                                                 std::optional<std::string_view> face_family) {
  const std::string_view trimmed = qv::base::trim_white_space(requested_family);
  if (face_family) {
    const std::string base = strip_family_style_suffixes(trimmed);
    if (equal_ignoring_ascii_case(*face_family, trimmed) || equal_ignoring_ascii_case(*face_family, base)) {
      return std::nullopt;
    }
  }
  const std::string key = ascii_lower(trimmed);
  for (const auto& [name, metrics] : kKnownFamilyMetrics) {
    if (key == name) return metrics;
  }
  // Word's line of the Office faces measured as data, where no stand-in of theirs has it.
  for (const FaceStyle style : {FaceStyle::Regular, FaceStyle::Bold}) {
    if (const OfficeFaceMetrics* office = find_office_face_metrics(key, style)) return office->word_line();
  }
  return std::nullopt;
}

namespace {

FontLineMetrics line_metrics_of(const FontVerticalMetrics& known) {
  FontLineMetrics result;
  const double units = units_of(known.units_per_em);
  result.present = true;
  result.top = known.line_gap / units + known.ascender / units;
  result.descent = -(known.descender / units);
  result.line_height = result.top - known.descender / units;
  result.units_per_em = units;
  return result;
}

}  // namespace

std::optional<FontVerticalMetrics> known_bold_metrics_override(std::string_view requested_family,
                                                               std::optional<std::string_view> face_family) {
  if (!known_family_metrics_override(requested_family, face_family)) return std::nullopt;
  const std::string key = ascii_lower(qv::base::trim_white_space(requested_family));
  for (const auto& [name, metrics] : kKnownBoldMetrics) {
    if (key == name) return metrics;
  }
  return std::nullopt;
}

FontLineMetrics compute_family_line_metrics(std::string_view family, const std::optional<render::Font>& face) {
  FontLineMetrics result;
  if (const auto known = override_for(family, face)) return line_metrics_of(*known);
  if (!face) return result;
  const auto data = font_face_data(*face);
  if (!data) return result;
  const VerticalMetrics m = word_vertical_metrics(data->metrics());
  const double units = units_of(data->metrics().units_per_em());
  result.present = true;
  result.top = (m.line_gap + m.ascender) / units;
  result.line_height = (m.line_gap + m.ascender - m.descender) / units;
  result.descent = result.line_height - result.top;
  result.units_per_em = units;
  return result;
}

FontLineMetrics family_line_metrics(std::string_view family) {
  return cached(line_metrics_cache(), &LineMetricsMemoScope::Kept::lines, family,
                [&] { return compute_family_line_metrics(family, resolve_family_face(family)); });
}

FontLineMetrics family_line_metrics(std::string_view family, bool bold) {
  if (!bold) return family_line_metrics(family);
  // Keyed apart from the family's regular line; no family name holds a newline.
  const std::string key = std::string(family) + "\n bold";
  return cached(line_metrics_cache(), &LineMetricsMemoScope::Kept::lines, key, [&] {
    const auto face = resolve_family_face(family);
    const auto name = face_family_name(face);
    if (const auto known = known_bold_metrics_override(family, name ? std::optional<std::string_view>(*name) : std::nullopt)) {
      return line_metrics_of(*known);
    }
    return family_line_metrics(family);
  });
}

std::optional<double> compute_family_line_gap(std::string_view family) {
  const auto face = resolve_family_face(family);
  if (const auto known = override_for(family, face)) return known->line_gap / units_of(known->units_per_em);
  if (!face) return std::nullopt;
  const auto data = font_face_data(*face);
  if (!data) return std::nullopt;
  return word_vertical_metrics(data->metrics()).line_gap / units_of(data->metrics().units_per_em());
}

std::optional<double> family_line_gap(std::string_view family) {
  return cached(line_gap_cache(), &LineMetricsMemoScope::Kept::gaps, family,
                [&] { return compute_family_line_gap(family); });
}

std::optional<FontLineMetrics> measure_runs_font_metrics(std::string_view family, bool exclude_line_gap, bool bold) {
  FontLineMetrics metrics = family_line_metrics(family, bold);
  if (!metrics.present) return std::nullopt;
  if (exclude_line_gap) {
    const double gap = family_line_gap(family).value_or(0.0);
    metrics.top -= gap;
    metrics.line_height -= gap;
  }
  return metrics;
}

std::optional<double> measure_text_width_em(std::string_view family, bool bold, std::string_view text) {
  const auto advances = text_advances_for_family(family, bold, text);
  if (!advances) return std::nullopt;
  double width = 0;
  for (const double advance : *advances) width += advance;
  return width;
}

LineMetricsMemoScope::LineMetricsMemoScope() : kept_(std::make_unique<Kept>()), outer_(t_kept_metrics) {
  t_kept_metrics = kept_.get();
}

LineMetricsMemoScope::~LineMetricsMemoScope() { t_kept_metrics = outer_; }

std::optional<std::optional<FaceExtents>> cached_family_extents(std::string_view family) {
  return metrics_cache_lookup(extents_cache(), qv::base::to_lower(family));
}

std::optional<FontLineMetrics> cached_family_line_metrics(std::string_view family) {
  return metrics_cache_lookup(line_metrics_cache(), qv::base::to_lower(family));
}

std::optional<std::optional<double>> cached_family_line_gap(std::string_view family) {
  return metrics_cache_lookup(line_gap_cache(), qv::base::to_lower(family));
}

}  // namespace kestrevane::fonts
