#include "kestrevane/fonts/discovery.h"

#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "base/kept_threads.h"
#include "kestrevane/fonts/disambiguation.h"
#include "kestrevane/fonts/face_info_cache.h"
#include "kestrevane/fonts/folder_scan.h"
#include "kestrevane/fonts/kept_collection.h"
#include "kestrevane/fonts/mapped_file.h"
#include "kestrevane/fonts/system_font_folders.h"

namespace kestrevane::fonts {
namespace {

namespace fs = std::filesystem;

struct Found {
  std::vector<render::FontInfo> infos;
  std::vector<FontSlot> slots;
};

// None when the file cannot be read; a file without usable faces gives an empty list.
std::optional<std::vector<CachedFace>> parse_file(const fs::path& path) {
  const auto file = MappedFile::open(path);
  if (!file) return std::nullopt;
  const auto bytes = file->bytes();
  const std::uint32_t faces = render::font_face_count(bytes);
  std::vector<CachedFace> out;
  for (std::uint32_t index = 0; index < faces; ++index) {
    if (auto info = render::parse_font_info(bytes, index)) out.push_back(CachedFace{index, std::move(*info)});
  }
  return out;
}

void admit(const fs::path& path, const std::vector<CachedFace>& faces, Found& found) {
  for (const CachedFace& face : faces) {
    found.infos.push_back(face.info);
    found.slots.emplace_back(path, face.index);
  }
}

void scan_into(const std::vector<fs::path>& folders, Found& found) {
  ScanVisited visited;
  for (const fs::path& folder : folders) {
    scan_font_folder(folder, visited, [&found](const fs::path& path, FileStamp) {
      if (const auto faces = parse_file(path)) admit(path, *faces, found);
    });
  }
}

// What this process last read from or wrote to the cache file, so that later discoveries
// neither read it again nor rewrite it unchanged.
struct KnownFaces {
  std::mutex mutex;
  fs::path file;
  std::shared_ptr<const FaceInfoCache> faces;
};

KnownFaces& known_faces() {
  static KnownFaces known;
  return known;
}

std::shared_ptr<const FaceInfoCache> known_for(const fs::path& file) {
  KnownFaces& known = known_faces();
  {
    const std::lock_guard lock(known.mutex);
    if (known.faces && known.file == file) return known.faces;
  }
  auto loaded = std::make_shared<const FaceInfoCache>(file.empty() ? FaceInfoCache() : FaceInfoCache::load(file));
  const std::lock_guard lock(known.mutex);
  known.file = file;
  known.faces = loaded;
  return loaded;
}

std::vector<ScannedFontFile> scan_files(const std::vector<fs::path>& folders) {
  std::vector<ScannedFontFile> files;
  ScanVisited visited;
  for (const fs::path& folder : folders) {
    scan_font_folder(folder, visited,
                     [&files](const fs::path& path, const FileStamp stamp) { files.push_back({path, stamp}); });
  }
  return files;
}

// The system folders change rarely and hold hundreds of faces: each file's faces are
// taken from the cache while the file keeps its size and time, and parsed otherwise.
void scan_system_into(const std::vector<ScannedFontFile>& files, Found& found) {
  const fs::path file = face_info_cache_file();
  const std::shared_ptr<const FaceInfoCache> known = known_for(file);
  FaceInfoCache seen;
  for (const auto& [path, stamp] : files) {
    if (const auto* cached = seen.share(*known, path.string(), stamp)) {
      admit(path, *cached, found);
      continue;
    }
    auto faces = parse_file(path);
    if (!faces) continue;
    admit(path, *faces, found);
    // Changed under us while parsing: parsed again next time.
    if (file_stamp(path) == stamp) seen.put(path.string(), stamp, std::move(*faces));
  }
  if (file.empty() || seen.same_files(*known)) return;
  auto fresh = std::make_shared<const FaceInfoCache>(std::move(seen));
  if (!fresh->save(file)) return;
  KnownFaces& state = known_faces();
  const std::lock_guard lock(state.mutex);
  if (state.file == file) state.faces = std::move(fresh);
}

FontCollection collection_of(Found found) {
  disambiguate_families(found.infos, [&found](std::size_t i) {
    return file_first_family_name(found.slots[i].path(), found.slots[i].index());
  });
  FontCollection collection{build_font_book(found.infos), std::move(found.infos),
                            std::move(found.slots), {}};
  return collection;
}

// The kept collection, read and decoded on a kept thread while the folders are scanned:
// each takes a few milliseconds, and the fonts are the first thing a conversion waits for
// once its document is read. A thread that ended with the read would first hand its heap
// back, and the read is waited for until it has.
class KeptReading {
 public:
  explicit KeptReading(fs::path file) : file_(std::move(file)) {
    if (!file_.empty()) job_ = qv::base::KeptThreadJob([this] { read_ = read_kept(file_); });
  }
  KeptReading(const KeptReading&) = delete;
  KeptReading& operator=(const KeptReading&) = delete;

  std::optional<KeptCollection> take() {
    job_.wait();
    return std::move(read_);
  }

 private:
  static std::optional<KeptCollection> read_kept(const fs::path& file) {
    try {
      return KeptCollection::read(file);
    } catch (const std::exception&) {
      return std::nullopt;  // discovered again, and kept anew
    }
  }

  const fs::path file_;
  std::optional<KeptCollection> read_;
  qv::base::KeptThreadJob job_;  // last: waited for before what it writes goes
};

}  // namespace

FontCollection discover_fonts(const std::vector<FontSource>& sources, bool include_system) {
  Found found;
  for (const FontSource& source : sources) scan_into({source.path}, found);
  if (include_system) scan_system_into(scan_files(system_font_folders()), found);
  return collection_of(std::move(found));
}

SystemDiscovery discover_system_collection() {
  const fs::path kept = kept_collection_file();
  KeptReading reading(kept);
  std::vector<fs::path> folders = system_font_folders();
  std::vector<ScannedFontFile> files = scan_files(folders);
  if (auto read = reading.take()) {
    if (auto known = std::move(*read).take_for(folders, files)) {
      return SystemDiscovery{std::make_shared<const FontCollection>(std::move(*known)), {}};
    }
  }
  Found found;
  scan_system_into(files, found);
  SystemDiscovery discovered{indexed_collection(collection_of(std::move(found))), {}};
  if (!kept.empty()) {
    discovered.keep = [kept, folders = std::move(folders), files = std::move(files),
                       collection = discovered.collection] {
      (void)save_kept_collection(kept, folders, files, *collection);
    };
  }
  return discovered;
}

}  // namespace kestrevane::fonts
