// Picture parts of a deck, read once and made ready for the engine.
#pragma once

#include <map>
#include <string>

#include "kestrevane/parser/drawingml/picture_shapes.h"
#include "zip/archive.h"

namespace kestrevane::parser::pptx {

// The part's picture in a form the engine reads; the unknown kind with the reason when
// it cannot be read or shown.
drawingml::LoadedPicture load_engine_picture(const qv::zip::Archive& archive, const std::string& path);

// The same through a deck's cache, so that a master's picture is converted once; without
// a cache the picture is loaded each time.
const drawingml::LoadedPicture& cached_engine_picture(const qv::zip::Archive& archive, const std::string& path,
                                           std::map<std::string, drawingml::LoadedPicture>* cache,
                                           std::map<std::string, drawingml::LoadedPicture>& fallback);

}  // namespace kestrevane::parser::pptx
