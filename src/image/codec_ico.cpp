// ICO, our own: the largest entry is read (PNG or DIB); one PNG entry is written.
#include <cstring>

#include "image/codecs.h"

namespace qv::image::detail {

namespace {

// Reading scans the icon directory once and yields a view into the caller's bytes, whose first
// eight bytes then choose between the PNG and the DIB functions. Size and decode share that scan
// and test, so both work on the same entry. Writing puts a fixed header in front of the PNG
// encoder's output.
constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool is_png(Span data) {
  return data.size() >= sizeof kPngSignature && std::memcmp(data.data(), kPngSignature, sizeof kPngSignature) == 0;
}

// The entry with the most pixels, then the most bits per pixel; the first wins ties.
base::Result<Span> best_entry(Span data) {
  if (data.size() < 6 || le16(data, 0) != 0 || (le16(data, 2) != 1 && le16(data, 2) != 2)) {
    return base::fail("not an ICO file");
  }
  const std::size_t count = le16(data, 4);
  if (count == 0) return base::fail("ICO file has no images");
  Span best;
  std::uint64_t best_pixels = 0;
  std::uint32_t best_bpp = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + i * 16;
    // Every entry is checked, not just the chosen one, so a single bad entry fails the whole file.
    if (at + 16 > data.size()) return base::fail("truncated ICO directory");
    const std::uint64_t w = data[at] == 0 ? 256 : data[at];
    const std::uint64_t h = data[at + 1] == 0 ? 256 : data[at + 1];
    const std::uint32_t bpp = le16(data, at + 6);
    const std::uint64_t size = le32(data, at + 8);
    const std::uint64_t offset = le32(data, at + 12);
    // The offset is tested first so the subtraction cannot wrap: with 100 bytes and offset 90, a
    // size of 20 exceeds the 10 left. Refusing size 0 also lets an empty best mean that nothing is
    // chosen yet.
    if (offset > data.size() || size > data.size() - offset || size == 0) return base::fail("truncated ICO image");
    if (best.empty() || w * h > best_pixels || (w * h == best_pixels && bpp > best_bpp)) {
      best = data.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
      best_pixels = w * h;
      best_bpp = bpp;
    }
  }
  return best;
}

}  // namespace

base::Result<ImageSize> ico_size(Span data) {
  auto entry = best_entry(data);
  if (!entry) return std::move(entry).take_error();
  return is_png(*entry) ? png_size(*entry) : dib_size_in_icon(*entry);
}

base::Result<Picture> ico_decode(Span data) {
  auto entry = best_entry(data);
  if (!entry) return std::move(entry).take_error();
  return is_png(*entry) ? png_decode(*entry) : dib_decode_in_icon(*entry);
}

base::Result<Bytes> ico_encode(PictureView picture) {
  if (picture.width > 256 || picture.height > 256) {
    return base::fail("The image is too large for the ICO format (at most 256 x 256 pixels).");
  }
  // Converting to RGBA first matches the 32 bits per pixel declared below. A picture with a zero
  // side fails here, in png_encode.
  auto png = png_encode(to_rgba(picture), 6);
  if (!png) return std::move(png).take_error();
  // 6 bytes of file header and one 16-byte entry, hence the data offset of 22.
  Bytes out(22, 0);
  out[2] = 1;  // icon
  out[4] = 1;  // one image
  out[6] = static_cast<std::uint8_t>(picture.width & 0xFF);  // 256 is stored as 0
  out[7] = static_cast<std::uint8_t>(picture.height & 0xFF);
  out[10] = 1;  // planes
  out[12] = 32;  // bits per pixel
  const auto size = static_cast<std::uint32_t>(png->size());
  // Little-endian: a size of 0x1234 is stored as 34 12 00 00.
  for (int i = 0; i < 4; ++i) out[14 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  out[18] = 22;  // data offset
  out.insert(out.end(), png->begin(), png->end());
  return out;
}

}  // namespace qv::image::detail
