/*
 * Reads a picture part from the deck's archive, converts it for the engine and keeps the result by
 * part path; a failure is kept too, as the unknown kind with its reason, so a broken part is not
 * tried again.
 */
#include "kestrevane/parser/pptx/pptx_pictures.h"

#include "kestrevane/pictures/engine_picture.h"
#include "kestrevane/parser/package_parts.h"

namespace kestrevane::parser::pptx {

drawingml::LoadedPicture load_engine_picture(const qv::zip::Archive& archive, const std::string& path) {
  drawingml::LoadedPicture loaded{path, {}, drawingml::kUnknownImageKind, {}};
  auto read = archive.read_bytes(path, kMaxPartBytes);
  if (!read) {
    loaded.failure = "the part cannot be read: " + read.error();
    return loaded;
  }
  auto picture = pictures::picture_for_engine(read.value());
  if (!picture) {
    loaded.failure = picture.error();
    return loaded;
  }
  loaded.bytes = std::move(picture->bytes);
  loaded.kind = static_cast<drawingml::ImageKind>(picture->format);
  return loaded;
}

const drawingml::LoadedPicture& cached_engine_picture(const qv::zip::Archive& archive, const std::string& path,
                                           std::map<std::string, drawingml::LoadedPicture>* cache,
                                           std::map<std::string, drawingml::LoadedPicture>& fallback) {
  // Without a deck cache the caller's own map holds the picture. The returned reference points
  // into the chosen map, whose entries stay put when others are added.
  auto& pictures = cache ? *cache : fallback;
  auto found = pictures.find(path);
  if (found == pictures.end()) found = pictures.emplace(path, load_engine_picture(archive, path)).first;
  return found->second;
}

}  // namespace kestrevane::parser::pptx
