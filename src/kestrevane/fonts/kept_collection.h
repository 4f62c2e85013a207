// The system fonts' collection as discovery last made it (the faces, the families they
// are filed under once told apart, the family index), kept on disk between processes: a
// conversion whose font files all keep their names, order and stamps takes it whole
// instead of decoding each file's faces, telling families apart and indexing them again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/fonts/file_stamp.h"
#include "kestrevane/fonts/font_collection.h"

namespace kestrevane::fonts {

// A font file as the folder scan reached it.
struct ScannedFontFile {
  std::filesystem::path path;
  FileStamp stamp;
};

// The collection kept in a file, read and decoded, with the scan it was kept for: it is
// read while the folders are scanned again, and taken once the two scans agree.
class KeptCollection {
 public:
  // None when the file is missing, was written by another build of the program, or cannot
  // be trusted.
  static std::optional<KeptCollection> read(const std::filesystem::path& file);

  // The collection, when it was kept for exactly these folders and files, in order.
  // Indexed.
  std::optional<FontCollection> take_for(const std::vector<std::filesystem::path>& folders,
                                         const std::vector<ScannedFontFile>& files) &&;

 private:
  struct Face {
    std::uint32_t owner;  // its file's place in the scan
    std::uint32_t index;  // in that file
  };
  std::vector<std::string> folders_;
  std::vector<ScannedFontFile> files_;
  std::vector<Face> faces_;
  FontCollection collection_;  // without slots until taken
};

// Keeps an indexed collection made of `files` (every slot's path among them); false when
// it cannot be written.
bool save_kept_collection(const std::filesystem::path& file, const std::vector<std::filesystem::path>& folders,
                          const std::vector<ScannedFontFile>& files, const FontCollection& collection);

// Beside the face cache; empty when there is none.
std::filesystem::path kept_collection_file();

}  // namespace kestrevane::fonts
