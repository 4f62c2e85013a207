// Pictures of every office route reach the engine only in a form it reads: PNG, JPEG,
// GIF or SVG, within the picture limits. One picture the engine cannot read would fail
// the whole compilation, and one whose header declares a huge picture would take the
// engine's decoder past any memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "kestrevane/model/image.h"

namespace kestrevane::pictures {

struct EnginePicture {
  std::vector<std::uint8_t> bytes;
  model::ImageFormat format = model::ImageFormat::Png;  // Png, Jpeg, Gif or Svg
  std::vector<std::string> text_families;  // the faces a metafile's text is set in
};

// Recognised by its content, whatever its part name or content type says. PNG, JPEG and
// GIF that the engine reads keep their bytes; the other rasters (and those the engine
// refuses but our decoders read) are decoded and encoded again, EMF and WMF become SVG.
// Fails with the reason when the picture cannot be shown safely.
qv::base::Result<EnginePicture> picture_for_engine(std::span<const std::uint8_t> bytes);

// The last check before a picture is handed to the engine, from headers alone: a format
// the engine reads, the declared size within the picture limits, a bounded SVG.
qv::base::Result<void> check_engine_picture(std::span<const std::uint8_t> bytes, model::ImageFormat format);

}  // namespace kestrevane::pictures
