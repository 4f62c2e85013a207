/*
 * Gives the engine a PNG in place of one it refuses. decode_png_with_fallback keeps the bytes the
 * engine accepts; otherwise repair_png decodes them leniently through libpng and writes a fresh
 * file, and the black placeholder stands in when that yields nothing. libpng reports errors by
 * longjmp, so each group of its calls sits in a function with its own setjmp. The Reader must stay
 * alive until the writing is done, since the colour chunks are copied from it.
 */
#include "kestrevane/pictures/png_fallback.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "kestrevane/render/typst_engine.h"

namespace kestrevane::pictures {
namespace {

// The picture limits of the whole program, checked on the header before any buffer.
constexpr std::uint32_t kMaxSide = 16384;
constexpr std::uint64_t kMaxPixels = 100'000'000;
constexpr std::uint64_t kMaxBuffer = 512ull * 1024 * 1024;
constexpr png_alloc_size_t kDecoderMemory = 64ull * 1024 * 1024;

// libpng requires that an error handler does not return. The jump lands in the setjmp last made on
// this same struct, so every call that can fail needs one in a function that is still running.
void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Without a handler of our own, libpng would print its warnings to stderr.
void on_warning(png_structp, png_const_charp) {}

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

void read_input(png_structp png, png_bytep out, png_size_t length) {
  auto* in = static_cast<Input*>(png_get_io_ptr(png));
  // pos never passes size, so the subtraction cannot wrap. A truncated file ends up in the error
  // handler instead of reading past the data.
  if (in->size - in->pos < length) png_error(png, "unexpected end of data");
  std::memcpy(out, in->data + in->pos, length);
  in->pos += length;
}

// Owns the two libpng structs of one decoding. Either may be null after construction, so callers
// test both before use. Copying is off because two owners would destroy the same structs twice.
class Reader {
 public:
  Reader() {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &on_error, &on_warning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// The writing counterpart of Reader, with the same ownership and the same possible nulls, which
// write_png tests itself.
class Writer {
 public:
  Writer() {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &on_error, &on_warning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() { png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr); }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// Only trivially destructible locals between setjmp and a longjmp.
bool read_header(const Reader& r, Input* in) {
  if (setjmp(png_jmpbuf(r.png()))) return false;
  // Critical chunks with a wrong CRC are used without a warning, which is much of the leniency
  // here. Ancillary chunks keep libpng's default handling.
  png_set_crc_action(r.png(), PNG_CRC_QUIET_USE, PNG_CRC_DEFAULT);
#ifdef PNG_IGNORE_ADLER32
  // A wrong checksum at the end of the compressed data then does not count as an error.
  png_set_option(r.png(), PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  // libpng takes this list as entries of five bytes, four letters and a NUL; the literal's own
  // terminator completes the third.
  static const png_byte kText[] = "tEXt\0zTXt\0iTXt";
  png_set_keep_unknown_chunks(r.png(), PNG_HANDLE_CHUNK_NEVER, kText, 3);
  png_set_chunk_malloc_max(r.png(), kDecoderMemory);
  png_set_user_limits(r.png(), kMaxSide, kMaxSide);
  png_set_read_fn(r.png(), in, &read_input);
  png_read_info(r.png(), r.info());
  // Expansion turns palettes and low-depth grey into 8-bit samples and transparency chunks into
  // alpha. It has to be requested before png_read_update_info, after which the getters in
  // repair_png report the expanded layout and row size.
  png_set_expand(r.png());
  png_set_interlace_handling(r.png());
  png_read_update_info(r.png(), r.info());
  return true;
}

// Rows decoded before an error stay; the rest stays zero.
void read_rows(const Reader& r, png_bytepp rows) {
  if (setjmp(png_jmpbuf(r.png()))) return;
  png_read_image(r.png(), rows);
}

void append_output(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  // A C++ exception must not unwind through libpng's C code, so a failed allocation is turned into
  // a libpng error.
  try {
    out->insert(out->end(), data, data + length);
  } catch (...) {
    png_error(png, "out of memory");
  }
}
void flush_output(png_structp) {}

struct Header {
  png_uint_32 width = 0, height = 0;
  int bit_depth = 8, color_type = PNG_COLOR_TYPE_RGB;
};

// Colour descriptions that keep their meaning after the expansion.
void copy_color_chunks(const Reader& r, const Writer& w) {
  double gamma = 0;
  // Each getter returns 0 when the chunk is absent, and the writer's info is then left without it.
  // All this has to happen before png_write_info.
  if (png_get_gAMA(r.png(), r.info(), &gamma)) png_set_gAMA(w.png(), w.info(), gamma);
  double wx, wy, rx, ry, gx, gy, bx, by;
  if (png_get_cHRM(r.png(), r.info(), &wx, &wy, &rx, &ry, &gx, &gy, &bx, &by)) {
    png_set_cHRM(w.png(), w.info(), wx, wy, rx, ry, gx, gy, bx, by);
  }
  int intent = 0;
  if (png_get_sRGB(r.png(), r.info(), &intent)) png_set_sRGB(w.png(), w.info(), intent);
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profile_len = 0;
  if (png_get_iCCP(r.png(), r.info(), &name, &compression, &profile, &profile_len)) {
    png_set_iCCP(w.png(), w.info(), name, compression, profile, profile_len);
  }
  png_uint_32 exif_len = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(r.png(), r.info(), &exif_len, &exif)) png_set_eXIf_1(w.png(), w.info(), exif_len, exif);
  png_uint_32 px = 0, py = 0;
  int unit = 0;
  if (png_get_pHYs(r.png(), r.info(), &px, &py, &unit)) png_set_pHYs(w.png(), w.info(), px, py, unit);
}

bool write_png(const Writer& w, const Reader* source, const Header* h, png_bytepp rows,
               std::vector<std::uint8_t>* out) {
  if (w.png() == nullptr || w.info() == nullptr) return false;
  if (setjmp(png_jmpbuf(w.png()))) return false;
  png_set_write_fn(w.png(), out, &append_output, &flush_output);
  // png_read_image has already merged the passes of an interlaced source, so the rows are complete
  // and are written without interlacing.
  png_set_IHDR(w.png(), w.info(), h->width, h->height, h->bit_depth, h->color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (source != nullptr) copy_color_chunks(*source, w);
  png_write_info(w.png(), w.info());
  png_write_image(w.png(), rows);
  png_write_end(w.png(), nullptr);
  return true;
}

std::vector<std::uint8_t> encode_placeholder() {
  const Writer w;
  std::vector<std::uint8_t> out;
  std::uint8_t pixel[3] = {0, 0, 0};
  png_bytep rows[1] = {pixel};
  const Header h{1, 1, 8, PNG_COLOR_TYPE_RGB};
  // The fixed 1 × 1 picture cannot be refused; an empty result would show as a broken picture.
  if (!write_png(w, nullptr, &h, rows, &out)) out.clear();
  return out;
}

}  // namespace

const std::vector<std::uint8_t>& black_placeholder_png() {
  static const std::vector<std::uint8_t> placeholder = encode_placeholder();
  return placeholder;
}

std::optional<std::vector<std::uint8_t>> repair_png(std::span<const std::uint8_t> data) {
  const Reader r;
  if (r.png() == nullptr || r.info() == nullptr) return std::nullopt;
  // libpng keeps a pointer to this struct and reads through it again in read_rows, so it must live
  // as long as the decoding does.
  Input in{data.data(), data.size(), 0};
  if (!read_header(r, &in)) return std::nullopt;
  Header h;
  h.width = png_get_image_width(r.png(), r.info());
  h.height = png_get_image_height(r.png(), r.info());
  h.bit_depth = png_get_bit_depth(r.png(), r.info());
  h.color_type = png_get_color_type(r.png(), r.info());
  const std::uint64_t rowbytes = png_get_rowbytes(r.png(), r.info());
  const std::uint64_t pixels = std::uint64_t{h.width} * h.height;
  // The sides alone are not enough: 16384 × 16384 passes them but has 268,435,456 pixels. Nor is
  // the pixel count: 10000 × 10000 is just allowed, yet at 8 bytes per pixel it needs 800,000,000
  // bytes, more than the 536,870,912 of kMaxBuffer.
  if (h.width == 0 || h.height == 0 || h.width > kMaxSide || h.height > kMaxSide || pixels > kMaxPixels ||
      rowbytes == 0 || rowbytes * h.height > kMaxBuffer) {
    return std::nullopt;
  }
  // The zeros are what shows for rows that are never decoded: black, or fully transparent where
  // the picture has alpha.
  std::vector<std::uint8_t> buffer(rowbytes * h.height, 0);
  std::vector<png_bytep> rows(h.height);
  for (png_uint_32 y = 0; y < h.height; ++y) rows[y] = buffer.data() + rowbytes * y;
  read_rows(r, rows.data());
  const Writer w;
  std::vector<std::uint8_t> out;
  if (!write_png(w, &r, &h, rows.data(), &out)) return std::nullopt;
  return out;
}

PictureRecord decode_png_with_fallback(std::span<const std::uint8_t> data, std::vector<ConversionWarning>& warnings) {
  const auto checked = render::check_png_with_engine(data);
  if (checked.ok()) return PictureRecord{std::vector<std::uint8_t>(data.begin(), data.end())};
  std::optional<std::vector<std::uint8_t>> repaired = repair_png(data);
  const char* note = repaired ? "retained decoded samples; unavailable samples are zero-filled"
                              : "black placeholder; original drawing extent retained";
  warnings.push_back(ConversionWarning::partial_rendering(
      "DOCX", "image", "PNG decoding failed: " + checked.error() + "; " + note));
  // Moving out of the optional leaves it engaged, and the note was chosen before. The placeholder
  // is copied, so the shared one stays intact.
  return PictureRecord{repaired ? std::move(*repaired) : black_placeholder_png()};
}

}  // namespace kestrevane::pictures
