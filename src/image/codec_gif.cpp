// GIF through giflib; only the first frame is decoded, onto a transparent canvas.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "image/codecs.h"
#include "image/quantize.h"

namespace qv::image::detail {

namespace {

struct Reader {
  Span data;
  std::size_t pos = 0;
};

int on_read(GifFileType* gif, GifByteType* out, int length) {
  auto* r = static_cast<Reader*>(gif->UserData);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), r->data.size() - r->pos);
  std::memcpy(out, r->data.data() + r->pos, n);
  r->pos += n;
  return static_cast<int>(n);
}

int on_write(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

struct DecoderCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using Decoder = std::unique_ptr<GifFileType, DecoderCloser>;

base::Error gif_error(int code) {
  const char* text = GifErrorString(code);
  return base::fail(text != nullptr ? text : "GIF error");
}

base::Result<Decoder> open(Reader& reader) {
  int error = 0;
  Decoder gif(DGifOpen(&reader, on_read, &error));
  if (!gif) return gif_error(error);
  return gif;
}

// Reads the first frame's rows into the canvas, clipped to it.
bool read_frame(GifFileType* gif, int transparent, Picture& canvas) {
  const GifImageDesc& desc = gif->Image;
  const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
  if (map == nullptr || desc.Width <= 0 || desc.Height <= 0) return false;
  std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
  auto put_row = [&](int row) {
    const long y = static_cast<long>(desc.Top) + row;
    if (y < 0 || y >= static_cast<long>(canvas.height)) return;
    for (int x = 0; x < desc.Width; ++x) {
      const long cx = static_cast<long>(desc.Left) + x;
      if (cx < 0 || cx >= static_cast<long>(canvas.width)) continue;
      const int index = line[static_cast<std::size_t>(x)];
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
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int row = kStart[pass]; row < desc.Height; row += kStep[pass]) {
        if (DGifGetLine(gif, line.data(), desc.Width) != GIF_OK) return false;
        put_row(row);
      }
    }
  } else {
    for (int row = 0; row < desc.Height; ++row) {
      if (DGifGetLine(gif, line.data(), desc.Width) != GIF_OK) return false;
      put_row(row);
    }
  }
  return true;
}

}  // namespace

base::Result<ImageSize> gif_size(Span data) {
  Reader reader{data};
  auto gif = open(reader);
  if (!gif) return std::move(gif).take_error();
  return ImageSize{static_cast<std::uint32_t>((*gif)->SWidth), static_cast<std::uint32_t>((*gif)->SHeight)};
}

base::Result<Picture> gif_decode(Span data) {
  Reader reader{data};
  auto opened = open(reader);
  if (!opened) return std::move(opened).take_error();
  GifFileType* gif = opened->get();
  if (auto limits = check_header_size(static_cast<std::uint64_t>(std::max(gif->SWidth, 0)),
                                      static_cast<std::uint64_t>(std::max(gif->SHeight, 0)));
      !limits) {
    return std::move(limits).take_error();
  }
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return gif_error(gif->Error);
    if (type == TERMINATE_RECORD_TYPE) return base::fail("GIF has no image");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return gif_error(gif->Error);
      if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4 && (ext[1] & 1) != 0) transparent = ext[4];
      while (ext != nullptr) {
        if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return gif_error(gif->Error);
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) != GIF_OK) return gif_error(gif->Error);
    // The frame's own size counts too: its line buffer is sized by it.
    if (auto limits = check_header_size(static_cast<std::uint64_t>(std::max(gif->Image.Width, 0)),
                                        static_cast<std::uint64_t>(std::max(gif->Image.Height, 0)));
        !limits) {
      return std::move(limits).take_error();
    }
    Picture canvas = blank_picture(static_cast<std::uint32_t>(gif->SWidth), static_cast<std::uint32_t>(gif->SHeight),
                                   Layout::Rgba);
    if (!read_frame(gif, transparent, canvas)) {
      return gif->Error != 0 ? gif_error(gif->Error) : base::fail("GIF frame has no colour table");
    }
    return canvas;
  }
}

base::Result<Bytes> gif_encode(PictureView picture) {
  if (picture.width > 65535 || picture.height > 65535) return base::fail("The image is too large for the GIF format.");
  const PaletteImage indexed = quantize(picture);
  int bits = 1;
  while ((1U << bits) < indexed.palette.size()) ++bits;
  std::vector<GifColorType> colours(std::size_t{1} << bits, GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < indexed.palette.size(); ++i) {
    colours[i] = {indexed.palette[i][0], indexed.palette[i][1], indexed.palette[i][2]};
  }
  struct MapFree {
    void operator()(ColorMapObject* m) const { GifFreeMapObject(m); }
  };
  const std::unique_ptr<ColorMapObject, MapFree> map(GifMakeMapObject(1 << bits, colours.data()));
  if (!map) return base::fail("out of memory");

  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, on_write, &error);
  if (gif == nullptr) return gif_error(error);
  auto close = [&](bool ok) -> base::Result<Bytes> {
    const int failed = gif->Error;
    int close_error = 0;
    const bool closed = EGifCloseFile(gif, &close_error) == GIF_OK;
    if (!ok) return gif_error(failed);
    if (!closed) return gif_error(close_error);
    return std::move(out);
  };
  const int w = static_cast<int>(picture.width), h = static_cast<int>(picture.height);
  EGifSetGifVersion(gif, true);
  if (EGifPutScreenDesc(gif, w, h, bits, 0, map.get()) != GIF_OK) return close(false);
  if (indexed.transparent) {
    const GifByteType gce[4] = {0x01, 0, 0, *indexed.transparent};
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce) != GIF_OK) return close(false);
  }
  if (EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) != GIF_OK) return close(false);
  for (int y = 0; y < h; ++y) {
    // giflib takes non-const rows but only reads them.
    auto* row = const_cast<GifPixelType*>(indexed.indices.data() + static_cast<std::size_t>(y) * picture.width);  // NOLINT
    if (EGifPutLine(gif, row, w) != GIF_OK) return close(false);
  }
  return close(true);
}

}  // namespace qv::image::detail
