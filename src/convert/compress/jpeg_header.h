// What a JPEG's markers say before any decoding: frame size, component count, the
// EXIF orientation and how much of the file is metadata.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace qv::convert::compress {

struct JpegHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int components = 0;
  int orientation = 1;  // EXIF 1..8; 1 when absent
  // Application and comment segments before the first scan, markers included.
  std::size_t metadata_bytes = 0;
  bool ends_with_eoi = false;  // nothing follows the end-of-image marker
};

// None when the bytes hold no readable frame header before the scan.
std::optional<JpegHeader> read_jpeg_header(std::span<const std::uint8_t> jpeg);

// The same from the file's first bytes and its last two, so a large picture need not be
// read whole to be judged. None also when `head` ends before the first scan's header.
std::optional<JpegHeader> read_jpeg_header_from_start(std::span<const std::uint8_t> head,
                                                      std::span<const std::uint8_t, 2> last_two);

}  // namespace qv::convert::compress
