// How a JPEG is coded, read from its header alone, and the decodes a re-encoder uses:
// one scaled by the DCT, one streamed straight into the encoder.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "image/picture.h"

namespace qv::image {

using QuantTable = std::array<std::uint16_t, 64>;  // natural (row-major) order

enum class JpegColour : std::uint8_t { Gray, YCbCr, Rgb, Cmyk, Ycck, Other };

struct JpegComponent {
  int h_sampling = 1;
  int v_sampling = 1;
  QuantTable quant{};
  // Code counts for lengths 1..16, then the symbols; empty when the first scan does not
  // code this component.
  std::vector<std::uint8_t> dc_huffman;
  std::vector<std::uint8_t> ac_huffman;
};

struct JpegCoding {
  JpegColour colour = JpegColour::Other;
  int precision = 8;
  bool progressive = false;
  bool arithmetic = false;
  // Huffman tables made for each picture (a writer's setting; never true when read).
  bool optimised_huffman = false;
  unsigned restart_interval = 0;
  std::vector<JpegComponent> components;
};

// Everything up to the first scan; no sample is decoded.
base::Result<JpegCoding> read_jpeg_coding(std::span<const std::uint8_t> jpeg);

// What encode_jpeg writes for an RGB picture at `quality`.
JpegCoding jpeg_encoder_coding(int quality);

// Fails when the data after the first scan header is too short to code every block the
// frame declares; nothing is decoded.
base::Result<void> check_jpeg_data_length(std::span<const std::uint8_t> jpeg);

// Decoded at the smallest size libjpeg's DCT scaling gives whose sides are still at
// least `size` (of the stored frame, before any EXIF orientation), or at full size.
base::Result<Picture> jpeg_decode_at_least(std::span<const std::uint8_t> jpeg, ImageSize size);

// The picture decoded and encoded as encode_jpeg would at `quality`, at full size and
// without orientation; three-component pictures only.
base::Result<std::vector<std::uint8_t>> reencode_jpeg(std::span<const std::uint8_t> jpeg, int quality);

}  // namespace qv::image
