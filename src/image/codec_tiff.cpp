// TIFF through libtiff, from and to memory. The first directory is read through
// libtiff's RGBA interface; written as 8-bit LZW with horizontal prediction.
#include <dlfcn.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "base/library_symbols.h"
#include "image/codecs.h"

namespace qv::image::detail {

namespace {

using qv::base::bind_symbol;

// libtiff and the five libraries it brings are loaded when a TIFF picture is first met:
// a conversion without one (nearly every office document) no longer loads them at start.
struct TiffCalls {
  // Each pointer takes its type from libtiff's header, so a call through it is type-checked like a
  // direct one, while decltype leaves the program with no link-time need for the library.
  decltype(&TIFFClientOpenExt) client_open_ext = nullptr;
  decltype(&TIFFClose) close = nullptr;
  decltype(&TIFFDefaultStripSize) default_strip_size = nullptr;
  decltype(&TIFFFlush) flush = nullptr;
  decltype(&TIFFGetField) get_field = nullptr;
  decltype(&TIFFGetFieldDefaulted) get_field_defaulted = nullptr;
  decltype(&TIFFOpenOptionsAlloc) options_alloc = nullptr;
  decltype(&TIFFOpenOptionsFree) options_free = nullptr;
  decltype(&TIFFOpenOptionsSetErrorHandlerExtR) options_set_error_handler = nullptr;
  decltype(&TIFFOpenOptionsSetWarningHandlerExtR) options_set_warning_handler = nullptr;
  decltype(&TIFFRGBAImageOK) rgba_image_ok = nullptr;
  decltype(&TIFFReadRGBAImageOriented) read_rgba_image_oriented = nullptr;
  decltype(&TIFFSetField) set_field = nullptr;
  decltype(&TIFFWriteScanline) write_scanline = nullptr;
};

// All or nothing: the result has every pointer bound, or is empty when the library or a single
// symbol is absent. That is why no call site tests a pointer before using it.
std::optional<TiffCalls> load_tiff() {
  // Never unloaded: the codecs it registers stay for the process.
  void* handle = ::dlopen(QV_TIFF_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::nullopt;
  TiffCalls calls;
  const bool bound = bind_symbol(handle, "TIFFClientOpenExt", calls.client_open_ext) &&
                     bind_symbol(handle, "TIFFClose", calls.close) &&
                     bind_symbol(handle, "TIFFDefaultStripSize", calls.default_strip_size) &&
                     bind_symbol(handle, "TIFFFlush", calls.flush) &&
                     bind_symbol(handle, "TIFFGetField", calls.get_field) &&
                     bind_symbol(handle, "TIFFGetFieldDefaulted", calls.get_field_defaulted) &&
                     bind_symbol(handle, "TIFFOpenOptionsAlloc", calls.options_alloc) &&
                     bind_symbol(handle, "TIFFOpenOptionsFree", calls.options_free) &&
                     bind_symbol(handle, "TIFFOpenOptionsSetErrorHandlerExtR", calls.options_set_error_handler) &&
                     bind_symbol(handle, "TIFFOpenOptionsSetWarningHandlerExtR", calls.options_set_warning_handler) &&
                     bind_symbol(handle, "TIFFRGBAImageOK", calls.rgba_image_ok) &&
                     bind_symbol(handle, "TIFFReadRGBAImageOriented", calls.read_rgba_image_oriented) &&
                     bind_symbol(handle, "TIFFSetField", calls.set_field) &&
                     bind_symbol(handle, "TIFFWriteScanline", calls.write_scanline);
  if (!bound) return std::nullopt;
  return calls;
}

// The local static runs load_tiff once, even when several threads get here first together. A
// failed load is kept too, so later calls return null without trying dlopen again.
const TiffCalls* tiff_calls() {
  static const std::optional<TiffCalls> loaded = load_tiff();
  return loaded ? &*loaded : nullptr;
}

base::Error no_tiff_library() { return base::fail("TIFF pictures can't be read or written: the TIFF library is missing"); }

// What libtiff's callbacks work on, passed to them as the client handle. A null `output` means
// reading from `input`; otherwise reads and writes both go to the vector. Nothing is owned here,
// so the bytes, the vector and this struct must stay in place until the TIFF handle is closed.
struct MemFile {
  Span input;
  Bytes* output = nullptr;
  // May lie past the end after a seek: on_read then gives 0, and on_write fills the gap.
  std::uint64_t pos = 0;
  // Empty means no error so far. on_error fills it, failure() reads it.
  char error[512] = "";
};

std::uint64_t file_size(const MemFile& f) { return f.output != nullptr ? f.output->size() : f.input.size(); }

tmsize_t on_read(thandle_t h, void* buf, tmsize_t size) {
  auto* f = static_cast<MemFile*>(h);
  const std::uint64_t total = file_size(*f);
  // Testing the position first also keeps `total - f->pos` below from wrapping around.
  if (size <= 0 || f->pos >= total) return 0;
  // A short count is how libtiff learns that the data ends: with 10 bytes in all, position 8 and 4
  // asked for, n is 2.
  const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), total - f->pos);
  const std::uint8_t* base = f->output != nullptr ? f->output->data() : f->input.data();
  std::memcpy(buf, base + f->pos, n);
  f->pos += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t on_write(thandle_t h, void* buf, tmsize_t size) {
  auto* f = static_cast<MemFile*>(h);
  if (f->output == nullptr || size < 0) return -1;
  const std::uint64_t end = f->pos + static_cast<std::uint64_t>(size);
  // Grows only when the write passes the end, so going back to patch earlier bytes keeps what
  // follows them. With 100 bytes held, 8 bytes at position 96 grow the vector to 104; bytes
  // skipped by a seek become zeros.
  if (end > f->output->size()) f->output->resize(end);
  std::memcpy(f->output->data() + f->pos, buf, static_cast<std::size_t>(size));
  f->pos = end;
  return size;
}

// SEEK_SET leaves the base at 0. The offset type is unsigned, so a step back arrives as a huge
// number and the wrapping addition still lands right: position 10 plus 2^64 - 4 is 6.
toff_t on_seek(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<MemFile*>(h);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = f->pos;
  if (whence == SEEK_END) base = file_size(*f);
  f->pos = base + offset;
  return f->pos;
}

// Nothing to release: the buffers belong to the caller of the codec.
int on_close(thandle_t) { return 0; }
toff_t on_size(thandle_t h) { return file_size(*static_cast<MemFile*>(h)); }
// Zero says that mapping is not on offer, so libtiff fetches its data through on_read.
int on_map(thandle_t, void**, toff_t*) { return 0; }
void on_unmap(thandle_t, void*, toff_t) {}

// Keeps the message for failure() to report. Returning nonzero tells libtiff the error is dealt
// with, so its process-wide handler doesn't print it as well.
int on_error(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* f = static_cast<MemFile*>(user);
  if (f->error[0] != '\0') return 1;  // the first error is the cause
  char text[400];
  // The arguments fit only libtiff's own format string, so that is expanded first and the module
  // name put in front in a second step. Both steps cut overlong text and still end it with a zero.
  std::vsnprintf(text, sizeof text, format, args);
  std::snprintf(f->error, sizeof f->error, "%s%s%s", module != nullptr ? module : "", module != nullptr ? ": " : "",
                text);
  return 1;
}

// Warnings are dropped; nonzero again keeps libtiff's global handler quiet.
int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Carries the call table because the close function is known only at run time. unique_ptr doesn't
// call it for a null handle.
struct Closer {
  const TiffCalls* lib;
  void operator()(TIFF* t) const { lib->close(t); }
};
using Handle = std::unique_ptr<TIFF, Closer>;

// libtiff keeps the address of `file` for its callbacks, so callers declare the MemFile before the
// Handle: it is then destroyed after the handle has closed. The options are needed only during the
// open call and are freed on return.
Handle open(const TiffCalls& lib, MemFile& file, const char* mode) {
  struct OptionsFree {
    const TiffCalls* lib;
    void operator()(TIFFOpenOptions* o) const { lib->options_free(o); }
  };
  const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(lib.options_alloc(), OptionsFree{&lib});
  if (!options) return Handle(nullptr, Closer{&lib});
  lib.options_set_error_handler(options.get(), on_error, &file);
  lib.options_set_warning_handler(options.get(), on_warning, &file);
  return Handle(lib.client_open_ext("memory", mode, &file, on_read, on_write, on_seek, on_close, on_size, on_map,
                                    on_unmap, options.get()),
                Closer{&lib});
}

// Prefers libtiff's own message; the fallback serves when a call failed without reporting one.
base::Error failure(const MemFile& file, const char* fallback) {
  return base::fail(file.error[0] != '\0' ? file.error : fallback);
}

}  // namespace

base::Result<ImageSize> tiff_size(Span data) {
  const TiffCalls* lib = tiff_calls();
  if (lib == nullptr) return no_tiff_library();
  MemFile file{data};
  // The "m" turns off memory mapping in libtiff.
  const Handle tif = open(*lib, file, "rm");
  if (!tif) return failure(file, "not a TIFF file");
  std::uint32_t w = 0, h = 0;
  // The getter is variadic and writes through the pointer in the tag's own type, so w and h must
  // be 32-bit. It returns 1 only when the tag is present.
  if (lib->get_field(tif.get(), TIFFTAG_IMAGEWIDTH, &w) != 1 || lib->get_field(tif.get(), TIFFTAG_IMAGELENGTH, &h) != 1) {
    return failure(file, "TIFF has no image dimensions");
  }
  return ImageSize{w, h};
}

// libtiff converts whatever the file stores to packed 32-bit RGBA; the loop at the end then
// narrows that to gray or RGB, with or without alpha, as the tags call for.
base::Result<Picture> tiff_decode(Span data) {
  const TiffCalls* lib = tiff_calls();
  if (lib == nullptr) return no_tiff_library();
  MemFile file{data};
  const Handle tif = open(*lib, file, "rm");
  if (!tif) return failure(file, "not a TIFF file");
  std::uint32_t w = 0, h = 0;
  if (lib->get_field(tif.get(), TIFFTAG_IMAGEWIDTH, &w) != 1 || lib->get_field(tif.get(), TIFFTAG_IMAGELENGTH, &h) != 1) {
    return failure(file, "TIFF has no image dimensions");
  }
  // Has to come before the raster is allocated, as its size rests on nothing but these two header
  // numbers.
  if (auto limits = check_header_size(w, h); !limits) return std::move(limits).take_error();
  char message[1024] = "";
  if (lib->rgba_image_ok(tif.get(), message) != 1) return base::fail(message[0] != '\0' ? message : "unsupported TIFF");

  // These types must match the tags, since the calls below are variadic too. `extra` will point
  // into memory of the TIFF handle and is good only while that is open.
  std::uint16_t extra_count = 0, photometric = PHOTOMETRIC_RGB, samples = 3;
  std::uint16_t* extra = nullptr;
  lib->get_field_defaulted(tif.get(), TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
  lib->get_field_defaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  lib->get_field_defaulted(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
  // Only the first extra sample is looked at, and one of unspecified meaning doesn't count as
  // alpha.
  const bool alpha = extra_count > 0 && extra != nullptr &&
                     (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA);
  // Gray means one sample is left once the extras are taken off: 2 samples with 1 extra is gray
  // with alpha. A palette picture has one sample too, so the photometric tag must agree; palettes
  // come out as RGB.
  const bool gray = samples - extra_count == 1 &&
                    (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE);

  // Widened before multiplying: in 32 bits, 65536 x 65536 would be 0. The zero fill is what makes
  // unread rows blank.
  std::vector<std::uint32_t> raster(std::size_t{w} * h);
  // Stopping at the first strip that cannot be read leaves the rest blank; going on would
  // repeat the last good strip's rows in its place.
  bool cut_short = false;
  // Top-left orientation puts the first row first, the order the copy loop below relies on. The
  // final 1 asks libtiff to stop at the first error.
  if (lib->read_rgba_image_oriented(tif.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 1) != 1) {
    // A file that ends early still holds the picture up to there, as viewers show it.
    cut_short = std::strstr(file.error, "Read error") != nullptr;
    // Other damage is read past, as far as the library goes.
    file.error[0] = '\0';
    // The second pass, with the stop flag at 0, runs only for damage other than an early end. The
    // message was cleared first because on_error keeps just the first one, and a failure here
    // should report its own.
    if (!cut_short && lib->read_rgba_image_oriented(tif.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0) != 1) {
      return failure(file, "couldn't read the TIFF image");
    }
  }
  const Layout layout = gray ? (alpha ? Layout::GrayAlpha : Layout::Gray) : (alpha ? Layout::Rgba : Layout::Rgb);
  Picture picture = blank_picture(w, h, layout);
  const int n = channels(layout);
  for (std::size_t i = 0; i < raster.size(); ++i) {
    const std::uint32_t px = raster[i];
    std::uint32_t r = TIFFGetR(px), g = TIFFGetG(px), b = TIFFGetB(px);
    const std::uint32_t a = TIFFGetA(px);
    // The RGBA interface hands alpha over premultiplied.
    if (alpha && a != 0 && a != 255) {
      // Divides the alpha back out, rounding to nearest: 64 at alpha 128 gives (16320 + 64) / 128
      // = 128. A colour above its alpha would pass 255, hence the cap. Alpha 0 is left out because
      // it can't be divided by, 255 because nothing would change.
      r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
      g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
      b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
    }
    // Treats the pixels as one run without gaps between rows: in RGBA, pixel 5 starts at byte 20.
    std::uint8_t* o = &picture.pixels[i * static_cast<std::size_t>(n)];
    if (gray) {
      // In a gray picture the three colours are equal, so red stands for all of them.
      o[0] = static_cast<std::uint8_t>(r);
      if (alpha) o[1] = static_cast<std::uint8_t>(a);
    } else {
      o[0] = static_cast<std::uint8_t>(r);
      o[1] = static_cast<std::uint8_t>(g);
      o[2] = static_cast<std::uint8_t>(b);
      if (alpha) o[3] = static_cast<std::uint8_t>(a);
    }
  }
  // The decode still counts as a success; this flag is how the caller learns that rows are
  // missing.
  picture.cut_short = cut_short;
  return picture;
}

base::Result<Bytes> tiff_encode(PictureView picture) {
  const TiffCalls* lib = tiff_calls();
  if (lib == nullptr) return no_tiff_library();
  Bytes out;
  MemFile file;
  file.output = &out;
  {
    // The inner block closes the handle before `out` is returned, because closing may still write
    // to it or record an error.
    const Handle tif = open(*lib, file, "w");
    if (!tif) return failure(file, "couldn't start the TIFF file");
    const int n = channels(picture.layout);
    const bool gray = picture.layout == Layout::Gray || picture.layout == Layout::GrayAlpha;
    TIFF* t = tif.get();
    lib->set_field(t, TIFFTAG_IMAGEWIDTH, picture.width);
    lib->set_field(t, TIFFTAG_IMAGELENGTH, picture.height);
    lib->set_field(t, TIFFTAG_BITSPERSAMPLE, 8);
    lib->set_field(t, TIFFTAG_SAMPLESPERPIXEL, n);
    lib->set_field(t, TIFFTAG_PHOTOMETRIC, gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    lib->set_field(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (has_alpha(picture.layout)) {
      // Unassociated alpha: the colours are stored as they are, not multiplied by it.
      const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
      lib->set_field(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    lib->set_field(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Must follow the compression tag: libtiff knows the predictor tag only once the LZW codec is
    // set up.
    lib->set_field(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // The default depends on the bytes in a row, so width, bit depth and samples have to be set by
    // now. The 0 leaves the choice to libtiff.
    lib->set_field(t, TIFFTAG_ROWSPERSTRIP, lib->default_strip_size(t, 0));
    // libtiff may work on the row in place (prediction), so it gets a copy.
    std::vector<std::uint8_t> row(picture.row_bytes());
    // Rows go in order from the top, as compressed strips can't be filled at random.
    for (std::uint32_t y = 0; y < picture.height; ++y) {
      std::memcpy(row.data(), picture.row(y), row.size());
      if (lib->write_scanline(t, row.data(), y, 0) != 1) return failure(file, "couldn't write the TIFF image");
    }
    // Writes out the last strip and the directory while a failure can still be returned; TIFFClose
    // gives no result.
    if (lib->flush(t) != 1) return failure(file, "couldn't write the TIFF image");
  }
  // Catches an error that was reported only through on_error, including one raised during the
  // close.
  if (file.error[0] != '\0') return base::fail(file.error);
  return out;
}

}  // namespace qv::image::detail
