#include "kestrevane/fonts/metric_twins.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

struct Base {
  render::Font font;
  std::optional<TwinBaseFile> file;  // none for the conversion's own fonts
};

std::optional<Base> find_base(SV family, FaceStyle style, const FontSubstContext& context,
                              const std::vector<render::Font>& own) {
  for (const render::Font& font : own) {
    const render::FontInfo info = font.info();
    if (equal_ignoring_ascii_case(info.family(), family) && matches(info, style)) return Base{font, std::nullopt};
  }
  const FontCollection* collection = context.collection.get();
  if (collection == nullptr) return std::nullopt;
  for (const std::size_t index : collection->book.select_family(qv::base::to_lower(family))) {
    if (index >= collection->infos.size() || !matches(collection->infos[index], style)) continue;
    const FontSlot& slot = collection->slots[index];
    auto font = load_slot_font(slot);
    if (!font) continue;
    std::optional<TwinBaseFile> file;
    if (const auto identity = loaded_slot_identity(slot)) file = TwinBaseFile{slot.path(), *identity};
    return Base{std::move(*font), std::move(file)};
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
// by the identity of their file, or by their hash where they have none) and the twin's
// checksum; any mismatch makes the twin again. The magic changes with the rewrite.
constexpr std::string_view kTwinFileMagic = "qv-metric-twin-2\n";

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

void put_request(std::string& key, const TwinFontRequest& request, std::uint32_t face_index, std::uint64_t file_size) {
  key += request.family;
  key.push_back('\0');
  for (const std::uint64_t field :
       {std::uint64_t{request.units_per_em}, static_cast<std::uint64_t>(static_cast<std::int64_t>(request.line.ascender)),
        static_cast<std::uint64_t>(static_cast<std::int64_t>(request.line.descender)),
        static_cast<std::uint64_t>(static_cast<std::int64_t>(request.line.line_gap)),
        std::uint64_t{request.line.units_per_em}, std::uint64_t{request.win_ascent}, std::uint64_t{request.win_descent},
        std::uint64_t{request.use_typo_metrics}, std::uint64_t{face_index}, file_size}) {
    put_u64(key, field);
  }
}

// A face of the conversion's own has no file: its bytes and what was matched in them say
// which twin it gives.
std::string bytes_twin_key(const TwinFontRequest& request, const std::map<std::uint16_t, std::uint16_t>& by_glyph,
                           const render::Font& base) {
  std::string key(kTwinFileMagic);
  key.push_back('h');
  put_request(key, request, base.face_index(), base.data().size());
  put_u64(key, std::bit_cast<std::uint64_t>(request.other_ratio));
  put_u64(key, bytes_hash(base.data()));
  put_u64(key, by_glyph.size());
  for (const auto& [glyph, units] : by_glyph) put_u64(key, std::uint64_t{glyph} << 16 | units);
  return key;
}

// A face of a file is known by the file's identity and the table its advances are matched
// against: a kept twin is found without reading the base's glyphs, and a file written
// again is a new key.
std::string file_twin_key(const TwinFontRequest& request, const OfficeFaceMetrics& table, bool own_table,
                          std::uint32_t face_index, const TwinBaseFile& file) {
  std::string key(kTwinFileMagic);
  key.push_back('f');
  put_request(key, request, face_index, file.identity.stamp.size);
  const std::string path = file.path.string();
  put_u64(key, path.size());
  key += path;
  const FileIdentity& id = file.identity;
  for (const std::uint64_t field : {id.device, id.inode, id.stamp.size, static_cast<std::uint64_t>(id.stamp.mtime_ns),
                                    static_cast<std::uint64_t>(id.ctime_ns)}) {
    put_u64(key, field);
  }
  put_u64(key, static_cast<std::uint64_t>(table.style));
  put_u64(key, own_table ? 1 : 0);
  put_u64(key, table.advances.size());
  for (const auto& [code_point, units] : table.advances) put_u64(key, std::uint64_t{code_point} << 16 | units);
  return key;
}

// What a twin takes of its table whatever its base.
TwinFontRequest request_of(std::string_view family_key, const OfficeFaceMetrics& table) {
  TwinFontRequest request;
  request.family = table.family;
  request.units_per_em = table.units_per_em;
  // Where Word's line for the family is known as the line a stand-in takes, the twin
  // takes the same, so that its text sits where the stand-in's did.
  request.line = known_family_metrics_override(family_key, std::nullopt).value_or(table.word_line());
  request.use_typo_metrics = table.use_typo_metrics;
  request.win_ascent = table.win_ascent;
  request.win_descent = table.win_descent;
  return request;
}

void register_twin(const render::Font& twin, const std::string& family) {
  TwinFamilies& registry = twin_families();
  const std::lock_guard lock(registry.mutex);
  registry.families.insert_or_assign(twin.data().data(), family);
}

// Office advance over the base's, averaged over the characters both have; with the style's
// own table, each shared glyph's Office advance. False when they share none.
bool match_advances(const OfficeFaceMetrics& table, bool own_table, const render::Font& base, double& ratio,
                    std::map<std::uint16_t, std::uint16_t>& by_glyph) {
  const auto metrics = FaceMetrics::open(base.data(), base.face_index());
  if (!metrics || metrics->units_per_em() == 0) return false;
  const double base_units = metrics->units_per_em();
  double sum = 0;
  std::size_t shared = 0;
  for (const auto& [code_point, units] : table.advances) {
    const auto glyph = metrics->glyph_index(code_point);
    if (!glyph) continue;
    const auto own = metrics->advance(*glyph);
    if (!own || *own == 0) continue;
    sum += (units / static_cast<double>(table.units_per_em)) / (*own / base_units);
    ++shared;
    if (own_table) by_glyph.emplace(*glyph, units);
  }
  if (shared == 0) return false;
  ratio = sum / static_cast<double>(shared);
  return true;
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

std::optional<render::Font> build_metric_twin(std::string_view family_key, FaceStyle style, const render::Font& base,
                                              const TwinBaseFile* file) {
  const OfficeFaceMetrics* table = nearest_table(family_key, style);
  if (table == nullptr) return std::nullopt;
  const bool own_table = table->style == style;
  TwinFontRequest request = request_of(family_key, *table);
  std::map<std::uint16_t, std::uint16_t> by_glyph;
  std::string key;
  if (file == nullptr) {
    if (!match_advances(*table, own_table, base, request.other_ratio, by_glyph)) return std::nullopt;
    key = bytes_twin_key(request, by_glyph, base);
  } else {
    key = file_twin_key(request, *table, own_table, base.face_index(), *file);
  }
  const std::filesystem::path kept = twin_file(key);
  std::vector<render::Font> faces;
  if (!kept.empty()) faces = read_kept_twin(kept, key);
  if (faces.size() != 1) {
    if (file != nullptr && !match_advances(*table, own_table, base, request.other_ratio, by_glyph)) return std::nullopt;
    request.advance = [&by_glyph](std::uint16_t glyph) -> std::optional<std::uint16_t> {
      const auto found = by_glyph.find(glyph);
      if (found == by_glyph.end()) return std::nullopt;
      return found->second;
    };
    auto bytes = build_twin_font(base.data(), base.face_index(), request);
    if (!bytes) return std::nullopt;
    faces = render::adopt_font_faces(std::move(*bytes));
    if (faces.size() != 1) return std::nullopt;
    if (!kept.empty()) keep_twin(kept, key, faces.front().data());
  }
  register_twin(faces.front(), table->family);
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

bool own_base(SV family, FaceStyle style, const std::vector<render::Font>& own) {
  return std::any_of(own.begin(), own.end(), [&](const render::Font& font) {
    const render::FontInfo info = font.info();
    return equal_ignoring_ascii_case(info.family(), family) && matches(info, style);
  });
}

// The file of the system face find_base would take, known by a stat: whether a twin is
// kept for it is known without loading the face.
struct StatedBase {
  const FontSlot* slot;
  TwinBaseFile file;
};

std::optional<StatedBase> stat_base(SV family, FaceStyle style, const FontSubstContext& context) {
  const FontCollection* collection = context.collection.get();
  if (collection == nullptr) return std::nullopt;
  for (const std::size_t index : collection->book.select_family(qv::base::to_lower(family))) {
    if (index >= collection->infos.size() || !matches(collection->infos[index], style)) continue;
    const FontSlot& slot = collection->slots[index];
    struct stat info {};
    if (::stat(slot.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    return StatedBase{&slot, TwinBaseFile{slot.path(), identity_of(info)}};
  }
  return std::nullopt;
}

// The twin kept on disk for that file, read without the base face's glyphs.
std::optional<render::Font> kept_twin_of(const std::string& key, FaceStyle style, const StatedBase& base) {
  const OfficeFaceMetrics* table = nearest_table(key, style);
  if (table == nullptr) return std::nullopt;
  const std::string twin_key =
      file_twin_key(request_of(key, *table), *table, table->style == style, base.slot->index(), base.file);
  const std::filesystem::path kept = twin_file(twin_key);
  if (kept.empty()) return std::nullopt;
  std::vector<render::Font> faces = read_kept_twin(kept, twin_key);
  if (faces.size() != 1) return std::nullopt;
  register_twin(faces.front(), table->family);
  return faces.front();
}

// Twins stay for the life of the process: their font data is what names their family.
std::optional<std::optional<render::Font>> made_twin(const std::string& cache_key) {
  TwinCache& cache = twin_cache();
  const std::lock_guard lock(cache.mutex);
  if (const auto hit = cache.faces.find(cache_key); hit != cache.faces.end()) return hit->second;
  return std::nullopt;
}

void keep_made_twin(const std::string& cache_key, const std::optional<render::Font>& twin) {
  TwinCache& cache = twin_cache();
  const std::lock_guard lock(cache.mutex);
  cache.faces.emplace(cache_key, twin);
}

std::string made_twin_key(const std::string& key, FaceStyle style, SV base_family, std::uint64_t base_size) {
  return key + "|" + std::to_string(static_cast<int>(style)) + "|" + std::string(base_family) + "|" +
         std::to_string(base_size);
}

// The twin from this base family when it is made already or kept on disk for the base's
// file: a stat and a read. None when the conversion has the base itself, or not so.
std::optional<render::Font> ready_twin_from(const std::string& key, FaceStyle style, SV base_family,
                                            FaceStyle base_style, const FontSubstContext& context,
                                            const std::vector<render::Font>& own) {
  if (own_base(base_family, base_style, own)) return std::nullopt;
  const auto stated = stat_base(base_family, base_style, context);
  if (!stated) return std::nullopt;
  const std::string cache_key = made_twin_key(key, style, base_family, stated->file.identity.stamp.size);
  if (const auto made = made_twin(cache_key); made && *made) return *made;
  auto kept = kept_twin_of(key, style, *stated);
  if (kept) keep_made_twin(cache_key, kept);
  return kept;
}

// The twin of `key` in `style` from the first of its base families the conversion has,
// made once per process.
std::optional<render::Font> twin_of(const std::string& key, FaceStyle style, const FontSubstContext& context,
                                    const std::vector<render::Font>& own) {
  const TwinRow* row = twin_row(key);
  if (row == nullptr) return std::nullopt;
  for (const SV base_family : row->bases) {
    if (base_family.empty()) continue;
    const FaceStyle base_style = row->heavier ? bolder(style) : style;
    if (auto ready = ready_twin_from(key, style, base_family, base_style, context, own)) return ready;
    const auto base = find_base(base_family, base_style, context, own);
    if (!base) continue;
    const std::string cache_key = made_twin_key(key, style, base_family, base->font.data().size());
    std::optional<std::optional<render::Font>> twin = made_twin(cache_key);
    if (!twin) {
      twin = build_metric_twin(key, style, base->font, base->file ? &*base->file : nullptr);
      keep_made_twin(cache_key, *twin);
    }
    if (*twin) return *twin;
  }
  return std::nullopt;
}

// What twin_of gives when that twin is made already or kept on disk. None where twin_of
// would make it, or would look further.
std::optional<render::Font> ready_twin_of(const std::string& key, FaceStyle style, const FontSubstContext& context,
                                          const std::vector<render::Font>& own) {
  const TwinRow* row = twin_row(key);
  if (row == nullptr) return std::nullopt;
  for (const SV base_family : row->bases) {
    if (base_family.empty()) continue;
    return ready_twin_from(key, style, base_family, row->heavier ? bolder(style) : style, context, own);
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
  std::vector<std::optional<render::Font>> made(faces.size());
  std::vector<std::exception_ptr> failed(faces.size());
  // Twins kept from earlier conversions are read here: a thread each would cost more.
  std::vector<std::size_t> to_make;
  for (std::size_t k = 0; k < faces.size(); ++k) {
    try {
      made[k] = ready_twin_of(*faces[k].key, faces[k].style, context, own);
    } catch (...) {
      failed[k] = std::current_exception();
    }
    if (!made[k] && !failed[k]) to_make.push_back(k);
  }
  // Each twin made is milliseconds of glyph table rewriting and a document's families want
  // four to eight of them before anything else can start: they are made side by side.
  const auto make = [&](std::size_t k) {
    try {
      made[k] = twin_of(*faces[k].key, faces[k].style, context, own);
    } catch (...) {
      failed[k] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (std::size_t i = 1; i < to_make.size(); ++i) {
      try {
        helpers.emplace_back(make, to_make[i]);
      } catch (const std::system_error&) {
        make(to_make[i]);
      }
    }
    if (!to_make.empty()) make(to_make.front());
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
