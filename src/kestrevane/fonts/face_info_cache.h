// What font discovery learnt about each font file, kept on disk between processes so
// that a conversion does not parse every system font again. An entry holds only while
// its file keeps the size and modification time it had; a cache file that is damaged,
// cut short or written by another engine build is ignored as a whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/fonts/file_stamp.h"
#include "kestrevane/render/typst_fonts.h"

namespace kestrevane::fonts {

struct CachedFace {
  std::uint32_t index = 0;
  render::FontInfo info;
};

class FaceInfoCache {
 public:
  // Empty when the file is missing or cannot be trusted.
  static FaceInfoCache load(const std::filesystem::path& file);

  // The faces stored for `path`, when they were stored under the same stamp.
  const std::vector<CachedFace>* find(const std::string& path, FileStamp stamp) const;
  void put(std::string path, FileStamp stamp, std::vector<CachedFace> faces);
  // find() in `other`, whose entry this cache then shares instead of a copy of its faces.
  const std::vector<CachedFace>* share(const FaceInfoCache& other, const std::string& path, FileStamp stamp);

  // Same paths under the same stamps (the faces of an entry follow from its stamp).
  bool same_files(const FaceInfoCache& other) const;
  std::size_t size() const { return entries_.size(); }

  // Replaces the file at once, so readers see the old or the new whole; false on failure.
  bool save(const std::filesystem::path& file) const;

 private:
  struct Entry {
    FileStamp stamp;
    // Shared by the caches of one discovery: the faces are the same while the stamp is.
    std::shared_ptr<const std::vector<CachedFace>> faces;
  };
  std::map<std::string, Entry> entries_;
};

// Under $XDG_CACHE_HOME (or ~/.cache); empty when neither names an absolute folder.
std::filesystem::path face_info_cache_file();

}  // namespace kestrevane::fonts
