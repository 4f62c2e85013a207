// Records of the binary workbook format: a type and a size, each a little-endian varint
// of 7-bit groups, then the payload.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/result.h"

namespace qv::convert::richdoc {

struct Biff12Record {
  std::uint32_t type = 0;
  std::span<const std::uint8_t> data;
};

class Biff12Reader {
 public:
  explicit Biff12Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // The next record; none at the end; an error for a record that runs past the end.
  base::Result<std::optional<Biff12Record>> next();

 private:
  std::optional<std::uint32_t> varint(int max_bytes);
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Little-endian fields of a record payload, every read bounds-checked.
class Biff12Fields {
 public:
  explicit Biff12Fields(std::span<const std::uint8_t> data) : data_(data) {}
  std::optional<std::uint8_t> u8();
  std::optional<std::uint16_t> u16();
  std::optional<std::uint32_t> u32();
  std::optional<double> f64();
  // A character count and that many UTF-16 code units, as UTF-8. A count of 0xFFFFFFFF
  // (the nullable form's "none") gives the empty text.
  std::optional<std::string> wide_string();

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

}  // namespace qv::convert::richdoc
