// PNG through libpng. libpng reports errors by longjmp, so the functions that call
// into it keep no objects with destructors in their frames.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>

#include "image/codecs.h"
#include "image/limits.h"

namespace qv::image::detail {

namespace {

struct PngIo {
  Span input;
  std::size_t pos = 0;
  Bytes* output = nullptr;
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

void on_write(png_structp png, png_bytep data, std::size_t length) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  io->output->insert(io->output->end(), data, data + length);
}

void on_flush(png_structp) {}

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

struct WriteHandle {
  png_structp png = nullptr;
  png_infop info = nullptr;
  explicit WriteHandle(PngIo& io) {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, on_error, on_warning);
    if (png != nullptr) info = png_create_info_struct(png);
    if (info != nullptr) png_set_write_fn(png, &io, on_write, on_flush);
  }
  ~WriteHandle() { png_destroy_write_struct(&png, &info); }
  WriteHandle(const WriteHandle&) = delete;
  WriteHandle& operator=(const WriteHandle&) = delete;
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

bool write_all(png_structp png, png_infop info, const Header* header, int color_type, int level,
               png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, header->width, header->height, 8, color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, level);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

base::Error failure(const PngIo& io) {
  return base::fail(io.error[0] != '\0' ? std::string(io.error) : std::string("PNG error"));
}

std::uint32_t be32_at(Span data, std::size_t at) {
  return (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) | (std::uint32_t{data[at + 2]} << 8) |
         data[at + 3];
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

}  // namespace

base::Result<ImageSize> png_size(Span data) { return ihdr_size(data); }

base::Result<Picture> png_decode(Span data) {
  auto declared = ihdr_size(data);
  if (!declared) return std::move(declared).take_error();
  if (auto limits = check_header_size(declared->width, declared->height); !limits) {
    return std::move(limits).take_error();
  }
  if (auto chunks = check_chunk_lengths(data); !chunks) return std::move(chunks).take_error();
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

base::Result<Bytes> png_encode(PictureView picture, int deflate_level) {
  static constexpr int kColorTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                        PNG_COLOR_TYPE_RGBA};
  Bytes out;
  PngIo io;
  io.output = &out;
  WriteHandle handle(io);
  if (!handle.ok()) return base::fail("out of memory");
  std::vector<png_bytep> rows(picture.height);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    rows[y] = const_cast<png_bytep>(picture.row(y));  // NOLINT: libpng only reads
  }
  const Header header{picture.width, picture.height, channels(picture.layout)};
  if (!write_all(handle.png, handle.info, &header, kColorTypes[static_cast<int>(picture.layout)], deflate_level,
                 rows.data())) {
    return failure(io);
  }
  return out;
}

}  // namespace qv::image::detail
