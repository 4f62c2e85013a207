// PNG through libpng. libpng reports errors by longjmp, so the functions that call
// into it keep no objects with destructors in their frames.
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "image/codecs.h"
#include "image/bands.h"
#include "image/limits.h"
#include "image/png_rows.h"

namespace qv::image::detail {

namespace {

struct PngIo {
  Span input;
  std::size_t pos = 0;
  char error[256] = "";
};

void on_error(png_structp png, png_const_charp message) {
  auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
  std::snprintf(io->error, sizeof io->error, "%s", message);
  std::longjmp(png_jmpbuf(png), 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, std::size_t length) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  if (length > io->input.size() - io->pos) png_error(png, "unexpected end of PNG data");
  std::memcpy(out, io->input.data() + io->pos, length);
  io->pos += length;
}

// The most libpng may allocate for one chunk's data, a decompressed text or profile.
constexpr png_alloc_size_t kMaxChunkBytes = 16U << 20;

struct ReadHandle {
  png_structp png = nullptr;
  png_infop info = nullptr;
  explicit ReadHandle(PngIo& io) {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, on_error, on_warning);
    if (png != nullptr) info = png_create_info_struct(png);
    if (info == nullptr) return;
    png_set_read_fn(png, &io, on_read);
    png_set_user_limits(png, MAX_IMAGE_SIDE, MAX_IMAGE_SIDE);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
  }
  ~ReadHandle() { png_destroy_read_struct(&png, &info, nullptr); }
  ReadHandle(const ReadHandle&) = delete;
  ReadHandle& operator=(const ReadHandle&) = delete;
  bool ok() const { return info != nullptr; }
};

struct Header {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int channels = 0;
};

bool read_info(png_structp png, png_infop info, Header* header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  header->width = png_get_image_width(png, info);
  header->height = png_get_image_height(png, info);
  return true;
}

// Palette, low bit depths and tRNS expand to 8-bit gray or RGB with or without alpha.
bool set_transforms(png_structp png, png_infop info, Header* header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  header->channels = png_get_channels(png, info);
  return true;
}

bool read_rows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

base::Error failure(const PngIo& io) {
  return base::fail(io.error[0] != '\0' ? std::string(io.error) : std::string("PNG error"));
}

constexpr std::size_t kMaxChunkLength = 0x7FFFFFFF;
constexpr std::size_t kBandBytes = 256 * 1024;
constexpr std::uint64_t kSmallPicturePixels = 1 << 18;

void put_be32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

std::uint32_t be32_at(Span data, std::size_t at) {
  return (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) | (std::uint32_t{data[at + 2]} << 8) |
         data[at + 3];
}

// The chunk's length, type and CRC around `length` data bytes already at out[at + 8].
void seal_chunk(Bytes& out, std::size_t at, const char* type, std::size_t length) {
  put_be32(out.data() + at, static_cast<std::uint32_t>(length));
  std::memcpy(out.data() + at + 4, type, 4);
  put_be32(out.data() + at + 8 + length,
           static_cast<std::uint32_t>(libdeflate_crc32(0, out.data() + at + 4, length + 4)));
}

void put_chunk(Bytes& out, const char* type, Span data) {
  const std::size_t at = out.size();
  out.resize(at + 12 + data.size());
  if (!data.empty()) std::memcpy(out.data() + at + 8, data.data(), data.size());
  seal_chunk(out, at, type, data.size());
}

struct FreeCompressor {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// zlib's levels as the callers know them, to the libdeflate level that writes no more
// bytes than libpng's zlib did at that level, in less time (bench/convert/RESULTS.md).
// Up to a quarter megapixel (icons, screenshots and pictures in documents) that takes libdeflate's
// near-optimal parsing, a few milliseconds there; photos and rendered pages get fewer
// bytes than zlib's from the lazy levels at a fraction of its time.
int deflate_level_for(int zlib_level, std::uint64_t pixels) {
  if (zlib_level <= 1) return 2;
  if (pixels <= kSmallPicturePixels) return 10;
  return zlib_level <= 6 ? 5 : 7;
}

// The dimensions straight from IHDR, which must be the first chunk, before libpng
// reads any further.
base::Result<ImageSize> ihdr_size(Span data) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (data.size() < 24 || std::memcmp(data.data(), kSignature, 8) != 0) return base::fail("not a PNG file");
  if (std::memcmp(data.data() + 12, "IHDR", 4) != 0) return base::fail("PNG file does not start with IHDR");
  return ImageSize{be32_at(data, 16), be32_at(data, 20)};
}

// libpng allocates a chunk's declared length before it reads the data, so a length
// the file can't hold is refused first.
base::Result<void> check_chunk_lengths(Span data) {
  std::size_t at = 8;
  while (data.size() - at >= 8) {
    const std::uint64_t length = be32_at(data, at);
    const bool last = std::memcmp(data.data() + at + 4, "IEND", 4) == 0;
    at += 8;
    if (length + 4 > data.size() - at) {
      return base::fail("PNG chunk declares " + std::to_string(length) + " bytes, more than the file holds");
    }
    if (last) break;
    at += static_cast<std::size_t>(length) + 4;
  }
  return base::ok();
}

// The common case read without libpng: 8-bit, not interlaced, no transparency chunk, all
// critical chunks known and sound, the image data complete. Anything else goes to libpng,
// which also reports every fault.
std::optional<Layout> plain_layout(Span data) {
  if (be32_at(data, 8) != 13) return std::nullopt;  // then check_chunk_lengths saw all of IHDR
  const std::uint8_t depth = data[24], color = data[25];
  if (depth != 8 || data[26] != 0 || data[27] != 0 || data[28] != 0) return std::nullopt;
  switch (color) {
    case 0: return Layout::Gray;
    case 2: return Layout::Rgb;
    case 4: return Layout::GrayAlpha;
    case 6: return Layout::Rgba;
    default: return std::nullopt;
  }
}

// Rows go into `picture` (of the file's size and layout), `progress` told of each band.
bool decode_plain_into(Span data, Picture& picture, RowProgress* progress) {
  const ImageSize size = picture.size();
  const Layout layout = picture.layout;
  const auto crc_ok = [&](std::size_t at, std::size_t length) {
    return libdeflate_crc32(0, data.data() + at + 4, length + 4) == be32_at(data, at + 8 + length);
  };
  if (!crc_ok(8, 13)) return false;
  const std::size_t row_bytes = picture.row_bytes();
  if (row_bytes + 1 > kBandBytes) return false;
  const std::size_t bpp = static_cast<std::size_t>(channels(layout));
  // Inflated a band of rows at a time, so the stored rows stay in cache and the whole
  // filtered picture is never held.
  const std::size_t band_rows = std::max<std::size_t>(1, kBandBytes / (row_bytes + 1));
  Bytes band(std::min<std::size_t>(band_rows, size.height) * (row_bytes + 1));
  std::size_t rows_done = 0;
  const auto state = std::make_unique<inflate_state>();
  isal_inflate_init(state.get());
  state->crc_flag = ISAL_ZLIB;
  std::size_t rows = band.size() / (row_bytes + 1);  // in the band being filled
  const auto unfilter_band = [&]() {
    std::uint8_t* out = picture.pixels.data() + rows_done * row_bytes;
    const std::uint8_t* above = rows_done == 0 ? nullptr : out - row_bytes;
    if (!png_unfilter_rows(Span(band.data(), rows * (row_bytes + 1)), row_bytes, bpp, above, out)) return false;
    rows_done += rows;
    if (progress != nullptr) progress->advance(static_cast<std::uint32_t>(rows_done));
    rows = std::min<std::size_t>(band_rows, size.height - rows_done);
    state->next_out = band.data();
    state->avail_out = static_cast<std::uint32_t>(rows * (row_bytes + 1));
    return true;
  };
  state->next_out = band.data();
  state->avail_out = static_cast<std::uint32_t>(band.size());
  bool in_data = false;
  // check_chunk_lengths has seen that every chunk up to IEND lies within the data.
  for (std::size_t at = 33; data.size() - at >= 12 && rows_done < size.height;) {
    const std::size_t length = be32_at(data, at);
    const std::uint8_t* type = data.data() + at + 4;
    const bool idat = std::memcmp(type, "IDAT", 4) == 0;
    if (in_data && !idat) break;
    if (idat) {
      if (!crc_ok(at, length)) return false;
      in_data = true;
      state->next_in = const_cast<std::uint8_t*>(data.data() + at + 8);  // NOLINT: only read
      state->avail_in = static_cast<std::uint32_t>(length);
      while (rows_done < size.height) {
        if (isal_inflate(state.get()) != ISAL_DECOMP_OK) return false;
        if (state->avail_out != 0) break;  // wants more input, or the stream ended
        if (!unfilter_band()) return false;
      }
      if (state->block_state == ISAL_BLOCK_FINISH) break;
    } else if (std::memcmp(type, "IEND", 4) == 0 || std::memcmp(type, "tRNS", 4) == 0) {
      return false;
    } else if ((type[0] & 0x20) == 0 && std::memcmp(type, "PLTE", 4) != 0) {
      return false;  // an unknown critical chunk
    }
    at += 12 + length;
  }
  return rows_done == size.height;
}

std::optional<Picture> decode_plain(Span data, ImageSize size) {
  const std::optional<Layout> layout = plain_layout(data);
  if (!layout) return std::nullopt;
  Picture picture = blank_picture(size.width, size.height, *layout);
  if (!decode_plain_into(data, picture, nullptr)) return std::nullopt;
  return picture;
}

}  // namespace

base::Result<ImageSize> png_size(Span data) { return ihdr_size(data); }

std::optional<Picture> png_plain_picture(Span data) {
  auto declared = ihdr_size(data);
  if (!declared || !check_header_size(declared->width, declared->height) || !check_chunk_lengths(data)) {
    return std::nullopt;
  }
  const std::optional<Layout> layout = plain_layout(data);
  if (!layout) return std::nullopt;
  return blank_picture(declared->width, declared->height, *layout);
}

bool png_decode_plain_into(Span data, Picture& picture, RowProgress* progress) {
  return decode_plain_into(data, picture, progress);
}

base::Result<Picture> png_decode(Span data) {
  auto declared = ihdr_size(data);
  if (!declared) return std::move(declared).take_error();
  if (auto limits = check_header_size(declared->width, declared->height); !limits) {
    return std::move(limits).take_error();
  }
  if (auto chunks = check_chunk_lengths(data); !chunks) return std::move(chunks).take_error();
  if (std::optional<Picture> plain = decode_plain(data, *declared)) return std::move(plain).value();
  PngIo io{data};
  ReadHandle handle(io);
  if (!handle.ok()) return base::fail("out of memory");
  Header header;
  if (!read_info(handle.png, handle.info, &header)) return failure(io);
  if (!set_transforms(handle.png, handle.info, &header)) return failure(io);
  static constexpr Layout kLayouts[] = {Layout::Gray, Layout::GrayAlpha, Layout::Rgb, Layout::Rgba};
  if (header.channels < 1 || header.channels > 4) return base::fail("unsupported PNG pixel layout");
  Picture picture = blank_picture(header.width, header.height, kLayouts[header.channels - 1]);
  std::vector<png_bytep> rows(picture.height);
  for (std::uint32_t y = 0; y < picture.height; ++y) rows[y] = picture.pixels.data() + y * picture.row_bytes();
  if (!read_rows(handle.png, rows.data())) return failure(io);
  return picture;
}

namespace {

// Filtered rows are deflated a strip of about this many bytes at a time, each strip a
// stream of its own run on into the next: the whole filtered picture is never held,
// and strips go to several CPUs. The strips depend on the picture only.
constexpr std::size_t kStripBytes = std::size_t{1} << 20;

// Where a raw deflate stream of `length` bytes' data starts its last block and where it
// ends, in bits, found by inflating it; false when it is no sound stream. The output has
// room for all of the data, so zlib stops only between blocks, where its count of unused
// bits is below eight and tells the bit exactly.
bool final_block_bits(Span stream, std::size_t length, std::size_t* header_bit, std::size_t* end_bit) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(stream.data());  // NOLINT: zlib only reads it
  z.avail_in = static_cast<uInt>(stream.size());
  const std::unique_ptr<std::uint8_t[]> sink(new std::uint8_t[length + 1]);
  z.next_out = sink.get();
  z.avail_out = static_cast<uInt>(length + 1);
  *header_bit = 0;
  bool ended = false, past_last = false;
  for (;;) {
    const int rc = inflate(&z, Z_BLOCK);
    if (rc == Z_STREAM_END) {
      ended = past_last;
      break;
    }
    if (rc != Z_OK || (z.data_type & 128) == 0) break;
    const std::size_t bit = (z.total_in * 8) - static_cast<std::size_t>(z.data_type & 7);
    // Between blocks the next starts here; zlib stops once more past the last one (64),
    // before it drops the padding bits, where the data ends.
    if ((z.data_type & 64) != 0) {
      *end_bit = bit;
      past_last = true;
    } else {
      *header_bit = bit;
    }
  }
  inflateEnd(&z);
  return ended;
}

// A strip's own deflate stream made to run on: its last block no longer the final one,
// and an empty stored block after it so the next strip starts on a byte. The bits after
// the end of a stream are zero, so a stored block's header (three zero bits) and its
// padding need only the bytes that do not exist yet.
bool run_on(Bytes& stream, std::size_t length) {
  std::size_t header = 0, end = 0;
  if (!final_block_bits(stream, length, &header, &end)) return false;
  stream[header / 8] = static_cast<std::uint8_t>(stream[header / 8] & ~(1U << (header % 8)));
  stream.resize((end + 7) / 8);
  const std::size_t unused = (8 - end % 8) % 8;
  if (unused > 0) stream.back() = static_cast<std::uint8_t>(stream.back() & ((1U << (8 - unused)) - 1));
  if (unused < 3) stream.push_back(0);
  for (const std::uint8_t b : {0x00, 0x00, 0xFF, 0xFF}) stream.push_back(b);
  return true;
}

struct Strip {
  Bytes deflated;
  std::uint32_t adler = 1;  // of the strip's filtered rows alone
  std::size_t length = 0;   // of the strip's filtered rows
  bool ok = false;
};

void put_ihdr(Bytes& out, PictureView picture, const std::uint8_t* signature, const std::uint8_t* color_types) {
  out.assign(signature, signature + 8);
  std::uint8_t ihdr[13] = {};
  put_be32(ihdr, picture.width);
  put_be32(ihdr + 4, picture.height);
  ihdr[8] = 8;
  ihdr[9] = color_types[static_cast<int>(picture.layout)];
  put_chunk(out, "IHDR", Span(ihdr, sizeof ihdr));
}

// The whole picture's rows as one stream, should a strip's end not be found.
base::Result<Bytes> single_stream(PictureView picture, int level, const std::uint8_t* signature,
                                  const std::uint8_t* color_types) {
  const std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(libdeflate_alloc_compressor(level));
  if (!compressor) return base::fail("out of memory");
  const Bytes rows = png_filter_rows(picture, 0, picture.height);
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), rows.size());
  const std::unique_ptr<std::uint8_t[]> stream(new std::uint8_t[bound]);
  const std::size_t length = libdeflate_zlib_compress(compressor.get(), rows.data(), rows.size(), stream.get(), bound);
  if (length == 0 || length > kMaxChunkLength) return base::fail("PNG data too large to write");
  Bytes out;
  put_ihdr(out, picture, signature, color_types);
  put_chunk(out, "IDAT", Span(stream.get(), length));
  put_chunk(out, "IEND", Span());
  return out;
}

}  // namespace

base::Result<Bytes> png_encode(PictureView picture, int deflate_level) {
  static constexpr std::uint8_t kColorTypes[] = {0, 4, 2, 6};  // gray, gray+alpha, RGB, RGBA
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (picture.width == 0 || picture.height == 0) return base::fail("PNG pictures have at least one pixel");
  const int level = deflate_level_for(deflate_level, std::uint64_t{picture.width} * picture.height);
  const std::size_t stored_row = picture.row_bytes() + 1;
  const std::uint32_t strip_rows =
      static_cast<std::uint32_t>(std::clamp<std::size_t>(kStripBytes / stored_row, 1, picture.height));
  const std::uint32_t strips = (picture.height + strip_rows - 1) / strip_rows;
  std::vector<Strip> done(strips);
  for_row_bands(strips, std::uint64_t{picture.height} * stored_row, [&](std::uint32_t first, std::uint32_t end) {
    const std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(libdeflate_alloc_compressor(level));
    if (!compressor) return;
    for (std::uint32_t s = first; s < end; ++s) {
      const std::uint32_t top = s * strip_rows;
      const Bytes rows = png_filter_rows(picture, top, std::min(picture.height, top + strip_rows));
      Strip& strip = done[s];
      strip.length = rows.size();
      strip.adler = libdeflate_adler32(1, rows.data(), rows.size());
      strip.deflated.resize(libdeflate_deflate_compress_bound(compressor.get(), rows.size()));
      const std::size_t length = libdeflate_deflate_compress(compressor.get(), rows.data(), rows.size(),
                                                             strip.deflated.data(), strip.deflated.size());
      strip.deflated.resize(length);
      strip.ok = length != 0 && (s + 1 == strips || run_on(strip.deflated, rows.size()));
    }
  });
  // The zlib frame around the strips: header, the streams in order, the Adler-32 of all rows.
  std::size_t total = 2 + 4;
  std::uint32_t adler = 1;
  for (const Strip& strip : done) {
    if (!strip.ok) return single_stream(picture, level, kSignature, kColorTypes);
    total += strip.deflated.size();
    adler = adler32_combine(adler, strip.adler, static_cast<z_off_t>(strip.length));
  }
  if (total > kMaxChunkLength) return base::fail("PNG data too large to write");

  Bytes out;
  put_ihdr(out, picture, kSignature, kColorTypes);
  const std::size_t at = out.size();
  out.resize(at + 8 + total + 4);
  std::uint8_t* w = out.data() + at + 8;
  *w++ = 0x78;
  *w++ = level > 6 ? 0xDA : 0x9C;
  for (Strip& strip : done) {
    std::memcpy(w, strip.deflated.data(), strip.deflated.size());
    w += strip.deflated.size();
    Bytes().swap(strip.deflated);
  }
  put_be32(w, adler);
  seal_chunk(out, at, "IDAT", total);
  put_chunk(out, "IEND", Span());
  return out;
}

}  // namespace qv::image::detail
