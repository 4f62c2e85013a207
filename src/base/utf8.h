// UTF-8 and UTF-16 decoding that never fails: every ill-formed stretch of input becomes
// one U+FFFD per maximal subpart, the same count every other conforming decoder gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qv::base {

inline constexpr char32_t replacement_character = U'\uFFFD';

struct DecodedChar {
  char32_t code_point = replacement_character;
  std::size_t length = 0;  // bytes taken; at least 1 for non-empty input
  bool valid = false;
};

// The character at the start of `bytes`. When the start is ill-formed, `length` is the
// maximal subpart (the longest prefix of a well-formed sequence, or one byte) and the code
// point is U+FFFD. Empty input gives length 0.
DecodedChar decode_utf8_char(std::string_view bytes) noexcept;

bool is_valid_utf8(std::string_view bytes) noexcept;

// The position of the first byte at or above 0x80, or the size. Eight bytes at a time:
// run text is mostly ASCII and is scanned several times a paragraph.
inline std::size_t first_non_ascii(std::string_view bytes) noexcept {
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    if ((word & 0x8080808080808080ULL) != 0) break;
  }
  while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80) ++at;
  return at;
}

// Every byte below 0x80: the text is ASCII, and so also valid and composed.
inline bool is_ascii(std::string_view bytes) noexcept { return first_non_ascii(bytes) == bytes.size(); }

// Valid UTF-8 text of `bytes`, ill-formed stretches replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// The code points of `bytes`, decoded as decode_utf8_lossy does.
std::u32string utf8_code_points(std::string_view bytes);

// Appends the UTF-8 form of `code_point`; surrogates and values past U+10FFFF give U+FFFD.
void append_utf8(std::string& out, char32_t code_point);
std::string encode_utf8(std::u32string_view code_points);

enum class ByteOrder { little_endian, big_endian };

// UTF-16 code units read from bytes in the given order. Each unpaired surrogate becomes
// U+FFFD, and so does an odd byte at the end.
std::string decode_utf16_lossy(std::string_view bytes, ByteOrder order);
std::string decode_utf16_lossy(std::u16string_view units);

}  // namespace qv::base
