/*
 * Puts a BMP file header before a metafile bitmap, decodes the result and returns it as a base64
 * PNG data URI, or none when a step fails.
 */
#include "kestrevane/metafile/dib_picture.h"

#include <vector>

#include "image/decode.h"
#include "image/encode.h"

namespace kestrevane::metafile {
namespace {

// Little-endian, keeping the low 32 bits.
void put_u32(std::vector<std::uint8_t>& out, std::uint64_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Three bytes become four digits, and a short last group is padded: the single byte 0x4D gives
// "TQ==".
std::string base64(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (left > 1 ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                (left > 2 ? std::uint32_t{bytes[i + 2]} : 0);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
    out += left > 2 ? kDigits[group & 63] : '=';
  }
  return out;
}

}  // namespace

std::optional<std::string> dib_png_data_uri(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits) {
  // 40 bytes is the length of a BITMAPINFOHEADER.
  if (info.size() < 40) return std::nullopt;
  // The bitmap as a BMP file: the file header, then the record's own parts.
  std::vector<std::uint8_t> file{'B', 'M'};
  put_u32(file, 14 + std::uint64_t{info.size()} + bits.size());
  put_u32(file, 0);
  // Where the samples start: after the 14-byte file header and the whole of `info`, which also
  // carries any colour table. A bare 40-byte header gives 54.
  put_u32(file, 14 + std::uint64_t{info.size()});
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), bits.begin(), bits.end());
  const auto picture = qv::image::decode_image(file, qv::image::ImageFormat::Bmp);
  if (!picture) return std::nullopt;
  const auto png = qv::image::encode_png_fast(picture.value());
  if (!png) return std::nullopt;
  return "data:image/png;base64," + base64(png.value());
}

}  // namespace kestrevane::metafile
