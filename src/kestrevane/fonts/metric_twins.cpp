#include "kestrevane/fonts/metric_twins.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "base/unicode.h"
#include "kestrevane/fonts/face_info_cache.h"
#include "kestrevane/fonts/family_names.h"
#include "kestrevane/fonts/family_style.h"
#include "kestrevane/fonts/mapped_file.h"
#include "kestrevane/fonts/opentype.h"
#include "kestrevane/fonts/twin_font.h"

namespace kestrevane::fonts {
namespace {

using SV = std::string_view;

struct TwinRow {
  SV key;
  std::array<SV, 2> bases;
  bool heavier = false;  // drawn from the base's bold faces
};

// By look: the humanist, grotesque and geometric sans faces, Cambria's own design
// cousin, the monospaced face. Arial Narrow has none: Nimbus Sans Narrow has its widths already.
constexpr std::array<TwinRow, 14> kTwins = {{
    {"aptos", {"Noto Sans", ""}},
    {"aptos display", {"Noto Sans Display", "Noto Sans"}},
    {"arial black", {"Liberation Sans", ""}, true},
    {"calibri light", {"Carlito", ""}},
    {"cambria", {"Caladea", ""}},
    {"consolas", {"DejaVu Sans Mono", "Liberation Mono"}},
    {"corbel", {"Noto Sans", ""}},
    {"franklin gothic book", {"Liberation Sans", ""}},
    {"franklin gothic demi", {"Liberation Sans", ""}, true},
    {"lucida console", {"DejaVu Sans Mono", "Liberation Mono"}},
    {"segoe ui", {"Selawik", "Noto Sans"}},
    {"trebuchet ms", {"Noto Sans", ""}},
    {"tw cen mt", {"Noto Sans", ""}},
    {"verdana", {"DejaVu Sans", ""}},
}};

constexpr std::array<FaceStyle, 4> kStyles = {FaceStyle::Regular, FaceStyle::Bold, FaceStyle::Italic,
                                              FaceStyle::BoldItalic};

const TwinRow* twin_row(SV key) {
  for (const TwinRow& row : kTwins) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

// The table that speaks for a style: its own, else the nearest in weight, then slant.
const OfficeFaceMetrics* nearest_table(SV key, FaceStyle style) {
  std::array<FaceStyle, 4> order{};
  switch (style) {
    case FaceStyle::Regular: order = {FaceStyle::Regular, FaceStyle::Italic, FaceStyle::Bold, FaceStyle::BoldItalic}; break;
    case FaceStyle::Bold: order = {FaceStyle::Bold, FaceStyle::BoldItalic, FaceStyle::Regular, FaceStyle::Italic}; break;
    case FaceStyle::Italic: order = {FaceStyle::Italic, FaceStyle::Regular, FaceStyle::BoldItalic, FaceStyle::Bold}; break;
    case FaceStyle::BoldItalic: order = {FaceStyle::BoldItalic, FaceStyle::Bold, FaceStyle::Italic, FaceStyle::Regular}; break;
  }
  for (const FaceStyle candidate : order) {
    if (const OfficeFaceMetrics* table = find_office_face_metrics(key, candidate)) return table;
  }
  return nullptr;
}

bool is_bold(FaceStyle style) { return style == FaceStyle::Bold || style == FaceStyle::BoldItalic; }

FaceStyle bolder(FaceStyle style) {
  return style == FaceStyle::Regular ? FaceStyle::Bold : style == FaceStyle::Italic ? FaceStyle::BoldItalic : style;
}
bool is_italic(FaceStyle style) { return style == FaceStyle::Italic || style == FaceStyle::BoldItalic; }

bool matches(const render::FontInfo& info, FaceStyle style) {
  const render::FontVariant v = info.variant();
  const bool bold = v.weight >= 600 && v.weight < 800;
  const bool regular = v.weight >= 350 && v.weight < 500;
  return v.stretch == 1000 && (is_bold(style) ? bold : regular) &&
         (is_italic(style) == (v.style != render::FontStyle::Normal));
}

std::optional<render::Font> find_base(SV family, FaceStyle style, const FontSubstContext& context,
                                      const std::vector<render::Font>& own) {
  for (const render::Font& font : own) {
    const render::FontInfo info = font.info();
    if (equal_ignoring_ascii_case(info.family(), family) && matches(info, style)) return font;
  }
  const FontCollection* collection = context.collection.get();
  if (collection == nullptr) return std::nullopt;
  for (const std::size_t index : collection->book.select_family(qv::base::to_lower(family))) {
    if (index >= collection->infos.size() || !matches(collection->infos[index], style)) continue;
    if (auto font = load_slot_font(collection->slots[index])) return font;
  }
  return std::nullopt;
}

// The twins made so far, by their font data, with the family the engine is to file them
// under: its own name rules would shorten "Calibri Light" to "Calibri".
struct TwinFamilies {
  std::mutex mutex;
  std::map<const std::uint8_t*, std::string> families;
};

TwinFamilies& twin_families() {
  static TwinFamilies registry;
  return registry;
}

struct TwinCache {
  std::mutex mutex;
  std::map<std::string, std::optional<render::Font>> faces;
};

TwinCache& twin_cache() {
  static TwinCache cache;
  return cache;
}

// Twins kept on disk between processes: rewriting a base face's glyph tables costs a
// conversion child tens of milliseconds a style, before anything else can start. A file
// holds the whole key it was made for (every input of the rewrite, the base face's bytes
// by their hash) and the twin's checksum; any mismatch makes the twin again. The magic
// changes with the rewrite.
constexpr std::string_view kTwinFileMagic = "qv-metric-twin-1\n";

void put_u64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint64_t get_u64(std::string_view in) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(in[static_cast<std::size_t>(i)]);
  return value;
}

std::uint64_t bytes_hash(std::span<const std::uint8_t> bytes) {
  return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string twin_key(const TwinFontRequest& request, const std::map<std::uint16_t, std::uint16_t>& by_glyph,
                     const render::Font& base) {
  std::string key(kTwinFileMagic);
  key += request.family;
  key.push_back('\0');
  for (const std::uint64_t field :
       {std::uint64_t{request.units_per_em}, std::bit_cast<std::uint64_t>(request.other_ratio),
        static_cast<std::uint64_t>(static_cast<std::int64_t>(request.line.ascender)),
        static_cast<std::uint64_t>(static_cast<std::int64_t>(request.line.descender)),
        static_cast<std::uint64_t>(static_cast<std::int64_t>(request.line.line_gap)),
        std::uint64_t{request.line.units_per_em}, std::uint64_t{request.win_ascent}, std::uint64_t{request.win_descent},
        std::uint64_t{request.use_typo_metrics}, std::uint64_t{base.face_index()}, std::uint64_t{base.data().size()},
        bytes_hash(base.data()), std::uint64_t{by_glyph.size()}}) {
    put_u64(key, field);
  }
  for (const auto& [glyph, units] : by_glyph) put_u64(key, std::uint64_t{glyph} << 16 | units);
  return key;
}

std::filesystem::path twin_file(const std::string& key) {
  const std::filesystem::path faces = face_info_cache_file();
  if (faces.empty()) return {};
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.ttf-twin",
                static_cast<unsigned long long>(std::hash<std::string>{}(key)));
  return faces.parent_path() / "metric-twins" / name;
}

// The kept twin's font bytes, checked against `key` and their hash, read in place.
std::vector<render::Font> read_kept_twin(const std::filesystem::path& file, const std::string& key) {
  auto mapped = MappedFile::open(file);
  if (!mapped) return {};
  auto kept = std::make_shared<const MappedFile>(std::move(*mapped));
  const auto bytes = kept->bytes();
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (view.size() < 8 + key.size() + 16 || get_u64(view) != key.size() || view.substr(8, key.size()) != key) {
    return {};
  }
  const std::string_view rest = view.substr(8 + key.size());
  const std::uint64_t size = get_u64(rest);
  if (rest.size() != 16 + size) return {};
  const std::string_view font = rest.substr(8, size);
  if (get_u64(rest.substr(8 + size)) != std::hash<std::string_view>{}(font)) return {};
  return render::lend_font_faces(bytes.subspan(8 + key.size() + 8, size), std::move(kept));
}

void keep_twin(const std::filesystem::path& file, const std::string& key, std::span<const std::uint8_t> font) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return;
  std::string whole;
  put_u64(whole, key.size());
  whole += key;
  put_u64(whole, font.size());
  whole.append(reinterpret_cast<const char*>(font.data()), font.size());
  put_u64(whole, bytes_hash(font));
  // A name of this writer's own, so that a reader never sees a file half written.
  static std::atomic<std::uint64_t> writes{0};
  std::filesystem::path temp = file;
  std::string suffix(1, '.');
  suffix.append(std::to_string(::getpid())).append(1, '.').append(std::to_string(writes++)).append(".tmp");
  temp += suffix;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(whole.data(), static_cast<std::streamsize>(whole.size()));
    out.close();
    if (!out) {
      std::filesystem::remove(temp, error);
      return;
    }
  }
  std::filesystem::rename(temp, file, error);
  if (error) std::filesystem::remove(temp, error);
}

}  // namespace

std::optional<render::Font> build_metric_twin(std::string_view family_key, FaceStyle style, const render::Font& base) {
  const OfficeFaceMetrics* table = nearest_table(family_key, style);
  if (table == nullptr) return std::nullopt;
  const auto metrics = FaceMetrics::open(base.data(), base.face_index());
  if (!metrics || metrics->units_per_em() == 0) return std::nullopt;
  const double base_units = metrics->units_per_em();
  const bool own_table = table->style == style;

  // Office advance over the base's, averaged over the characters both have.
  double sum = 0;
  std::size_t shared = 0;
  std::map<std::uint16_t, std::uint16_t> by_glyph;
  for (const auto& [code_point, units] : table->advances) {
    const auto glyph = metrics->glyph_index(code_point);
    if (!glyph) continue;
    const auto own = metrics->advance(*glyph);
    if (!own || *own == 0) continue;
    sum += (units / static_cast<double>(table->units_per_em)) / (*own / base_units);
    ++shared;
    if (own_table) by_glyph.emplace(*glyph, units);
  }
  if (shared == 0) return std::nullopt;

  TwinFontRequest request;
  request.family = table->family;
  request.units_per_em = table->units_per_em;
  request.other_ratio = sum / static_cast<double>(shared);
  request.advance = [&by_glyph](std::uint16_t glyph) -> std::optional<std::uint16_t> {
    const auto found = by_glyph.find(glyph);
    if (found == by_glyph.end()) return std::nullopt;
    return found->second;
  };
  // Where Word's line for the family is known as the line a stand-in takes, the twin
  // takes the same, so that its text sits where the stand-in's did.
  request.line = known_family_metrics_override(family_key, std::nullopt).value_or(table->word_line());
  request.use_typo_metrics = table->use_typo_metrics;
  request.win_ascent = table->win_ascent;
  request.win_descent = table->win_descent;
  const std::string key = twin_key(request, by_glyph, base);
  const std::filesystem::path file = twin_file(key);
  std::vector<render::Font> faces;
  if (!file.empty()) faces = read_kept_twin(file, key);
  if (faces.size() != 1) {
    auto bytes = build_twin_font(base.data(), base.face_index(), request);
    if (!bytes) return std::nullopt;
    faces = render::adopt_font_faces(std::move(*bytes));
    if (faces.size() != 1) return std::nullopt;
    if (!file.empty()) keep_twin(file, key, faces.front().data());
  }
  {
    TwinFamilies& registry = twin_families();
    const std::lock_guard lock(registry.mutex);
    registry.families.insert_or_assign(faces.front().data().data(), table->family);
  }
  return faces.front();
}

std::optional<std::string> metric_twin_family(const render::Font& font) {
  TwinFamilies& registry = twin_families();
  const std::lock_guard lock(registry.mutex);
  const auto found = registry.families.find(font.data().data());
  if (found == registry.families.end()) return std::nullopt;
  return found->second;
}

render::FontInfo engine_font_info(const render::Font& font) {
  render::FontInfo info = font.info();
  if (const auto family = metric_twin_family(font)) return info.with_family(*family);
  return info;
}

namespace {

// The twin of `key` in `style` from the first of its base families the conversion has,
// made once per process.
std::optional<render::Font> twin_of(const std::string& key, FaceStyle style, const FontSubstContext& context,
                                    const std::vector<render::Font>& own) {
  const TwinRow* row = twin_row(key);
  if (row == nullptr) return std::nullopt;
  for (const SV base_family : row->bases) {
    if (base_family.empty()) continue;
    const auto base = find_base(base_family, row->heavier ? bolder(style) : style, context, own);
    if (!base) continue;
    const std::string cache_key = key + "|" + std::to_string(static_cast<int>(style)) + "|" +
                                  std::string(base_family) + "|" + std::to_string(base->data().size());
    TwinCache& cache = twin_cache();
    std::optional<std::optional<render::Font>> twin;
    {
      const std::lock_guard lock(cache.mutex);
      if (const auto hit = cache.faces.find(cache_key); hit != cache.faces.end()) twin = hit->second;
    }
    if (!twin) {
      twin = build_metric_twin(key, style, *base);
      const std::lock_guard lock(cache.mutex);
      cache.faces.emplace(cache_key, *twin);
    }
    if (*twin) return *twin;
  }
  return std::nullopt;
}

}  // namespace

std::vector<render::Font> metric_twin_faces(const std::set<FamilyUse>& uses, const FontSubstContext& context,
                                            const std::vector<render::Font>& own) {
  std::set<std::string> wanted;
  for (const FamilyUse& use : uses) {
    std::string key = family_lookup_key(use.family);
    // Cambria Math's text is drawn in Cambria's letters.
    if (key == "cambria math") key = "cambria";
    if (twin_row(key) != nullptr && !context.available_families.contains(family_key(use.family))) wanted.insert(key);
  }
  struct Wanted {
    const std::string* key;
    FaceStyle style;
  };
  std::vector<Wanted> faces;
  for (const std::string& key : wanted) {
    for (const FaceStyle style : kStyles) {
      // A heavy face's own styles are already drawn from the base's bold faces.
      if (twin_row(key)->heavier && is_bold(style)) continue;
      faces.push_back({&key, style});
    }
  }
  // Each twin is milliseconds of glyph table rewriting and a document's families want
  // four to eight of them before anything else can start: they are made side by side.
  std::vector<std::optional<render::Font>> made(faces.size());
  std::vector<std::exception_ptr> failed(faces.size());
  const auto make = [&](std::size_t k) {
    try {
      made[k] = twin_of(*faces[k].key, faces[k].style, context, own);
    } catch (...) {
      failed[k] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (std::size_t k = 1; k < faces.size(); ++k) {
      try {
        helpers.emplace_back(make, k);
      } catch (const std::system_error&) {
        make(k);
      }
    }
    if (!faces.empty()) make(0);
  }
  for (const std::exception_ptr& failure : failed) {
    if (failure) std::rethrow_exception(failure);
  }
  std::vector<render::Font> twins;
  for (std::optional<render::Font>& twin : made) {
    if (twin) twins.push_back(std::move(*twin));
  }
  return twins;
}

}  // namespace kestrevane::fonts
