// JPEG through libjpeg-turbo. Its errors arrive by longjmp, so the functions that
// call into it keep no objects with destructors in their frames.
#include <algorithm>
#include <optional>
#include <string>

#include "image/codecs.h"
#include "image/exif.h"
#include "image/jpeg_coding.h"
#include "image/jpeg_lib.h"

namespace qv::image::detail {

namespace {

using Decompress = JpegDecompress;
using Compress = JpegCompress;

bool read_header(Decompress* d, Span data, bool keep_exif) {
  if (setjmp(d->error.jump)) return false;
  jpeg_create_decompress(&d->cinfo);
  d->created = true;
  d->limit_scans();
  jpeg_mem_src(&d->cinfo, data.data(), static_cast<unsigned long>(data.size()));
  if (keep_exif) jpeg_save_markers(&d->cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&d->cinfo, TRUE);
  return true;
}

bool start(Decompress* d) {
  if (setjmp(d->error.jump)) return false;
  switch (d->cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE: d->cinfo.out_color_space = JCS_GRAYSCALE; break;
    case JCS_CMYK:
    case JCS_YCCK: d->cinfo.out_color_space = JCS_CMYK; break;
    default: d->cinfo.out_color_space = JCS_RGB; break;
  }
  jpeg_start_decompress(&d->cinfo);
  return true;
}

bool read_rows(Decompress* d, std::uint8_t* pixels, std::size_t stride) {
  if (setjmp(d->error.jump)) return false;
  while (d->cinfo.output_scanline < d->cinfo.output_height) {
    JSAMPROW row = pixels + d->cinfo.output_scanline * stride;
    jpeg_read_scanlines(&d->cinfo, &row, 1);
  }
  jpeg_finish_decompress(&d->cinfo);
  return true;
}

// Every coded block takes at least two bits in a sequential Huffman scan and one in a
// progressive one (its DC code); a file with fewer bytes left after its first scan
// header cannot hold the frame it declares, and the decoder would pad it out.
bool data_ends_early(const jpeg_decompress_struct& cinfo) {
  if (cinfo.arith_code || cinfo.src == nullptr) return false;
  std::uint64_t blocks = 0;
  for (int ci = 0; ci < cinfo.num_components; ++ci) {
    blocks += std::uint64_t{cinfo.comp_info[ci].width_in_blocks} * cinfo.comp_info[ci].height_in_blocks;
  }
  const std::uint64_t bits_needed = blocks * (cinfo.progressive_mode ? 1 : 2);
  return std::uint64_t{cinfo.src->bytes_in_buffer} * 8 < bits_needed;
}

constexpr const char* kEndsEarly = "the JPEG data ends before the picture it declares is complete";

int orientation_of(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 1) continue;
    const int o = exif_orientation(Span(m->data, m->data_length));
    if (o != 1) return o;
  }
  return 1;
}

// Adobe writes CMYK inverted; the other writers that exist store it plain.
Picture cmyk_to_rgb(const Picture& cmyk, bool inverted) {
  Picture out = blank_picture(cmyk.width, cmyk.height, Layout::Rgb);
  const std::size_t count = std::size_t{cmyk.width} * cmyk.height;
  for (std::size_t i = 0; i < count; ++i) {
    unsigned c = cmyk.pixels[i * 4], m = cmyk.pixels[i * 4 + 1], y = cmyk.pixels[i * 4 + 2],
             k = cmyk.pixels[i * 4 + 3];
    if (!inverted) {
      c = 255 - c; m = 255 - m; y = 255 - y; k = 255 - k;
    }
    out.pixels[i * 3] = static_cast<std::uint8_t>((c * k + 127) / 255);
    out.pixels[i * 3 + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    out.pixels[i * 3 + 2] = static_cast<std::uint8_t>((y * k + 127) / 255);
  }
  return out;
}

// `progress`, when given, is asked for each row before it is read; the compression is
// left unfinished when it says the row will not come.
bool compress(Compress* c, const PictureView* picture, int quality, bool fitted_tables, RowProgress* progress,
              bool* rows_missing) {
  if (setjmp(c->error.jump)) return false;
  jpeg_create_compress(&c->cinfo);
  c->created = true;
  jpeg_mem_dest(&c->cinfo, &c->buffer, &c->size);
  c->cinfo.image_width = picture->width;
  c->cinfo.image_height = picture->height;
  set_encoder_defaults(&c->cinfo, quality);
  c->cinfo.optimize_coding = fitted_tables ? TRUE : FALSE;
  jpeg_start_compress(&c->cinfo, TRUE);
  while (c->cinfo.next_scanline < c->cinfo.image_height) {
    if (progress != nullptr && !progress->wait_for(c->cinfo.next_scanline)) {
      *rows_missing = true;
      return false;
    }
    // libjpeg takes non-const rows but only reads them.
    JSAMPROW row = const_cast<JSAMPROW>(picture->row(c->cinfo.next_scanline));  // NOLINT
    jpeg_write_scanlines(&c->cinfo, &row, 1);
  }
  jpeg_finish_compress(&c->cinfo);
  return true;
}

// The smallest of libjpeg's eighths of the frame whose sides are still at least `size`;
// the DCT does the first part of a reduction for far less than resampling would.
bool scale_to_at_least(Decompress* d, ImageSize size) {
  if (setjmp(d->error.jump)) return false;
  for (unsigned num = 1; num <= 8; ++num) {
    d->cinfo.scale_num = num;
    d->cinfo.scale_denom = 8;
    jpeg_calc_output_dimensions(&d->cinfo);
    if (d->cinfo.output_width >= size.width && d->cinfo.output_height >= size.height) return true;
  }
  return true;
}

base::Result<Picture> decode(Span data, std::optional<ImageSize> at_least) {
  Decompress d;
  if (!read_header(&d, data, true)) return base::fail(d.error.message);
  // Saved markers live only until the decompression finishes.
  const int orientation = orientation_of(d.cinfo);
  if (auto limits = check_header_size(d.cinfo.image_width, d.cinfo.image_height); !limits) {
    return std::move(limits).take_error();
  }
  if (data_ends_early(d.cinfo)) return base::fail(kEndsEarly);
  if (at_least && !scale_to_at_least(&d, *at_least)) return base::fail(d.error.message);
  if (!start(&d)) return base::fail(d.error.message);
  const int components = d.cinfo.output_components;
  const Layout layout = components == 1 ? Layout::Gray : components == 4 ? Layout::Rgba : Layout::Rgb;
  if (components != 1 && components != 3 && components != 4) return base::fail("unsupported JPEG colour layout");
  Picture picture = blank_picture(d.cinfo.output_width, d.cinfo.output_height, layout);
  if (!read_rows(&d, picture.pixels.data(), picture.row_bytes())) return base::fail(d.error.message);
  if (components == 4) picture = cmyk_to_rgb(picture, d.cinfo.saw_Adobe_marker != 0);
  Picture oriented = apply_orientation(std::move(picture), orientation);
  oriented.cut_short = d.error.ended_early;
  return oriented;
}

// Rows go from the decoder to the encoder a band at a time, so the picture is never
// held whole.
constexpr JDIMENSION kBandRows = 16;

bool pass_rows(Decompress* d, Compress* c, int quality, std::uint8_t* band) {
  if (setjmp(d->error.jump)) return false;
  if (setjmp(c->error.jump)) return false;
  jpeg_create_compress(&c->cinfo);
  c->created = true;
  jpeg_mem_dest(&c->cinfo, &c->buffer, &c->size);
  c->cinfo.image_width = d->cinfo.output_width;
  c->cinfo.image_height = d->cinfo.output_height;
  set_encoder_defaults(&c->cinfo, quality);
  jpeg_start_compress(&c->cinfo, TRUE);
  const std::size_t stride = std::size_t{d->cinfo.output_width} * 3;
  JSAMPROW rows[kBandRows];
  for (JDIMENSION i = 0; i < kBandRows; ++i) rows[i] = band + i * stride;
  while (d->cinfo.output_scanline < d->cinfo.output_height) {
    const JDIMENSION got = jpeg_read_scanlines(&d->cinfo, rows, kBandRows);
    if (got == 0) break;
    jpeg_write_scanlines(&c->cinfo, rows, got);
  }
  jpeg_finish_compress(&c->cinfo);
  jpeg_finish_decompress(&d->cinfo);
  return true;
}

}  // namespace

base::Result<ImageSize> jpeg_size(Span data) {
  Decompress d;
  if (!read_header(&d, data, false)) return base::fail(d.error.message);
  return ImageSize{d.cinfo.image_width, d.cinfo.image_height};
}

base::Result<Picture> jpeg_decode(Span data) { return decode(data, std::nullopt); }

base::Result<Bytes> jpeg_encode(PictureView picture, int quality, bool fitted_tables) {
  // RGB goes to the encoder as it is; only other layouts need a converted copy.
  std::optional<Picture> converted;
  if (picture.layout != Layout::Rgb) converted = to_rgb_over_white(picture);
  const PictureView rgb = converted ? PictureView(*converted) : picture;
  Compress c;
  bool rows_missing = false;
  if (!compress(&c, &rgb, quality, fitted_tables, nullptr, &rows_missing)) return base::fail(c.error.message);
  return Bytes(c.buffer, c.buffer + c.size);
}

base::Result<Bytes> jpeg_encode_as_decoded(PictureView picture, int quality, bool fitted_tables,
                                           RowProgress& progress) {
  if (picture.layout != Layout::Rgb) return base::fail("only RGB rows are encoded as they are decoded");
  Compress c;
  bool rows_missing = false;
  if (!compress(&c, &picture, quality, fitted_tables, &progress, &rows_missing)) {
    return base::fail(rows_missing ? std::string("the picture's rows did not all decode") : c.error.message);
  }
  return Bytes(c.buffer, c.buffer + c.size);
}

}  // namespace qv::image::detail

namespace qv::image {

base::Result<void> check_jpeg_data_length(std::span<const std::uint8_t> jpeg) {
  using namespace detail;  // NOLINT: the codec's own helpers
  Decompress d;
  if (!read_header(&d, jpeg, false)) return base::fail(d.error.message);
  if (data_ends_early(d.cinfo)) return base::fail(kEndsEarly);
  return base::ok();
}

base::Result<Picture> jpeg_decode_at_least(std::span<const std::uint8_t> jpeg, ImageSize size) {
  return detail::decode(jpeg, size);
}

base::Result<std::vector<std::uint8_t>> reencode_jpeg(std::span<const std::uint8_t> jpeg, int quality) {
  using namespace detail;  // NOLINT: the codec's own helpers
  Decompress d;
  if (!read_header(&d, jpeg, false)) return base::fail(d.error.message);
  if (auto limits = check_header_size(d.cinfo.image_width, d.cinfo.image_height); !limits) {
    return std::move(limits).take_error();
  }
  if (data_ends_early(d.cinfo)) return base::fail(kEndsEarly);
  if (d.cinfo.num_components != 3) return base::fail("not a three-component JPEG");
  if (!start(&d)) return base::fail(d.error.message);
  std::vector<std::uint8_t> band(std::size_t{d.cinfo.output_width} * 3 * kBandRows);
  Compress c;
  if (!pass_rows(&d, &c, quality, band.data())) {
    return base::fail(c.error.message[0] != '\0' ? c.error.message : d.error.message);
  }
  return std::vector<std::uint8_t>(c.buffer, c.buffer + c.size);
}

}  // namespace qv::image
