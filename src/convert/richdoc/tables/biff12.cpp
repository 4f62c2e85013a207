/*
 * Splits a binary workbook stream into records and decodes the fields inside a payload. The reader
 * and the field decoder each keep a position that moves forward as values are read; record
 * payloads are views into the input, which must outlive them.
 */
#include "convert/richdoc/tables/biff12.h"

#include <bit>
#include <cstring>

#include "base/utf8.h"

namespace qv::convert::richdoc {

// Low group first: bytes 0x80 0x01 give 0 + (1 << 7) = 128. After max_bytes the value is returned
// even if the last byte has its continuation bit set.
std::optional<std::uint32_t> Biff12Reader::varint(int max_bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < max_bytes; ++i) {
    if (pos_ >= bytes_.size()) return std::nullopt;
    const std::uint8_t byte = bytes_[pos_++];
    value |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return value;
  }
  return value;
}

base::Result<std::optional<Biff12Record>> Biff12Reader::next() {
  if (pos_ >= bytes_.size()) return std::optional<Biff12Record>();
  const std::optional<std::uint32_t> type = varint(2);
  const std::optional<std::uint32_t> size = varint(4);
  // The position never passes the end, so the subtraction can't wrap.
  if (!type || !size || *size > bytes_.size() - pos_) return base::fail("Malformed record in the binary workbook.");
  Biff12Record record{*type, bytes_.subspan(pos_, *size)};
  pos_ += *size;
  return std::optional<Biff12Record>(record);
}

std::optional<std::uint8_t> Biff12Fields::u8() {
  if (data_.size() - pos_ < 1) return std::nullopt;
  return data_[pos_++];
}

std::optional<std::uint16_t> Biff12Fields::u16() {
  if (data_.size() - pos_ < 2) return std::nullopt;
  const auto value = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
  pos_ += 2;
  return value;
}

std::optional<std::uint32_t> Biff12Fields::u32() {
  if (data_.size() - pos_ < 4) return std::nullopt;
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | data_[pos_ + static_cast<std::size_t>(i)];
  pos_ += 4;
  return value;
}

std::optional<double> Biff12Fields::f64() {
  if (data_.size() - pos_ < 8) return std::nullopt;
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | data_[pos_ + static_cast<std::size_t>(i)];
  pos_ += 8;
  return std::bit_cast<double>(bits);
}

std::optional<std::string> Biff12Fields::wide_string() {
  const std::optional<std::uint32_t> count = u32();
  if (!count) return std::nullopt;
  if (*count == 0xFFFFFFFF) return std::string();
  // Dividing the remaining bytes avoids the overflow that doubling the count could cause, and
  // bounds the allocation below.
  if (*count > (data_.size() - pos_) / 2) return std::nullopt;
  std::u16string units(*count, u'\0');
  for (std::uint32_t i = 0; i < *count; ++i) {
    units[i] = static_cast<char16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
  }
  return base::decode_utf16_lossy(units);
}

}  // namespace qv::convert::richdoc
