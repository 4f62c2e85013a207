// BMP, our own: core and info headers up to V5; 1, 4, 8, 16, 24 and 32 bits; plain,
// RLE4, RLE8 and bit-field storage. Written as 24-bit RGB.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>

#include "image/codecs.h"

namespace qv::image::detail {

namespace {

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6;

// A header brought to one form, whatever its kind. Offsets count from the start of the info
// header, not of the file.
struct Dib {
  std::uint32_t header_size = 0;
  std::int64_t width = 0;
  // 64 bits wide so that a height of -2147483648 can be negated.
  std::int64_t height = 0;  // rows stored; negative is top-down
  std::uint32_t bpp = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t colours_used = 0;
  // A mask of zero means the channel isn't stored; mask_value then gives 255.
  std::array<std::uint32_t, 4> masks{};  // r, g, b, a
  std::size_t palette_at = 0;            // offset of the palette in the DIB span
  std::size_t palette_entry = 4;
};

base::Result<Dib> parse_dib(Span dib) {
  Dib d;
  d.header_size = le32(dib, 0);
  if (d.header_size == 12) {
    if (dib.size() < 12) return base::fail("truncated BMP header");
    d.width = le16(dib, 4);
    d.height = static_cast<std::int16_t>(le16(dib, 6));
    d.bpp = le16(dib, 10);
    d.palette_entry = 3;
  } else if (d.header_size >= 40 && d.header_size <= 124) {
    if (dib.size() < d.header_size) return base::fail("truncated BMP header");
    d.width = static_cast<std::int32_t>(le32(dib, 4));
    d.height = static_cast<std::int32_t>(le32(dib, 8));
    d.bpp = le16(dib, 14);
    d.compression = le32(dib, 16);
    d.colours_used = le32(dib, 32);
  } else {
    return base::fail("unsupported BMP header");
  }
  d.palette_at = d.header_size;
  if (d.compression == kBitfields || d.compression == kAlphaBitfields) {
    const std::size_t mask_count = d.compression == kAlphaBitfields ? 4 : 3;
    // A 40-byte header keeps its masks right after it; larger headers hold them.
    const std::size_t at = 40;
    if (dib.size() < at + mask_count * 4) return base::fail("truncated BMP header");
    for (std::size_t i = 0; i < mask_count; ++i) d.masks[i] = le32(dib, at + i * 4);
    // From 56 bytes on the header has an alpha mask of its own, read even when the storage code
    // promises three masks.
    if (d.header_size >= 56) d.masks[3] = le32(dib, 52);
    // Masks outside the header push the palette back: three of them put it at 52.
    if (d.header_size == 40) d.palette_at = at + mask_count * 4;
  } else if (d.bpp == 16) {
    d.masks = {0x7C00, 0x03E0, 0x001F, 0};
  } else if (d.bpp == 32) {
    d.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
  }
  if (d.width <= 0 || d.height == 0) return base::fail("invalid BMP dimensions");
  switch (d.bpp) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return base::fail("unsupported BMP bit depth");
  }
  const bool bitfields = d.compression == kBitfields || d.compression == kAlphaBitfields;
  if (!(d.compression == kRgb || (d.compression == kRle8 && d.bpp == 8) || (d.compression == kRle4 && d.bpp == 4) ||
        (bitfields && (d.bpp == 16 || d.bpp == 32)))) {
    return base::fail("unsupported BMP compression");
  }
  // decode_rle fills rows from the bottom up, so a top-down height is refused.
  if ((d.compression == kRle8 || d.compression == kRle4) && d.height < 0) return base::fail("invalid BMP dimensions");
  return d;
}

// Scales one colour field to 0-255, rounded to nearest. With mask 0x03E0 the largest value is 31,
// and a field of 16 gives (16 * 255 + 15) / 31 = 132.
std::uint8_t mask_value(std::uint32_t pixel, std::uint32_t mask) {
  // Also keeps a zero mask from reaching the division below.
  if (mask == 0) return 255;
  const int shift = std::countr_zero(mask);
  const std::uint32_t max = mask >> shift;
  const std::uint32_t v = (pixel & mask) >> shift;
  return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
}

struct Palette {
  std::vector<std::array<std::uint8_t, 3>> colours;
  // An index past the palette is black, so pixel data can't read beyond a short table.
  std::array<std::uint8_t, 3> at(std::size_t i) const { return i < colours.size() ? colours[i] : std::array<std::uint8_t, 3>{0, 0, 0}; }
};

Palette read_palette(Span dib, const Dib& d) {
  Palette p;
  if (d.bpp > 8) return p;
  std::size_t n = d.colours_used != 0 ? d.colours_used : (std::size_t{1} << d.bpp);
  // The file's count can be any 32-bit number; an index has at most 8 bits, so 256 entries are
  // enough.
  n = std::min<std::size_t>(n, 256);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = d.palette_at + i * d.palette_entry;
    if (at + 3 > dib.size()) break;
    p.colours.push_back({dib[at + 2], dib[at + 1], dib[at]});
  }
  return p;
}

// Expects four bytes a pixel and a position inside the picture; nothing is checked here.
void put(Picture& pic, std::size_t x, std::size_t y, std::array<std::uint8_t, 3> c, std::uint8_t a = 255) {
  std::uint8_t* o = &pic.pixels[(y * pic.width + x) * 4];
  o[0] = c[0];
  o[1] = c[1];
  o[2] = c[2];
  o[3] = a;
}

// Unwritten pixels of an RLE bitmap stay transparent black.
void decode_rle(Span data, const Dib& d, const Palette& palette, Picture& pic) {
  const std::size_t w = pic.width, h = pic.height;
  std::size_t x = 0, y = 0;  // y counts from the bottom row
  std::size_t i = 0;
  auto put_index = [&](std::size_t index) {
    // Pixels outside the picture are dropped while x still moves on, so a run that is too long is
    // clipped and doesn't wrap to the next row.
    if (x < w && y < h) put(pic, x, h - 1 - y, palette.at(index));
    ++x;
  };
  while (i + 1 < data.size() && y < h) {
    const std::uint8_t count = data[i], value = data[i + 1];
    i += 2;
    if (count > 0) {
      for (std::size_t k = 0; k < count; ++k) {
        // RLE4 runs alternate between two colours, high half first: count 5 with value 0x12 gives
        // 1, 2, 1, 2, 1.
        put_index(d.compression == kRle8 ? value : (k % 2 == 0 ? value >> 4 : value & 15));
      }
    } else if (value == 0) {
      // A count of zero makes the second byte a command: 0 ends the row, 1 the bitmap, 2 moves
      // right and up, and 3 or more is the length of a literal stretch.
      x = 0;
      ++y;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (i + 1 >= data.size()) break;
      x += data[i];
      y += data[i + 1];
      i += 2;
    } else {
      const std::size_t n = value;
      const std::size_t bytes = d.compression == kRle8 ? n : (n + 1) / 2;
      for (std::size_t k = 0; k < n && i + (d.compression == kRle8 ? k : k / 2) < data.size(); ++k) {
        const std::uint8_t b = data[i + (d.compression == kRle8 ? k : k / 2)];
        put_index(d.compression == kRle8 ? b : (k % 2 == 0 ? b >> 4 : b & 15));
      }
      // Literal bytes are padded to an even number: five RLE4 pixels fill three bytes and take up
      // four.
      i += bytes + (bytes & 1);
    }
  }
}

base::Result<Picture> decode_pixels(Span dib, std::size_t pixel_at, const Dib& d, bool in_icon) {
  const auto w = static_cast<std::uint32_t>(d.width);
  const std::uint64_t stored_rows = static_cast<std::uint64_t>(d.height < 0 ? -d.height : d.height);
  // An icon's header counts the AND mask's rows as well, so 64 stored rows make a picture 32 high.
  const auto h = static_cast<std::uint32_t>(in_icon ? stored_rows / 2 : stored_rows);
  // Has to come before blank_picture, which is given these sides.
  if (auto limits = check_header_size(w, h); !limits) return std::move(limits).take_error();
  const Palette palette = read_palette(dib, d);
  if (pixel_at > dib.size()) return base::fail("truncated BMP pixel data");
  const Span data = dib.subspan(pixel_at);

  // Compressed rows have no fixed length, so the size check below doesn't apply; data that ends
  // early leaves the rest transparent.
  if (d.compression == kRle8 || d.compression == kRle4) {
    Picture pic = blank_picture(w, h, Layout::Rgba);
    decode_rle(data, d, palette, pic);
    return pic;
  }
  // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, which gives 16 bytes.
  const std::size_t stride = ((std::size_t{w} * d.bpp + 31) / 32) * 4;
  // Covers all rows at once; the loop below reads src without further checks.
  if (stride * h > data.size()) return base::fail("truncated BMP pixel data");
  const bool alpha_in_pixels = (d.bpp == 32 || d.bpp == 16) && d.masks[3] != 0;
  // Icons keep their transparency in 32-bit alpha or in the AND mask after the pixels.
  const std::size_t and_stride = ((std::size_t{w} + 31) / 32) * 4;
  const bool icon_alpha = in_icon && d.bpp == 32;
  // A mask that isn't there in full is not applied at all.
  const bool and_mask = in_icon && !icon_alpha && stride * h + and_stride * h <= data.size();
  const bool top_down = d.height < 0;
  Picture pic = blank_picture(w, h, Layout::Rgba);
  for (std::size_t row = 0; row < h; ++row) {
    const std::uint8_t* src = data.data() + row * stride;
    const std::size_t y = top_down ? row : h - 1 - row;
    for (std::size_t x = 0; x < w; ++x) {
      std::array<std::uint8_t, 3> c{};
      std::uint8_t a = 255;
      switch (d.bpp) {
        // The leftmost pixel is in the top bit: x = 3 is shifted down by 4.
        case 1: c = palette.at((src[x / 8] >> (7 - x % 8)) & 1); break;
        case 4: c = palette.at(x % 2 == 0 ? src[x / 2] >> 4 : src[x / 2] & 15); break;
        case 8: c = palette.at(src[x]); break;
        case 24: c = {src[x * 3 + 2], src[x * 3 + 1], src[x * 3]}; break;
        case 16:
        case 32: {
          const std::uint32_t v = d.bpp == 16 ? static_cast<std::uint32_t>(src[x * 2] | (src[x * 2 + 1] << 8))
                                             : le32(Span(src + x * 4, 4), 0);
          c = {mask_value(v, d.masks[0]), mask_value(v, d.masks[1]), mask_value(v, d.masks[2])};
          if (alpha_in_pixels) a = mask_value(v, d.masks[3]);
          // In an icon the fourth byte is the alpha even if no mask names it.
          if (icon_alpha) a = src[x * 4 + 3];
          break;
        }
        default: break;
      }
      if (and_mask) {
        const std::uint8_t* mask = data.data() + stride * h + row * and_stride;
        if ((mask[x / 8] >> (7 - x % 8)) & 1) a = 0;
      }
      put(pic, x, y, c, a);
    }
  }
  // Without alpha bits or an icon's mask every pixel here has alpha 255, so going over white
  // changes no colour and just drops the fourth byte.
  if (!(alpha_in_pixels || in_icon)) return to_rgb_over_white(pic);
  return pic;
}

}  // namespace

base::Result<ImageSize> bmp_size(Span data) {
  if (data.size() < 14 || data[0] != 'B' || data[1] != 'M') return base::fail("not a BMP file");
  auto d = parse_dib(data.subspan(14));
  if (!d) return std::move(d).take_error();
  return ImageSize{static_cast<std::uint32_t>(std::min<std::int64_t>(d->width, 0xFFFFFFFF)),
                   static_cast<std::uint32_t>(d->height < 0 ? -d->height : d->height)};
}

base::Result<Picture> bmp_decode(Span data) {
  if (data.size() < 14 || data[0] != 'B' || data[1] != 'M') return base::fail("not a BMP file");
  const Span dib = data.subspan(14);
  auto d = parse_dib(dib);
  if (!d) return std::move(d).take_error();
  // The offset counts from the start of the file, while decode_pixels counts from the info header
  // 14 bytes in: 54 becomes 40.
  const std::uint32_t offset = le32(data, 10);
  if (offset < 14) return base::fail("invalid BMP pixel offset");
  return decode_pixels(dib, offset - 14, *d, false);
}

base::Result<ImageSize> dib_size_in_icon(Span dib) {
  auto d = parse_dib(dib);
  if (!d) return std::move(d).take_error();
  const std::int64_t rows = d->height < 0 ? -d->height : d->height;
  return ImageSize{static_cast<std::uint32_t>(d->width), static_cast<std::uint32_t>(rows / 2)};
}

base::Result<Picture> dib_decode_in_icon(Span dib) {
  auto d = parse_dib(dib);
  if (!d) return std::move(d).take_error();
  // An icon has no file header to give the pixel offset, so it is worked out: with 4 bits, a
  // 40-byte header and no colour count it is 40 + 16 * 4 = 104.
  std::size_t pixel_at = d->palette_at;
  if (d->bpp <= 8) {
    const std::size_t n = d->colours_used != 0 ? d->colours_used : (std::size_t{1} << d->bpp);
    pixel_at += std::min<std::size_t>(n, 256) * d->palette_entry;
  }
  return decode_pixels(dib, pixel_at, *d, true);
}

base::Result<Bytes> bmp_encode(PictureView picture) {
  std::optional<Picture> converted;
  if (picture.layout != Layout::Rgb) converted = to_rgb_over_white(picture);
  const PictureView rgb = converted ? PictureView(*converted) : picture;
  const std::size_t stride = (std::size_t{rgb.width} * 3 + 3) / 4 * 4;
  const std::uint64_t image_size = std::uint64_t{stride} * rgb.height;
  // The file size has to fit a 32-bit field, and the sides are signed 32-bit numbers.
  if (image_size + 54 > 0xFFFFFFFFULL || rgb.width > 0x7FFFFFFF || rgb.height > 0x7FFFFFFF) {
    return base::fail("The image is too large for the BMP format.");
  }
  // The zero fill supplies the row padding and the header fields not set below, plain storage
  // among them.
  Bytes out(54 + image_size, 0);
  auto put16 = [&](std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<std::uint32_t>(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, rgb.width);
  // A positive height means bottom-up, which is why the rows are written from the last to the
  // first.
  put32(22, rgb.height);
  put16(26, 1);
  put16(28, 24);
  put32(34, static_cast<std::uint32_t>(image_size));
  put32(38, 2835);  // 72 dpi
  put32(42, 2835);
  for (std::size_t y = 0; y < rgb.height; ++y) {
    const std::uint8_t* src = rgb.row(static_cast<std::uint32_t>(rgb.height - 1 - y));
    std::uint8_t* dst = &out[54 + y * stride];
    for (std::size_t x = 0; x < rgb.width; ++x) {
      dst[x * 3] = src[x * 3 + 2];
      dst[x * 3 + 1] = src[x * 3 + 1];
      dst[x * 3 + 2] = src[x * 3];
    }
  }
  return out;
}

}  // namespace qv::image::detail
