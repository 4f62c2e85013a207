// Little-endian fields of one metafile record. Every read is checked against the
// record's own bytes, in 64-bit arithmetic, so no offset taken from the file can reach
// past it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kestrevane::metafile {

class LeBytes {
 public:
  explicit LeBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }
  bool holds(std::uint64_t offset, std::uint64_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }

  std::optional<std::uint8_t> u8(std::uint64_t offset) const {
    if (!holds(offset, 1)) return std::nullopt;
    return bytes_[offset];
  }
  std::optional<std::uint16_t> u16(std::uint64_t offset) const {
    if (!holds(offset, 2)) return std::nullopt;
    return static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
  }
  std::optional<std::int16_t> i16(std::uint64_t offset) const {
    const auto value = u16(offset);
    if (!value) return std::nullopt;
    return static_cast<std::int16_t>(*value);
  }
  std::optional<std::uint32_t> u32(std::uint64_t offset) const {
    if (!holds(offset, 4)) return std::nullopt;
    return static_cast<std::uint32_t>(bytes_[offset]) |
           (static_cast<std::uint32_t>(bytes_[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes_[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes_[offset + 3]) << 24);
  }
  std::optional<std::int32_t> i32(std::uint64_t offset) const {
    const auto value = u32(offset);
    if (!value) return std::nullopt;
    return static_cast<std::int32_t>(*value);
  }
  std::optional<float> f32(std::uint64_t offset) const {
    const auto value = u32(offset);
    if (!value) return std::nullopt;
    return std::bit_cast<float>(*value);
  }
  // `length` bytes from `offset`; the caller has checked holds().
  std::span<const std::uint8_t> span(std::uint64_t offset, std::uint64_t length) const {
    return bytes_.subspan(offset, length);
  }
  // The same as a record of its own.
  LeBytes sub(std::uint64_t offset, std::uint64_t length) const {
    return LeBytes(bytes_.subspan(offset, length));
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace kestrevane::metafile
