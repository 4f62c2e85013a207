// GIF through giflib; only the first frame is decoded, onto a transparent canvas.
#include <dlfcn.h>
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "base/library_symbols.h"
#include "image/codecs.h"
#include "image/quantize.h"

namespace qv::image::detail {

namespace {

using base::bind_symbol;

// giflib is loaded when a GIF picture is first met: nearly no conversion has one.
struct GifCalls {
  // Types come from giflib's header through decltype, which doesn't evaluate its operand, so the
  // compiler checks the calls while the linker needs no giflib for them.
  decltype(&::DGifCloseFile) decode_close_file = nullptr;
  decltype(&::DGifGetExtension) decode_get_extension = nullptr;
  decltype(&::DGifGetExtensionNext) decode_get_extension_next = nullptr;
  decltype(&::DGifGetImageDesc) decode_get_image_desc = nullptr;
  decltype(&::DGifGetLine) decode_get_line = nullptr;
  decltype(&::DGifGetRecordType) decode_get_record_type = nullptr;
  decltype(&::DGifOpen) decode_open = nullptr;
  decltype(&::EGifCloseFile) encode_close_file = nullptr;
  decltype(&::EGifOpen) encode_open = nullptr;
  decltype(&::EGifPutExtension) encode_put_extension = nullptr;
  decltype(&::EGifPutImageDesc) encode_put_image_desc = nullptr;
  decltype(&::EGifPutLine) encode_put_line = nullptr;
  decltype(&::EGifPutScreenDesc) encode_put_screen_desc = nullptr;
  decltype(&::EGifSetGifVersion) encode_set_version = nullptr;
  decltype(&::GifErrorString) error_string = nullptr;
  decltype(&::GifFreeMapObject) free_map_object = nullptr;
  decltype(&::GifMakeMapObject) make_map_object = nullptr;
};

std::optional<GifCalls> load_gif() {
  // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a picture; RTLD_LOCAL
  // keeps giflib's names from resolving symbols of libraries loaded later.
  void* handle = ::dlopen(QV_GIF_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::nullopt;
  GifCalls calls;
  // All or nothing: a single missing function counts as no library, so code holding a loaded
  // GifCalls needn't test its pointers.
  const bool bound = bind_symbol(handle, "DGifCloseFile", calls.decode_close_file) &&
                     bind_symbol(handle, "DGifGetExtension", calls.decode_get_extension) &&
                     bind_symbol(handle, "DGifGetExtensionNext", calls.decode_get_extension_next) &&
                     bind_symbol(handle, "DGifGetImageDesc", calls.decode_get_image_desc) &&
                     bind_symbol(handle, "DGifGetLine", calls.decode_get_line) &&
                     bind_symbol(handle, "DGifGetRecordType", calls.decode_get_record_type) &&
                     bind_symbol(handle, "DGifOpen", calls.decode_open) &&
                     bind_symbol(handle, "EGifCloseFile", calls.encode_close_file) &&
                     bind_symbol(handle, "EGifOpen", calls.encode_open) &&
                     bind_symbol(handle, "EGifPutExtension", calls.encode_put_extension) &&
                     bind_symbol(handle, "EGifPutImageDesc", calls.encode_put_image_desc) &&
                     bind_symbol(handle, "EGifPutLine", calls.encode_put_line) &&
                     bind_symbol(handle, "EGifPutScreenDesc", calls.encode_put_screen_desc) &&
                     bind_symbol(handle, "EGifSetGifVersion", calls.encode_set_version) &&
                     bind_symbol(handle, "GifErrorString", calls.error_string) &&
                     bind_symbol(handle, "GifFreeMapObject", calls.free_map_object) &&
                     bind_symbol(handle, "GifMakeMapObject", calls.make_map_object);
  if (!bound) return std::nullopt;
  return calls;
}

const GifCalls* gif_calls() {
  // Set up once, by the first caller, while other threads wait. A failed load is remembered too
  // and isn't tried again.
  static const std::optional<GifCalls> loaded = load_gif();
  return loaded ? &*loaded : nullptr;
}

base::Error no_gif_library() { return base::fail("GIF pictures can't be read or written: the GIF library is missing"); }

// Where the decoder is in the input. giflib keeps a pointer to it as UserData, so it has to
// outlive the Decoder; in the callers it is declared first.
struct Reader {
  Span data;
  std::size_t pos = 0;
};

int on_read(GifFileType* gif, GifByteType* out, int length) {
  auto* r = static_cast<Reader*>(gif->UserData);
  // Never more than what is left, so pos can't pass the end: asked for 256 bytes with 10 left, it
  // gives 10, and giflib sees the short count as a read error.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), r->data.size() - r->pos);
  std::memcpy(out, r->data.data() + r->pos, n);
  r->pos += n;
  return static_cast<int>(n);
}

// Appends to the Bytes handed to encode_open; returning the full length tells giflib that the
// write succeeded.
int on_write(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// Carries the call table because the close function is known at run time only. As a unique_ptr's
// deleter it closes the file on whichever return the caller takes.
struct DecoderCloser {
  const GifCalls* lib;
  void operator()(GifFileType* gif) const {
    int error = 0;
    lib->decode_close_file(gif, &error);
  }
};
using Decoder = std::unique_ptr<GifFileType, DecoderCloser>;

base::Error gif_error(const GifCalls& lib, int code) {
  // giflib gives null for a code it has no text for.
  const char* text = lib.error_string(code);
  return base::fail(text != nullptr ? text : "GIF error");
}

base::Result<Decoder> open(const GifCalls& lib, Reader& reader) {
  int error = 0;
  // DGifOpen reads the signature and the screen descriptor straight away, which is why gif_size
  // needs no further call.
  Decoder gif(lib.decode_open(&reader, on_read, &error), DecoderCloser{&lib});
  if (!gif) return gif_error(lib, error);
  return gif;
}

// Reads the first frame's rows into the canvas, clipped to it.
bool read_frame(const GifCalls& lib, GifFileType* gif, int transparent, Picture& canvas) {
  // False means no colour table, an empty frame or a failed read; gif_decode tells the last apart
  // by gif->Error.
  const GifImageDesc& desc = gif->Image;
  const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
  if (map == nullptr || desc.Width <= 0 || desc.Height <= 0) return false;
  // As wide as the frame, not the canvas, because giflib writes whole frame rows into it.
  std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
  auto put_row = [&](int row) {
    const long y = static_cast<long>(desc.Top) + row;
    // A row off the canvas is dropped after it was read, as the compressed rows have to be taken
    // in order.
    if (y < 0 || y >= static_cast<long>(canvas.height)) return;
    for (int x = 0; x < desc.Width; ++x) {
      const long cx = static_cast<long>(desc.Left) + x;
      if (cx < 0 || cx >= static_cast<long>(canvas.width)) continue;
      const int index = line[static_cast<std::size_t>(x)];
      // The canvas starts transparent, so skipping a pixel leaves it so; an index beyond the
      // colour table is treated the same way.
      if (index == transparent || index >= map->ColorCount) continue;
      const GifColorType c = map->Colors[index];
      std::uint8_t* o = &canvas.pixels[(static_cast<std::size_t>(y) * canvas.width + static_cast<std::size_t>(cx)) * 4];
      o[0] = c.Red;
      o[1] = c.Green;
      o[2] = c.Blue;
      o[3] = 255;
    }
  };
  if (desc.Interlace) {
    // Interlaced rows come in four passes. With 10 rows: 0, 8, then 4, then 2, 6, then 1, 3, 5, 7,
    // 9.
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int row = kStart[pass]; row < desc.Height; row += kStep[pass]) {
        if (lib.decode_get_line(gif, line.data(), desc.Width) != GIF_OK) return false;
        put_row(row);
      }
    }
  } else {
    for (int row = 0; row < desc.Height; ++row) {
      if (lib.decode_get_line(gif, line.data(), desc.Width) != GIF_OK) return false;
      put_row(row);
    }
  }
  return true;
}

}  // namespace

base::Result<ImageSize> gif_size(Span data) {
  const GifCalls* calls = gif_calls();
  if (calls == nullptr) return no_gif_library();
  Reader reader{data};
  auto gif = open(*calls, reader);
  if (!gif) return std::move(gif).take_error();
  return ImageSize{static_cast<std::uint32_t>((*gif)->SWidth), static_cast<std::uint32_t>((*gif)->SHeight)};
}

base::Result<Picture> gif_decode(Span data) {
  const GifCalls* calls = gif_calls();
  if (calls == nullptr) return no_gif_library();
  const GifCalls& lib = *calls;
  Reader reader{data};
  auto opened = open(lib, reader);
  if (!opened) return std::move(opened).take_error();
  GifFileType* gif = opened->get();
  // Negative sides become 0 before the cast, which would otherwise turn them into huge numbers.
  if (auto limits = check_header_size(static_cast<std::uint64_t>(std::max(gif->SWidth, 0)),
                                      static_cast<std::uint64_t>(std::max(gif->SHeight, 0)));
      !limits) {
    return std::move(limits).take_error();
  }
  // No colour index is negative, so -1 means no transparent colour.
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (lib.decode_get_record_type(gif, &type) != GIF_OK) return gif_error(lib, gif->Error);
    if (type == TERMINATE_RECORD_TYPE) return base::fail("GIF has no image");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (lib.decode_get_extension(gif, &code, &ext) != GIF_OK) return gif_error(lib, gif->Error);
      // ext[0] is the block's length, the low bit of ext[1] says a transparent colour is set and
      // ext[4] is its index.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4 && (ext[1] & 1) != 0) transparent = ext[4];
      // The remaining sub-blocks have to be read up to the null that ends them, or the next record
      // would be sought in the middle of this one.
      while (ext != nullptr) {
        if (lib.decode_get_extension_next(gif, &ext) != GIF_OK) return gif_error(lib, gif->Error);
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (lib.decode_get_image_desc(gif) != GIF_OK) return gif_error(lib, gif->Error);
    // The frame's own size counts too: its line buffer is sized by it.
    if (auto limits = check_header_size(static_cast<std::uint64_t>(std::max(gif->Image.Width, 0)),
                                        static_cast<std::uint64_t>(std::max(gif->Image.Height, 0)));
        !limits) {
      return std::move(limits).take_error();
    }
    Picture canvas = blank_picture(static_cast<std::uint32_t>(gif->SWidth), static_cast<std::uint32_t>(gif->SHeight),
                                   Layout::Rgba);
    if (!read_frame(lib, gif, transparent, canvas)) {
      return gif->Error != 0 ? gif_error(lib, gif->Error) : base::fail("GIF frame has no colour table");
    }
    return canvas;
  }
}

base::Result<Bytes> gif_encode(PictureView picture) {
  if (picture.width > 65535 || picture.height > 65535) return base::fail("The image is too large for the GIF format.");
  const GifCalls* calls = gif_calls();
  if (calls == nullptr) return no_gif_library();
  const GifCalls& lib = *calls;
  const PaletteImage indexed = quantize(picture);
  // A GIF colour table has a power of two entries, at least 2: 5 colours need 3 bits, so 8
  // entries, the last 3 black.
  int bits = 1;
  while ((1U << bits) < indexed.palette.size()) ++bits;
  std::vector<GifColorType> colours(std::size_t{1} << bits, GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < indexed.palette.size(); ++i) {
    colours[i] = {indexed.palette[i][0], indexed.palette[i][1], indexed.palette[i][2]};
  }
  struct MapFree {
    const GifCalls* lib;
    void operator()(ColorMapObject* m) const { lib->free_map_object(m); }
  };
  const std::unique_ptr<ColorMapObject, MapFree> map(lib.make_map_object(1 << bits, colours.data()), MapFree{&lib});
  if (!map) return base::fail("out of memory");

  Bytes out;
  int error = 0;
  GifFileType* gif = lib.encode_open(&out, on_write, &error);
  if (gif == nullptr) return gif_error(lib, error);
  // Once the file is open every return goes through here, so it is closed once. gif->Error is
  // saved first because closing frees gif.
  auto close = [&](bool ok) -> base::Result<Bytes> {
    const int failed = gif->Error;
    int close_error = 0;
    const bool closed = lib.encode_close_file(gif, &close_error) == GIF_OK;
    if (!ok) return gif_error(lib, failed);
    // Closing writes the trailer, so a failed close means an unfinished file.
    if (!closed) return gif_error(lib, close_error);
    return std::move(out);
  };
  const int w = static_cast<int>(picture.width), h = static_cast<int>(picture.height);
  // Selects GIF89a, which the transparency block needs; the version is written with the screen
  // descriptor, so this comes first.
  lib.encode_set_version(gif, true);
  if (lib.encode_put_screen_desc(gif, w, h, bits, 0, map.get()) != GIF_OK) return close(false);
  if (indexed.transparent) {
    // Flags with the transparency bit, two bytes of delay, then the colour's index. The block
    // applies to the image after it, so it is written before the image descriptor.
    const GifByteType gce[4] = {0x01, 0, 0, *indexed.transparent};
    if (lib.encode_put_extension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce) != GIF_OK) return close(false);
  }
  // No colour table of its own, so the frame uses the one from the screen descriptor.
  if (lib.encode_put_image_desc(gif, 0, 0, w, h, false, nullptr) != GIF_OK) return close(false);
  for (int y = 0; y < h; ++y) {
    // giflib takes non-const rows but only reads them.
    auto* row = const_cast<GifPixelType*>(indexed.indices.data() + static_cast<std::size_t>(y) * picture.width);  // NOLINT
    if (lib.encode_put_line(gif, row, w) != GIF_OK) return close(false);
  }
  return close(true);
}

}  // namespace qv::image::detail
