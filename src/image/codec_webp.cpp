// WebP through libwebp; an animation gives its first frame.
#include <dlfcn.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <cstring>
#include <memory>
#include <optional>

#include "base/library_symbols.h"
#include "image/codecs.h"

namespace qv::image::detail {

namespace {

using base::bind_symbol;

// libwebp and its demuxer are loaded when a WebP picture is first met: nearly no
// conversion has one. The header's inline entry points call the versioned ones bound here.
struct WebpCalls {
  // The types come from the libwebp headers, so calls are checked against the real signatures
  // without linking to the library.
  decltype(&::WebPGetFeaturesInternal) get_features = nullptr;
  decltype(&::WebPDecodeRGBAInto) decode_rgba_into = nullptr;
  decltype(&::WebPDecodeRGBInto) decode_rgb_into = nullptr;
  decltype(&::WebPEncodeLosslessRGBA) encode_lossless_rgba = nullptr;
  decltype(&::WebPEncodeLosslessRGB) encode_lossless_rgb = nullptr;
  // Encoder output is allocated inside libwebp and has to go back through this function.
  decltype(&::WebPFree) free = nullptr;
  decltype(&::WebPAnimDecoderOptionsInitInternal) anim_options_init = nullptr;
  decltype(&::WebPAnimDecoderNewInternal) anim_new = nullptr;
  decltype(&::WebPAnimDecoderGetNext) anim_get_next = nullptr;
  decltype(&::WebPAnimDecoderDelete) anim_delete = nullptr;
};

// Gives a table with every pointer bound or nothing at all, so callers need only one test.
std::optional<WebpCalls> load_webp() {
  // Never unloaded; the demuxer brings the codec it needs with it.
  void* codec = ::dlopen(QV_WEBP_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  // The demuxer is tried only after the codec has loaded, so the single null test below covers
  // both libraries.
  void* demux = codec != nullptr ? ::dlopen(QV_WEBPDEMUX_LIBRARY, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (demux == nullptr) return std::nullopt;
  WebpCalls calls;
  // Each symbol is looked up in the library that exports it: the animation calls in the demuxer,
  // the rest in the codec. The first one not found ends the chain.
  const bool bound = bind_symbol(codec, "WebPGetFeaturesInternal", calls.get_features) &&
                     bind_symbol(codec, "WebPDecodeRGBAInto", calls.decode_rgba_into) &&
                     bind_symbol(codec, "WebPDecodeRGBInto", calls.decode_rgb_into) &&
                     bind_symbol(codec, "WebPEncodeLosslessRGBA", calls.encode_lossless_rgba) &&
                     bind_symbol(codec, "WebPEncodeLosslessRGB", calls.encode_lossless_rgb) &&
                     bind_symbol(codec, "WebPFree", calls.free) &&
                     bind_symbol(demux, "WebPAnimDecoderOptionsInitInternal", calls.anim_options_init) &&
                     bind_symbol(demux, "WebPAnimDecoderNewInternal", calls.anim_new) &&
                     bind_symbol(demux, "WebPAnimDecoderGetNext", calls.anim_get_next) &&
                     bind_symbol(demux, "WebPAnimDecoderDelete", calls.anim_delete);
  if (!bound) return std::nullopt;
  return calls;
}

// Loads on the first call, once even with several threads, and remembers a failure, so a machine
// without the library isn't searched again for each picture.
const WebpCalls* webp_calls() {
  static const std::optional<WebpCalls> loaded = load_webp();
  return loaded ? &*loaded : nullptr;
}

base::Error no_webp_library() {
  return base::fail("WebP pictures can't be read or written: the WebP library is missing");
}

// Has no default case, so the compiler can warn when a status is added to the enum. A value
// outside the enum gets the general text at the end, as does OK.
const char* status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "invalid WebP data";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported WebP feature";
    case VP8_STATUS_SUSPENDED: return "WebP decoding suspended";
    case VP8_STATUS_USER_ABORT: return "WebP decoding aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "truncated WebP data";
    case VP8_STATUS_OK: break;
  }
  return "WebP error";
}

// Reads the header only and decodes no pixels, which makes it cheap enough for a size query. The
// version argument lets the library refuse a caller built against an incompatible header.
base::Result<WebPBitstreamFeatures> features_of(const WebpCalls& lib, Span data) {
  WebPBitstreamFeatures features{};
  const VP8StatusCode status = lib.get_features(data.data(), data.size(), &features, WEBP_DECODER_ABI_VERSION);
  if (status != VP8_STATUS_OK) return base::fail(status_text(status));
  return features;
}

// Holds the table because the delete function is found at run time.
struct AnimDecoderDeleter {
  const WebpCalls* lib;
  void operator()(WebPAnimDecoder* d) const { lib->anim_delete(d); }
};

// The animation decoder draws each frame onto the full canvas, so the result has the size of the
// whole picture even when the first frame covers just a part of it. Width and height must
// therefore be the canvas size from features_of.
base::Result<Picture> first_frame(const WebpCalls& lib, Span data, std::uint32_t width, std::uint32_t height) {
  WebPAnimDecoderOptions options;
  // Fills in the defaults, so it has to come before the two settings below, which it would
  // otherwise overwrite.
  if (!lib.anim_options_init(&options, WEBP_DEMUX_ABI_VERSION)) return base::fail("WebP library version mismatch");
  // Plain RGBA, not premultiplied, in the byte order of the picture it is copied into.
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  // Only points at the caller's bytes; the decoder reads from them for as long as it lives.
  const WebPData webp{data.data(), data.size()};
  const std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(
      lib.anim_new(&webp, &options, WEBP_DEMUX_ABI_VERSION), AnimDecoderDeleter{&lib});
  if (!decoder) return base::fail("invalid animated WebP data");
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  // The frame stays the decoder's own buffer, good until the next call or the delete, so it is
  // copied out below and never freed here.
  if (!lib.anim_get_next(decoder.get(), &frame, &timestamp) || frame == nullptr) {
    return base::fail("invalid animated WebP data");
  }
  Picture picture = blank_picture(width, height, Layout::Rgba);
  // The canvas has 4 bytes per pixel and no row padding, so one copy does it: 48 bytes for 4 x 3.
  std::memcpy(picture.pixels.data(), frame, picture.pixels.size());
  return picture;
}

}  // namespace

base::Result<ImageSize> webp_size(Span data) {
  const WebpCalls* lib = webp_calls();
  if (lib == nullptr) return no_webp_library();
  auto features = features_of(*lib, data);
  if (!features) return std::move(features).take_error();
  // The library gives signed numbers, positive once the header has been accepted.
  return ImageSize{static_cast<std::uint32_t>(features->width), static_cast<std::uint32_t>(features->height)};
}

base::Result<Picture> webp_decode(Span data) {
  const WebpCalls* lib = webp_calls();
  if (lib == nullptr) return no_webp_library();
  auto features = features_of(*lib, data);
  if (!features) return std::move(features).take_error();
  const auto width = static_cast<std::uint32_t>(features->width);
  const auto height = static_cast<std::uint32_t>(features->height);
  // Comes before either path below allocates a picture from the header's dimensions.
  if (auto limits = check_header_size(width, height); !limits) return std::move(limits).take_error();
  // Animations must branch off here: libwebp's plain decode calls don't accept them.
  if (features->has_animation) return first_frame(*lib, data, width, height);
  // The same flag picks the layout here and the decode call below, and the two must agree: a row
  // 10 pixels wide takes 40 bytes with alpha and 30 without.
  Picture picture = blank_picture(width, height, features->has_alpha ? Layout::Rgba : Layout::Rgb);
  const int stride = static_cast<int>(picture.row_bytes());
  // libwebp writes straight into the picture and checks the given size and stride before it does.
  // It returns null on failure, and the partly filled picture is then dropped.
  const std::uint8_t* decoded =
      features->has_alpha
          ? lib->decode_rgba_into(data.data(), data.size(), picture.pixels.data(), picture.pixels.size(), stride)
          : lib->decode_rgb_into(data.data(), data.size(), picture.pixels.data(), picture.pixels.size(), stride);
  if (decoded == nullptr) return base::fail("invalid WebP data");
  return picture;
}

// The encoder runs with libwebp's default settings, which may change the colours under fully
// transparent pixels; all visible pixels are kept exactly.
base::Result<Bytes> webp_encode_lossless(PictureView picture) {
  // Tested before the library is loaded, so an oversized picture gets this message either way. It
  // also keeps the sizes well within int for the casts below.
  if (picture.width > WEBP_MAX_DIMENSION || picture.height > WEBP_MAX_DIMENSION) {
    return base::fail("The image is too large for the WebP format (at most " + std::to_string(WEBP_MAX_DIMENSION) +
                      " pixels per side).");
  }
  const WebpCalls* lib = webp_calls();
  if (lib == nullptr) return no_webp_library();
  const bool alpha = has_alpha(picture.layout);
  // Only layouts other than RGB and RGBA need a converted copy.
  std::optional<Picture> converted;
  // Gray with alpha becomes RGBA and plain gray becomes RGB, as the encoder takes just these two
  // forms.
  if (picture.layout != (alpha ? Layout::Rgba : Layout::Rgb)) {
    converted = alpha ? to_rgba(picture) : to_rgb_over_white(picture);
  }
  // Points either into `converted` or at the caller's pixels, so `converted` has to live until the
  // encoding is done.
  const PictureView source = converted ? PictureView(*converted) : picture;
  std::uint8_t* output = nullptr;
  const int w = static_cast<int>(source.width), h = static_cast<int>(source.height);
  const int stride = static_cast<int>(source.stride);
  // The stride is passed along, so rows with padding between them encode properly. The result is
  // the byte count, 0 on failure, with the buffer handed over through `output`.
  const std::size_t size = alpha ? lib->encode_lossless_rgba(source.pixels.data(), w, h, stride, &output)
                                 : lib->encode_lossless_rgb(source.pixels.data(), w, h, stride, &output);
  // Takes ownership before the result is tested, so the buffer is freed on the failure path as
  // well; a null one is left alone.
  const std::unique_ptr<std::uint8_t, decltype(lib->free)> owned(output, lib->free);
  if (size == 0 || output == nullptr) return base::fail("WebP encoding failed");
  return Bytes(output, output + size);
}

}  // namespace qv::image::detail
