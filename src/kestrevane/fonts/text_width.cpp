/*
 * Estimates how wide text will be without laying it out. estimate_text_width first asks for the
 * text's real advances in the family and sums them; failing that, it multiplies a factor for each
 * character by the family's digit width. average_char_advance_em takes that width from a fixed
 * table or measures it on a face. Widths measured without a substitution context are kept in a
 * process-wide cache behind a mutex, while those measured under a context are not stored, because
 * they depend on it.
 */
#include "kestrevane/fonts/text_width.h"

#include <array>
#include <map>
#include <mutex>
#include <numeric>
#include <string>
#include <utility>

#include "base/unicode.h"
#include "base/utf8.h"
#include "kestrevane/fonts/face_resolution.h"
#include "kestrevane/fonts/family_style.h"
#include "kestrevane/fonts/font_cache.h"
#include "kestrevane/fonts/subst_context.h"

namespace kestrevane::fonts {
namespace {

struct FixedWidth {
  std::string_view family;
  double regular;
  double bold;
};

// The names are in lower case because the lookup compares them with the lowered family name; an
// entry with capitals would not match.
constexpr std::array<FixedWidth, 14> kFixedWidths = {{
    {"arial", 0.556152, 0.556152},
    {"helvetica", 0.556152, 0.556152},
    {"liberation sans", 0.556152, 0.556152},
    {"calibri", 0.506836, 0.506836},
    {"carlito", 0.506836, 0.506836},
    {"tahoma", 0.5458984375, 0.63671875},
    {"selawik", 0.5390625, 0.5751953125},
    {"segoe ui", 0.5390625, 0.5751953125},
    {"verdana", 0.635742, 0.7109375},
    {"cambria", 0.5537109375, 0.59228515625},
    {"courier new", 0.600098, 0.600098},
    {"malgun gothic", 0.550781, 0.57958984375},
    {"\xEB\xA7\x91\xEC\x9D\x80 \xEA\xB3\xA0\xEB\x94\x95", 0.550781, 0.57958984375},  // 맑은 고딕
    {"times new roman", 0.5, 0.5},
}};

// Relative to the digit width, U+0020 to U+007E.
constexpr std::array<double, 95> kAsciiFactors = {
    0.5178, 0.5924, 0.7216, 1.1507, 1.0,    1.6227, 1.2306, 0.3969, 0.6531, 0.6531, 0.9206, 1.1632,
    0.5297, 0.6456, 0.5311, 0.6691, 1.0,    1.0,    1.0,    1.0,    1.0,    1.0,    1.0,    1.0,
    1.0,    1.0,    0.5973, 0.5973, 1.1632, 1.1632, 1.1632, 0.9099, 1.7069, 1.1286, 1.1076, 1.1373,
    1.2417, 1.0463, 0.966,  1.2714, 1.2367, 0.5855, 0.7515, 1.0978, 0.9041, 1.4805, 1.2429, 1.3098,
    1.0442, 1.3151, 1.1501, 1.0504, 1.0247, 1.2292, 1.1218, 1.6649, 1.0911, 1.046,  1.031,  0.63,
    0.6691, 0.63,   1.1116, 0.9957, 0.7932, 0.9628, 1.0073, 0.8495, 1.0073, 0.9707, 0.5595, 0.9803,
    1.0134, 0.4256, 0.4823, 0.9098, 0.4256, 1.5356, 1.0134, 0.9974, 1.0073, 1.0073, 0.6545, 0.8269,
    0.5982, 1.0134, 0.9083, 1.3389, 0.8979, 0.9088, 0.8297, 0.7749, 0.6975, 0.7749, 1.1632,
};

// The widest digit in em; none for a face without digits.
std::optional<double> digit_width(const render::Font& font) {
  const auto data = fonts::font_face_data(font);
  if (!data) return std::nullopt;
  const fonts::FaceMetrics& metrics = data->metrics();
  // Keeps the division below from dividing by zero when a face states no units per em.
  const double units = metrics.units_per_em() < 1 ? 1.0 : metrics.units_per_em();
  // Stays empty until a digit has both a glyph and an advance. A widest advance of 1139 in 2048
  // units gives 0.556152.
  std::optional<double> widest;
  for (char32_t c = U'0'; c <= U'9'; ++c) {
    const auto glyph = metrics.glyph_index(c);
    const auto advance = glyph ? metrics.advance(*glyph) : std::nullopt;
    if (advance) widest = std::max(widest.value_or(0.0), *advance / units);
  }
  return widest;
}

std::optional<render::Font> collection_face(const fonts::SharedFontCollection& collection, std::string_view family,
                                            const render::FontVariant& variant) {
  if (!collection) return std::nullopt;
  const auto index = collection->book.select(fonts::ascii_lower(family), variant);
  // The index is checked against the slots as well, so a book that lists more faces than there are
  // slots gives no face.
  if (!index || *index >= collection->slots.size()) return std::nullopt;
  return fonts::load_slot_font(collection->slots[*index]);
}

// Failed searches are stored too, so a family that yields no width is not measured again at each
// call.
struct CachedWidth {
  std::optional<double> width;  // none: no face found
};

struct FaceAdvanceCache {
  std::mutex mutex;
  // Keyed by the lowered family name and by whether the variant's weight is 700.
  std::map<std::pair<std::string, bool>, CachedWidth> entries;
};

FaceAdvanceCache& face_advance_cache() {
  static FaceAdvanceCache cache;
  return cache;
}

// Tries the candidate families in order, and for each one the context before the collection. The
// first face found decides: if it has no digits the result is none, and later candidates are not
// tried.
std::optional<double> measure_first(std::string_view family, const render::FontVariant& variant,
                                    const fonts::FontSubstContext* context, const fonts::SharedFontCollection& collection) {
  for (const std::string& candidate : fonts::candidate_families(family)) {
    std::optional<render::Font> face;
    if (context != nullptr) face = fonts::select_face(*context, candidate, variant);
    if (!face) face = collection_face(collection, candidate, variant);
    if (face) return digit_width(*face);
  }
  return std::nullopt;
}

}  // namespace

double average_char_advance_em(std::string_view family, bool bold) {
  const std::string lower = fonts::ascii_lower(family);
  for (const FixedWidth& fixed : kFixedWidths) {
    if (fixed.family == lower) return bold ? fixed.bold : fixed.regular;
  }
  const render::FontVariant variant = fonts::family_variant(family, bold, 700);
  const fonts::FontSubstContext* context = fonts::current_font_subst_context();
  if (context != nullptr) {
    const auto width = measure_first(family, variant, context, fonts::font_collection_for_sources(context->font_sources));
    return width.value_or(kDefaultDigitWidthEm);
  }
  FaceAdvanceCache& cache = face_advance_cache();
  const std::pair<std::string, bool> key{qv::base::to_lower(family), variant.weight == 700};
  {
    const std::lock_guard lock(cache.mutex);
    if (const auto hit = cache.entries.find(key); hit != cache.entries.end()) {
      return hit->second.width.value_or(kDefaultDigitWidthEm);
    }
  }
  // Measured without the lock; a concurrent first use stores the same value.
  const auto width =
      measure_first(family, variant, nullptr, fonts::font_collection_for_sources(fonts::default_font_sources()));
  {
    const std::lock_guard lock(cache.mutex);
    cache.entries[key] = CachedWidth{width};
  }
  return width.value_or(kDefaultDigitWidthEm);
}

// `size` is the em size, and the result is in its unit. Without a family the advances are asked of
// Calibri, and the fallback width equals Calibri's entry in the table. By the factors, "A1" in
// Calibri at 11 is (1.1286 + 1.0) * 0.506836 * 11, about 11.87.
double estimate_text_width(std::string_view text, std::optional<std::string_view> family, double size) {
  if (const auto advances = fonts::text_advances_for_family(family.value_or("Calibri"), false, text)) {
    return std::accumulate(advances->begin(), advances->end(), 0.0) * size;
  }
  const double base = family ? average_char_advance_em(*family, false) : kDefaultDigitWidthEm;
  double width = 0;
  // Control characters, U+007F among them, add nothing. From U+0080 on, each character counts
  // slightly more than a full em whatever the family, which suits full-width scripts and
  // overstates accented Latin letters.
  for (const char32_t c : qv::base::utf8_code_points(text)) {
    if (c >= 0x20 && c <= 0x7E) {
      width += kAsciiFactors[c - 0x20] * base * size;
    } else if (c >= 0x80) {
      width += 1.05 * size;
    }
  }
  return width;
}

}  // namespace kestrevane::fonts
