/*
 * Keeps parsed font faces in a map by path and stores the map as one checksummed binary file.
 * load() compares the header and checksum before it decodes an entry, and any mismatch yields an
 * empty cache. save() writes the fields in the order load() reads them, so the two must change
 * together. The face lists are immutable and held by shared pointer, which lets share() hand an
 * entry from one cache to another without copying.
 */
#include "kestrevane/fonts/face_info_cache.h"

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "kestrevane/fonts/kept_bytes.h"
#include "kestrevane/fonts/mapped_file.h"

namespace kestrevane::fonts {
namespace {

namespace fs = std::filesystem;

constexpr std::array<char, 8> kMagic = {'Q', 'V', 'F', 'A', 'C', 'E', 'S', '\0'};
// Has to change with the layout that save() writes: load() accepts this number alone, so a file in
// another layout is dropped, not misread.
constexpr std::uint32_t kVersion = 4;
// Far above any real machine's fonts; a larger file is not ours.
constexpr std::uint64_t kMaxFileBytes = 512ull << 20;

// The test for a leading slash turns away relative paths and also an empty value, whose first
// character is the terminator.
fs::path absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return fs::path(value);
}

}  // namespace

std::optional<FileStamp> file_stamp(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return stamp_of(info);
}

FaceInfoCache FaceInfoCache::load(const fs::path& file) {
  // Mapped rather than read: a copy of its 700 KB was a tenth of a short conversion's page
  // faults. The file is only ever replaced whole, never written in place.
  const auto mapped = MappedFile::open(file);
  if (!mapped || mapped->bytes().size() > kMaxFileBytes) return {};
  KeptReader head(mapped->bytes());
  const auto magic = head.bytes(kMagic.size());
  // ok() is tested first so that memcmp sees a magic that was read in full.
  if (!head.ok() || std::memcmp(magic.data(), kMagic.data(), kMagic.size()) != 0) return {};
  if (head.u32() != kVersion || head.text() != render::font_info_format()) return {};
  const std::uint64_t length = head.u64();
  const std::uint64_t sum = head.u64();
  const auto payload = head.bytes(static_cast<std::size_t>(length));
  if (!head.done() || kept_checksum(payload) != sum) return {};

  KeptReader in(payload);
  FaceInfoCache cache;
  const std::uint32_t files = in.u32();
  for (std::uint32_t f = 0; f < files && in.ok(); ++f) {
    std::string path = in.text();
    // Braces evaluate from left to right, so the size is read before the time, as save() wrote
    // them.
    const FileStamp stamp{in.u64(), static_cast<std::int64_t>(in.u64())};
    const std::uint32_t faces = in.u32();
    std::vector<CachedFace> decoded;
    for (std::uint32_t k = 0; k < faces && in.ok(); ++k) {
      const std::uint32_t index = in.u32();
      const auto blob = in.bytes(in.u32());
      // A blob cut short must not reach the decoder; the check after the loop then rejects the
      // file.
      if (!in.ok()) break;
      auto info = render::decode_font_info(blob);
      if (!info) return {};
      decoded.push_back(CachedFace{index, std::move(*info)});
    }
    Entry entry{stamp, std::make_shared<const std::vector<CachedFace>>(std::move(decoded))};
    // An empty or repeated path rejects the whole cache, as does a face that cannot be decoded.
    if (!in.ok() || path.empty() || !cache.entries_.try_emplace(std::move(path), std::move(entry)).second) return {};
  }
  if (!in.done()) return {};
  return cache;
}

// The pointer belongs to the entry: a later put() or share() for the same path frees the list
// unless another cache still holds it.
const std::vector<CachedFace>* FaceInfoCache::find(const std::string& path, FileStamp stamp) const {
  const auto found = entries_.find(path);
  if (found == entries_.end() || found->second.stamp != stamp) return nullptr;
  return found->second.faces.get();
}

void FaceInfoCache::put(std::string path, FileStamp stamp, std::vector<CachedFace> faces) {
  entries_.insert_or_assign(std::move(path),
                            Entry{stamp, std::make_shared<const std::vector<CachedFace>>(std::move(faces))});
}

const std::vector<CachedFace>* FaceInfoCache::share(const FaceInfoCache& other, const std::string& path,
                                                    FileStamp stamp) {
  const auto found = other.entries_.find(path);
  if (found == other.entries_.end() || found->second.stamp != stamp) return nullptr;
  // Copies the stamp and the shared pointer, so the returned faces outlive `other`.
  entries_.insert_or_assign(path, found->second);
  return found->second.faces.get();
}

// Both maps are sorted by path, so one parallel walk compares them; equal sizes keep `mine` from
// running past the end.
bool FaceInfoCache::same_files(const FaceInfoCache& other) const {
  if (entries_.size() != other.entries_.size()) return false;
  auto mine = entries_.begin();
  for (const auto& [path, entry] : other.entries_) {
    if (mine->first != path || mine->second.stamp != entry.stamp) return false;
    ++mine;
  }
  return true;
}

bool FaceInfoCache::save(const fs::path& file) const {
  // The payload is built first because the header carries its length and checksum.
  KeptWriter payload;
  payload.u32(static_cast<std::uint32_t>(entries_.size()));
  for (const auto& [path, entry] : entries_) {
    payload.text(path);
    payload.u64(entry.stamp.size);
    payload.u64(static_cast<std::uint64_t>(entry.stamp.mtime_ns));
    payload.u32(static_cast<std::uint32_t>(entry.faces->size()));
    for (const CachedFace& face : *entry.faces) {
      const std::vector<std::uint8_t> blob = render::encode_font_info(face.info);
      // Leaves before anything is written, so the file on disk stays as it was.
      if (blob.empty()) return false;
      payload.u32(face.index);
      payload.u32(static_cast<std::uint32_t>(blob.size()));
      payload.bytes(blob);
    }
  }
  KeptWriter whole;
  whole.bytes(std::span(reinterpret_cast<const std::uint8_t*>(kMagic.data()), kMagic.size()));
  whole.u32(kVersion);
  whole.text(render::font_info_format());
  whole.u64(payload.out().size());
  whole.u64(kept_checksum(payload.out()));
  whole.bytes(payload.out());
  return replace_file_whole(file, whole.out());
}

fs::path face_info_cache_file() {
  fs::path base = absolute_env("XDG_CACHE_HOME");
  if (base.empty()) {
    const fs::path home = absolute_env("HOME");
    if (home.empty()) return {};
    base = home / ".cache";
  }
  return base / "app.quintavellora.desktop" / "font-faces.bin";
}

}  // namespace kestrevane::fonts
