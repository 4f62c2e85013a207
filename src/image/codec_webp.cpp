// WebP through libwebp; an animation gives its first frame.
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <cstring>
#include <memory>
#include <optional>

#include "image/codecs.h"

namespace qv::image::detail {

namespace {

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

base::Result<WebPBitstreamFeatures> features_of(Span data) {
  WebPBitstreamFeatures features{};
  const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
  if (status != VP8_STATUS_OK) return base::fail(status_text(status));
  return features;
}

struct AnimDecoderDeleter {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

base::Result<Picture> first_frame(Span data, std::uint32_t width, std::uint32_t height) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return base::fail("WebP library version mismatch");
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData webp{data.data(), data.size()};
  const std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(WebPAnimDecoderNew(&webp, &options));
  if (!decoder) return base::fail("invalid animated WebP data");
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp) || frame == nullptr) {
    return base::fail("invalid animated WebP data");
  }
  Picture picture = blank_picture(width, height, Layout::Rgba);
  std::memcpy(picture.pixels.data(), frame, picture.pixels.size());
  return picture;
}

}  // namespace

base::Result<ImageSize> webp_size(Span data) {
  auto features = features_of(data);
  if (!features) return std::move(features).take_error();
  return ImageSize{static_cast<std::uint32_t>(features->width), static_cast<std::uint32_t>(features->height)};
}

base::Result<Picture> webp_decode(Span data) {
  auto features = features_of(data);
  if (!features) return std::move(features).take_error();
  const auto width = static_cast<std::uint32_t>(features->width);
  const auto height = static_cast<std::uint32_t>(features->height);
  if (auto limits = check_header_size(width, height); !limits) return std::move(limits).take_error();
  if (features->has_animation) return first_frame(data, width, height);
  Picture picture = blank_picture(width, height, features->has_alpha ? Layout::Rgba : Layout::Rgb);
  const int stride = static_cast<int>(picture.row_bytes());
  const std::uint8_t* decoded =
      features->has_alpha
          ? WebPDecodeRGBAInto(data.data(), data.size(), picture.pixels.data(), picture.pixels.size(), stride)
          : WebPDecodeRGBInto(data.data(), data.size(), picture.pixels.data(), picture.pixels.size(), stride);
  if (decoded == nullptr) return base::fail("invalid WebP data");
  return picture;
}

base::Result<Bytes> webp_encode_lossless(PictureView picture) {
  if (picture.width > WEBP_MAX_DIMENSION || picture.height > WEBP_MAX_DIMENSION) {
    return base::fail("The image is too large for the WebP format (at most " + std::to_string(WEBP_MAX_DIMENSION) +
                      " pixels per side).");
  }
  const bool alpha = has_alpha(picture.layout);
  // Only layouts other than RGB and RGBA need a converted copy.
  std::optional<Picture> converted;
  if (picture.layout != (alpha ? Layout::Rgba : Layout::Rgb)) {
    converted = alpha ? to_rgba(picture) : to_rgb_over_white(picture);
  }
  const PictureView source = converted ? PictureView(*converted) : picture;
  std::uint8_t* output = nullptr;
  const int w = static_cast<int>(source.width), h = static_cast<int>(source.height);
  const int stride = static_cast<int>(source.stride);
  const std::size_t size = alpha ? WebPEncodeLosslessRGBA(source.pixels.data(), w, h, stride, &output)
                                 : WebPEncodeLosslessRGB(source.pixels.data(), w, h, stride, &output);
  const std::unique_ptr<std::uint8_t, decltype(&WebPFree)> owned(output, &WebPFree);
  if (size == 0 || output == nullptr) return base::fail("WebP encoding failed");
  return Bytes(output, output + size);
}

}  // namespace qv::image::detail
