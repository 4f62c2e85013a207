#include "kestrevane/fonts/face_info_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <string_view>
#include <system_error>

#include "kestrevane/fonts/mapped_file.h"

namespace kestrevane::fonts {
namespace {

namespace fs = std::filesystem;

constexpr std::array<char, 8> kMagic = {'Q', 'V', 'F', 'A', 'C', 'E', 'S', '\0'};
constexpr std::uint32_t kVersion = 2;
// Far above any real machine's fonts; a larger file is not ours.
constexpr std::uint64_t kMaxFileBytes = 512ull << 20;

// FNV-1a over 8-byte words, then the bytes left: a byte at a time took a millisecond of
// every conversion's start.
std::uint64_t checksum(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word = 0;
    for (int k = 0; k < 8; ++k) word |= std::uint64_t{bytes[at + static_cast<std::size_t>(k)]} << (8 * k);
    hash ^= word;
    hash *= 0x100000001b3ull;
  }
  for (; at < bytes.size(); ++at) {
    hash ^= bytes[at];
    hash *= 0x100000001b3ull;
  }
  return hash;
}

class Writer {
 public:
  void u32(std::uint32_t v) { put(v, 4); }
  void u64(std::uint64_t v) { put(v, 8); }
  void bytes(std::span<const std::uint8_t> data) { out_.insert(out_.end(), data.begin(), data.end()); }
  void text(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
  }
  std::vector<std::uint8_t>& out() { return out_; }

 private:
  void put(std::uint64_t v, int n) {
    for (int k = 0; k < n; ++k) out_.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  }
  std::vector<std::uint8_t> out_;
};

// Every read is checked against what is left; a short read poisons the rest.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}
  bool ok() const { return ok_; }
  bool done() const { return ok_ && at_ == data_.size(); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(get(4)); }
  std::uint64_t u64() { return get(8); }
  std::span<const std::uint8_t> bytes(std::size_t n) {
    if (!ok_ || n > data_.size() - at_) {
      ok_ = false;
      return {};
    }
    const auto out = data_.subspan(at_, n);
    at_ += n;
    return out;
  }
  std::string text() {
    const auto raw = bytes(u32());
    return std::string(raw.begin(), raw.end());
  }

 private:
  std::uint64_t get(int n) {
    const auto raw = bytes(static_cast<std::size_t>(n));
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < raw.size(); ++k) v |= std::uint64_t{raw[k]} << (8 * k);
    return v;
  }
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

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
  Reader head(mapped->bytes());
  const auto magic = head.bytes(kMagic.size());
  if (!head.ok() || std::memcmp(magic.data(), kMagic.data(), kMagic.size()) != 0) return {};
  if (head.u32() != kVersion || head.text() != render::font_info_format()) return {};
  const std::uint64_t length = head.u64();
  const std::uint64_t sum = head.u64();
  const auto payload = head.bytes(static_cast<std::size_t>(length));
  if (!head.done() || checksum(payload) != sum) return {};

  Reader in(payload);
  FaceInfoCache cache;
  const std::uint32_t files = in.u32();
  for (std::uint32_t f = 0; f < files && in.ok(); ++f) {
    std::string path = in.text();
    const FileStamp stamp{in.u64(), static_cast<std::int64_t>(in.u64())};
    const std::uint32_t faces = in.u32();
    std::vector<CachedFace> decoded;
    for (std::uint32_t k = 0; k < faces && in.ok(); ++k) {
      const std::uint32_t index = in.u32();
      const auto blob = in.bytes(in.u32());
      if (!in.ok()) break;
      auto info = render::decode_font_info(blob);
      if (!info) return {};
      decoded.push_back(CachedFace{index, std::move(*info)});
    }
    Entry entry{stamp, std::make_shared<const std::vector<CachedFace>>(std::move(decoded))};
    if (!in.ok() || path.empty() || !cache.entries_.try_emplace(std::move(path), std::move(entry)).second) return {};
  }
  if (!in.done()) return {};
  return cache;
}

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
  entries_.insert_or_assign(path, found->second);
  return found->second.faces.get();
}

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
  Writer payload;
  payload.u32(static_cast<std::uint32_t>(entries_.size()));
  for (const auto& [path, entry] : entries_) {
    payload.text(path);
    payload.u64(entry.stamp.size);
    payload.u64(static_cast<std::uint64_t>(entry.stamp.mtime_ns));
    payload.u32(static_cast<std::uint32_t>(entry.faces->size()));
    for (const CachedFace& face : *entry.faces) {
      const std::vector<std::uint8_t> blob = render::encode_font_info(face.info);
      if (blob.empty()) return false;
      payload.u32(face.index);
      payload.u32(static_cast<std::uint32_t>(blob.size()));
      payload.bytes(blob);
    }
  }
  Writer whole;
  whole.bytes(std::span(reinterpret_cast<const std::uint8_t*>(kMagic.data()), kMagic.size()));
  whole.u32(kVersion);
  whole.text(render::font_info_format());
  whole.u64(payload.out().size());
  whole.u64(checksum(payload.out()));
  whole.bytes(payload.out());

  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) return false;
  fs::permissions(file.parent_path(), fs::perms::owner_all, fs::perm_options::replace, error);
  // A name of this process's own, so concurrent writers never share a half-written file.
  fs::path temp = file;
  static std::atomic<std::uint64_t> saves{0};
  std::string suffix(1, '.');
  suffix.append(std::to_string(::getpid())).append(1, '.').append(std::to_string(saves++)).append(".tmp");
  temp += suffix;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(whole.out().data()), static_cast<std::streamsize>(whole.out().size()));
    out.close();
    if (!out) {
      fs::remove(temp, error);
      return false;
    }
  }
  fs::rename(temp, file, error);
  if (error) {
    fs::remove(temp, error);
    return false;
  }
  return true;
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
