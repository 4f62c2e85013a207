// Record layouts of the ZIP format shared by the reader and the writer. Internal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qv::zip::format {

// put32 writes the low byte first, so this one appears in the archive as 50 4B 03 04.
inline constexpr std::uint32_t local_header_sig = 0x04034b50;
inline constexpr std::uint32_t central_header_sig = 0x02014b50;
inline constexpr std::uint32_t end_of_directory_sig = 0x06054b50;
inline constexpr std::uint32_t zip64_end_sig = 0x06064b50;
inline constexpr std::uint32_t zip64_locator_sig = 0x07064b50;

// The fixed part, before the name and extra field: a 4-byte signature, five 16-bit fields, three
// 32-bit ones and two 16-bit lengths give 4 + 10 + 12 + 4 = 30.
inline constexpr std::size_t local_header_size = 30;
inline constexpr std::size_t central_header_size = 46;
inline constexpr std::size_t end_of_directory_size = 22;
inline constexpr std::size_t zip64_end_size = 56;
inline constexpr std::size_t zip64_locator_size = 20;
// The comment length is a 16-bit field, so in a well-formed archive the end record starts within
// the last 22 + 65535 = 65557 bytes.
inline constexpr std::size_t max_comment_size = 0xFFFF;

inline constexpr std::uint16_t zip64_extra_id = 0x0001;

inline constexpr std::uint16_t flag_encrypted = 0x0001;
inline constexpr std::uint16_t flag_deflate_options = 0x0006;
inline constexpr std::uint16_t flag_utf8 = 0x0800;

inline constexpr std::uint16_t version_stored = 10;
inline constexpr std::uint16_t version_deflate = 20;
inline constexpr std::uint32_t dos_directory_attribute = 0x10;

// Offsets of the fields a reader patches or re-reads.
inline constexpr std::size_t local_crc_offset = 14;

// True when [offset, offset + length) lies inside [0, size), without overflow.
constexpr bool in_bounds(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  // Testing offset first keeps size - offset from wrapping below zero. With size 100 and offset
  // 90, a length of 20 fails because 20 > 10.
  return offset <= size && length <= size - offset;
}

// Little-endian reads; the caller has checked the bounds.
inline std::uint16_t get16(std::span<const std::uint8_t> d, std::uint64_t at) {
  return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}
inline std::uint32_t get32(std::span<const std::uint8_t> d, std::uint64_t at) {
  // The high half is widened before the shift: a uint16_t would be promoted to signed int, and a
  // set top bit would overflow it.
  return static_cast<std::uint32_t>(get16(d, at)) |
         (static_cast<std::uint32_t>(get16(d, at + 2)) << 16);
}
inline std::uint64_t get64(std::span<const std::uint8_t> d, std::uint64_t at) {
  return static_cast<std::uint64_t>(get32(d, at)) |
         (static_cast<std::uint64_t>(get32(d, at + 4)) << 32);
}

inline void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}
// Overwrites bytes already in the vector, so at + 4 must not exceed out.size().
inline void set32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) {
    out[at + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
  }
}

}  // namespace qv::zip::format
