// JPEG through libjpeg-turbo. Its errors arrive by longjmp, so the functions that
// call into it keep no objects with destructors in their frames.
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <optional>
#include <string>

#include "convert/image/codecs.h"
#include "convert/image/exif.h"

namespace qv::convert::image::detail {

namespace {

// mgr has to stay the first member: on_error gets libjpeg's pointer to it and casts that back to
// the whole ErrorState to reach jump and message.
struct ErrorState {
  jpeg_error_mgr mgr{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = "";
};

void on_error(j_common_ptr cinfo) {
  auto* state = reinterpret_cast<ErrorState*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, state->message);
  // libjpeg requires error_exit not to return. The jump lands in the setjmp of whichever wrapper
  // is running, and each wrapper sets its own, because a jmp_buf is dead once the function that
  // filled it has returned.
  std::longjmp(state->jump, 1);
}

// Replaces libjpeg's handler for warnings and traces, so nothing reaches stderr and recoverable
// damage in the data does not stop a decode.
void on_message(j_common_ptr, int) {}

struct Decompress {
  ErrorState error;
  jpeg_decompress_struct cinfo{};
  // Set only once jpeg_create_decompress has returned, so the destructor leaves alone a struct
  // that was never set up.
  bool created = false;
  Decompress() {
    // The error manager must be in place before jpeg_create_decompress, which can itself report an
    // error through it.
    cinfo.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = on_error;
    error.mgr.emit_message = on_message;
  }
  ~Decompress() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
  // cinfo.err points into this same object, so a copy would report its errors into the original.
  Decompress(const Decompress&) = delete;
  Decompress& operator=(const Decompress&) = delete;
};

bool read_header(Decompress* d, Span data, bool keep_exif) {
  if (setjmp(d->error.jump)) return false;
  jpeg_create_decompress(&d->cinfo);
  d->created = true;
  // The source reads straight from data without copying it, so the bytes must outlive every later
  // call on d. Empty input is a libjpeg error and comes back as false.
  jpeg_mem_src(&d->cinfo, data.data(), static_cast<unsigned long>(data.size()));
  // Markers are kept only if asked for before the header is read. APP1 is where Exif lives, and
  // 0xFFFF is enough for the longest segment a JPEG can hold.
  if (keep_exif) jpeg_save_markers(&d->cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&d->cinfo, TRUE);
  return true;
}

bool start(Decompress* d) {
  if (setjmp(d->error.jump)) return false;
  switch (d->cinfo.jpeg_color_space) {
    // libjpeg turns YCCK into CMYK but neither of them into RGB, so both leave here as four
    // components and cmyk_to_rgb does the rest.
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
    // output_scanline advances with each row read, so it serves as both loop counter and row
    // index. stride must cover a full row of output components.
    JSAMPROW row = pixels + d->cinfo.output_scanline * stride;
    jpeg_read_scanlines(&d->cinfo, &row, 1);
  }
  jpeg_finish_decompress(&d->cinfo);
  return true;
}

int orientation_of(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    // APP1 also carries other data such as XMP, and a file may have several, so the search goes on
    // until one gives an orientation other than 1, the upright default.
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
    // The formula below wants 255 to mean no ink, which is how inverted files already store it;
    // plain samples are flipped first.
    if (!inverted) {
      c = 255 - c; m = 255 - m; y = 255 - y; k = 255 - k;
    }
    // Adding 127 rounds to nearest: plain c 0 and k 127 become 255 and 128, and (255 * 128 + 127)
    // / 255 gives 128.
    out.pixels[i * 3] = static_cast<std::uint8_t>((c * k + 127) / 255);
    out.pixels[i * 3 + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    out.pixels[i * 3 + 2] = static_cast<std::uint8_t>((y * k + 127) / 255);
  }
  return out;
}

struct Compress {
  ErrorState error;
  jpeg_compress_struct cinfo{};
  bool created = false;
  // Null and zero make jpeg_mem_dest allocate the output itself.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  Compress() {
    cinfo.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = on_error;
    error.mgr.emit_message = on_message;
  }
  ~Compress() {
    if (created) jpeg_destroy_compress(&cinfo);
    std::free(buffer);  // NOLINT: allocated by jpeg_mem_dest
  }
  Compress(const Compress&) = delete;
  Compress& operator=(const Compress&) = delete;
};

bool compress(Compress* c, const PictureView* picture, int quality) {
  if (setjmp(c->error.jump)) return false;
  jpeg_create_compress(&c->cinfo);
  c->created = true;
  jpeg_mem_dest(&c->cinfo, &c->buffer, &c->size);
  c->cinfo.image_width = picture->width;
  c->cinfo.image_height = picture->height;
  c->cinfo.input_components = 3;
  c->cinfo.in_color_space = JCS_RGB;
  // Needs in_color_space set beforehand, and must precede jpeg_set_quality because it resets the
  // quantization tables.
  jpeg_set_defaults(&c->cinfo);
  jpeg_set_quality(&c->cinfo, quality, TRUE);
  jpeg_start_compress(&c->cinfo, TRUE);
  while (c->cinfo.next_scanline < c->cinfo.image_height) {
    // libjpeg takes non-const rows but only reads them.
    JSAMPROW row = const_cast<JSAMPROW>(picture->row(c->cinfo.next_scanline));  // NOLINT
    jpeg_write_scanlines(&c->cinfo, &row, 1);
  }
  jpeg_finish_compress(&c->cinfo);
  return true;
}

}  // namespace

base::Result<ImageSize> jpeg_size(Span data) {
  Decompress d;
  if (!read_header(&d, data, false)) return base::fail(d.error.message);
  // The size as stored, before the Exif orientation that jpeg_decode applies.
  return ImageSize{d.cinfo.image_width, d.cinfo.image_height};
}

base::Result<Picture> jpeg_decode(Span data) {
  Decompress d;
  if (!read_header(&d, data, true)) return base::fail(d.error.message);
  // Saved markers live only until the decompression finishes.
  const int orientation = orientation_of(d.cinfo);
  // Checked before blank_picture allocates, since the header alone decides how much memory that
  // takes.
  if (auto limits = check_header_size(d.cinfo.image_width, d.cinfo.image_height); !limits) {
    return std::move(limits).take_error();
  }
  if (!start(&d)) return base::fail(d.error.message);
  const int components = d.cinfo.output_components;
  // For four components Rgba is only a container of the right width: it holds CMYK until
  // cmyk_to_rgb replaces the picture.
  const Layout layout = components == 1 ? Layout::Gray : components == 4 ? Layout::Rgba : Layout::Rgb;
  if (components != 1 && components != 3 && components != 4) return base::fail("unsupported JPEG colour layout");
  Picture picture = blank_picture(d.cinfo.output_width, d.cinfo.output_height, layout);
  if (!read_rows(&d, picture.pixels.data(), picture.row_bytes())) return base::fail(d.error.message);
  if (components == 4) picture = cmyk_to_rgb(picture, d.cinfo.saw_Adobe_marker != 0);
  return apply_orientation(std::move(picture), orientation);
}

base::Result<Bytes> jpeg_encode(PictureView picture, int quality) {
  // RGB goes to the encoder as it is; only other layouts need a converted copy.
  std::optional<Picture> converted;
  if (picture.layout != Layout::Rgb) converted = to_rgb_over_white(picture);
  // The view borrows from converted, which therefore has to live until compress returns.
  const PictureView rgb = converted ? PictureView(*converted) : picture;
  Compress c;
  if (!compress(&c, &rgb, quality)) return base::fail(c.error.message);
  // Copies the bytes out before c's destructor frees the buffer.
  return Bytes(c.buffer, c.buffer + c.size);
}

}  // namespace qv::convert::image::detail
