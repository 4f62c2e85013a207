/*
 * Walks a JPEG's segments from the start-of-image marker to the first scan, gathering frame size,
 * orientation and metadata size without decoding samples. Both public readers share this walk;
 * they differ in where the last two bytes come from and in whether the scan's header must be
 * complete. Each length is checked against the data before its payload is read.
 */
#include "convert/compress/jpeg_header.h"

#include "image/exif.h"

namespace qv::convert::compress {
namespace {

constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kApp1 = 0xE1;
constexpr std::uint8_t kEoi = 0xD9;
constexpr std::uint8_t kCom = 0xFE;

bool is_metadata_marker(std::uint8_t m) { return (m >= 0xE0 && m <= 0xEF) || m == kCom; }

// C4, C8 and CC lie in the range but start no frame: Huffman tables, a reserved code and
// arithmetic conditioning.
bool is_frame_marker(std::uint8_t m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// These markers have no length field, so the walk skips just their two bytes.
bool stands_alone(std::uint8_t m) { return m == 0x01 || (m >= 0xD0 && m <= 0xD7); }

// The markers up to the first scan; `reached_scan` tells whether its header is all there.
std::optional<JpegHeader> read_markers(std::span<const std::uint8_t> d, bool& reached_scan) {
  reached_scan = false;
  if (d.size() < 4 || d[0] != 0xFF || d[1] != kSoi) return std::nullopt;
  JpegHeader header;
  bool have_frame = false;
  std::size_t at = 2;
  while (at + 4 <= d.size()) {
    if (d[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = d[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (stands_alone(marker)) {
      at += 2;
      continue;
    }
    // Big-endian, and counts its own two bytes but not the marker: 00 10 is 16, so 14 payload
    // bytes follow and the next marker is 18 bytes on.
    const std::size_t length = static_cast<std::size_t>(d[at + 2]) << 8 | d[at + 3];
    if (marker == kSos) {
      reached_scan = at + 2 + length <= d.size();
      break;
    }
    if (length < 2 || at + 2 + length > d.size()) return std::nullopt;
    const std::span<const std::uint8_t> payload = d.subspan(at + 4, length - 2);
    if (is_frame_marker(marker) && payload.size() >= 6 && !have_frame) {
      // Byte 0 is the sample precision, so the height starts at byte 1.
      header.height = static_cast<std::uint32_t>(payload[1]) << 8 | payload[2];
      header.width = static_cast<std::uint32_t>(payload[3]) << 8 | payload[4];
      header.components = payload[5];
      have_frame = true;
    } else if (marker == kApp1 && header.orientation == 1) {
      header.orientation = image::exif_orientation(payload);
    }
    if (is_metadata_marker(marker)) header.metadata_bytes += 2 + length;
    at += 2 + length;
  }
  if (!have_frame) return std::nullopt;
  return header;
}

bool is_eoi(std::uint8_t before_last, std::uint8_t last) { return before_last == 0xFF && last == kEoi; }

}  // namespace

std::optional<JpegHeader> read_jpeg_header(std::span<const std::uint8_t> d) {
  bool reached_scan = false;
  std::optional<JpegHeader> header = read_markers(d, reached_scan);
  // A header is only returned for four bytes or more, so both indexes are valid.
  if (header) header->ends_with_eoi = is_eoi(d[d.size() - 2], d[d.size() - 1]);
  return header;
}

std::optional<JpegHeader> read_jpeg_header_from_start(std::span<const std::uint8_t> head,
                                                      std::span<const std::uint8_t, 2> last_two) {
  bool reached_scan = false;
  std::optional<JpegHeader> header = read_markers(head, reached_scan);
  if (!header || !reached_scan) return std::nullopt;
  header->ends_with_eoi = is_eoi(last_two[0], last_two[1]);
  return header;
}

}  // namespace qv::convert::compress
