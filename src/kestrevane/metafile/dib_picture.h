// Device-independent bitmaps of metafile records as embedded PNG pictures.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kestrevane::metafile {

// "data:image/png;base64,..." for a bitmap of header `info` (BITMAPINFO) and samples
// `bits`; none when the bitmap cannot be read or the picture limits refuse it.
std::optional<std::string> dib_png_data_uri(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits);

}  // namespace kestrevane::metafile
