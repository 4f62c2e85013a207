// The system fonts' collection as discovery last made it (the faces, the families they
// are filed under once told apart, the family index), kept on disk between processes: a
// conversion whose font files all keep their names, order and stamps takes it whole
// instead of decoding each file's faces, telling families apart and indexing them again.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "kestrevane/fonts/file_stamp.h"
#include "kestrevane/fonts/font_collection.h"

namespace kestrevane::fonts {

// A font file as the folder scan reached it.
struct ScannedFontFile {
  std::filesystem::path path;
  FileStamp stamp;
};

// The collection kept in `file` for exactly these folders and files, in order, by this
// build of the program; none when it is missing, for other folders or files, or cannot be
// trusted. Indexed.
std::optional<FontCollection> load_kept_collection(const std::filesystem::path& file,
                                                   const std::vector<std::filesystem::path>& folders,
                                                   const std::vector<ScannedFontFile>& files);

// Keeps an indexed collection made of `files` (every slot's path among them); false when
// it cannot be written.
bool save_kept_collection(const std::filesystem::path& file, const std::vector<std::filesystem::path>& folders,
                          const std::vector<ScannedFontFile>& files, const FontCollection& collection);

// Beside the face cache; empty when there is none.
std::filesystem::path kept_collection_file();

}  // namespace kestrevane::fonts
