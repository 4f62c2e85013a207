#include "kestrevane/parser/pptx/pptx_pictures.h"

#include "kestrevane/engine_picture.h"
#include "kestrevane/parser/package_parts.h"

namespace kestrevane::parser::pptx {

LoadedPicture load_engine_picture(const qv::zip::Archive& archive, const std::string& path) {
  LoadedPicture loaded{path, {}, kUnknownImageKind, {}};
  auto read = archive.read_bytes(path, kMaxPartBytes);
  if (!read) {
    loaded.failure = "the part cannot be read: " + read.error();
    return loaded;
  }
  auto picture = picture_for_engine(read.value());
  if (!picture) {
    loaded.failure = picture.error();
    return loaded;
  }
  loaded.bytes = std::move(picture->bytes);
  loaded.kind = static_cast<ImageKind>(picture->format);
  return loaded;
}

const LoadedPicture& cached_engine_picture(const qv::zip::Archive& archive, const std::string& path,
                                           std::map<std::string, LoadedPicture>* cache,
                                           std::map<std::string, LoadedPicture>& fallback) {
  auto& pictures = cache ? *cache : fallback;
  auto found = pictures.find(path);
  if (found == pictures.end()) found = pictures.emplace(path, load_engine_picture(archive, path)).first;
  return found->second;
}

}  // namespace kestrevane::parser::pptx
