/*
 * Converts between UTF-8, UTF-16 and code points with plain bit arithmetic and no state kept
 * between calls. UTF-8 is read through decode_utf8_char, called on the front of a view that
 * shrinks by the length it returns; the loops end because that length is at least 1 for non-empty
 * input. Code points are written through append_utf8, which replaces whatever UTF-8 cannot carry,
 * so the UTF-16 decoders hand it lone surrogates unchecked.
 */
#include "base/utf8.h"

#include <cstdint>

namespace qv::base {
namespace {

constexpr bool in_range(std::uint8_t byte, std::uint8_t low, std::uint8_t high) {
  return byte >= low && byte <= high;
}

// Sequence length announced by a lead byte, 0 for bytes that cannot start one.
constexpr std::size_t sequence_length(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  // C0 and C1 could begin only overlong forms of ASCII, and F5 and above would pass U+10FFFF, so
  // they fall through to 0.
  if (in_range(lead, 0xC2, 0xDF)) return 2;
  if (in_range(lead, 0xE0, 0xEF)) return 3;
  if (in_range(lead, 0xF0, 0xF4)) return 4;
  return 0;
}

// Allowed range of the second byte; the narrow ones exclude overlongs, surrogates and
// values past U+10FFFF.
constexpr bool second_byte_ok(std::uint8_t lead, std::uint8_t byte) {
  switch (lead) {
    case 0xE0: return in_range(byte, 0xA0, 0xBF);
    case 0xED: return in_range(byte, 0x80, 0x9F);
    case 0xF0: return in_range(byte, 0x90, 0xBF);
    case 0xF4: return in_range(byte, 0x80, 0x8F);
    default: return in_range(byte, 0x80, 0xBF);
  }
}

constexpr bool is_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

}  // namespace

DecodedChar decode_utf8_char(std::string_view bytes) noexcept {
  if (bytes.empty()) return {};
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  const std::size_t need = sequence_length(lead);
  if (need == 1) return {lead, 1, true};
  if (need == 0) return {replacement_character, 1, false};

  // The mask keeps the lead's payload bits. For E2 82 AC, need is 3 and the mask 0x0F, so the
  // value starts at 2, becomes 0x82 and ends as 0x20AC.
  char32_t code_point = lead & (0xFFu >> (need + 1));
  for (std::size_t i = 1; i < need; ++i) {
    if (i >= bytes.size()) return {replacement_character, i, false};
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    const bool ok = i == 1 ? second_byte_ok(lead, byte) : in_range(byte, 0x80, 0xBF);
    // The offending byte is left out of the length, so the caller decodes it afresh: E2 41 gives
    // one U+FFFD of length 1, then "A".
    if (!ok) return {replacement_character, i, false};
    code_point = (code_point << 6) | (byte & 0x3Fu);
  }
  return {code_point, need, true};
}

bool is_valid_utf8(std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    // Whole parts are checked; most of a part is ASCII.
    bytes.remove_prefix(first_non_ascii(bytes));
    if (bytes.empty()) break;
    const DecodedChar decoded = decode_utf8_char(bytes);
    if (!decoded.valid) return false;
    bytes.remove_prefix(decoded.length);
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  // Not an upper bound: a single ill-formed byte grows to the three bytes of U+FFFD.
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const DecodedChar decoded = decode_utf8_char(bytes);
    if (decoded.valid) {
      out.append(bytes.substr(0, decoded.length));
    } else {
      append_utf8(out, replacement_character);
    }
    bytes.remove_prefix(decoded.length);
  }
  return out;
}

std::u32string utf8_code_points(std::string_view bytes) {
  std::u32string out;
  // Each code point takes at least one byte, so this is always enough.
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const DecodedChar decoded = decode_utf8_char(bytes);
    out.push_back(decoded.code_point);
    bytes.remove_prefix(decoded.length);
  }
  return out;
}

void append_utf8(std::string& out, char32_t code_point) {
  if (is_surrogate(code_point) || code_point > 0x10FFFF) code_point = replacement_character;
  const auto put = [&out](char32_t byte) { out.push_back(static_cast<char>(byte)); };
  if (code_point < 0x80) {
    put(code_point);
  } else if (code_point < 0x800) {
    put(0xC0 | (code_point >> 6));
    put(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    put(0xE0 | (code_point >> 12));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  } else {
    put(0xF0 | (code_point >> 18));
    put(0x80 | ((code_point >> 12) & 0x3F));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  }
}

std::string encode_utf8(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (const char32_t code_point : code_points) append_utf8(out, code_point);
  return out;
}

std::string decode_utf16_lossy(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    // A high surrogate without a low one after it takes only itself; the next unit is then read on
    // its own.
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
      ++i;
    } else {
      // A lone surrogate of either kind is encoded as U+FFFD by append_utf8.
      append_utf8(out, unit);
    }
  }
  return out;
}

std::string decode_utf16_lossy(std::string_view bytes, ByteOrder order) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // Comparing i + 1 leaves an odd last byte out and, unlike size() - 1, cannot wrap on empty
  // input.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<std::uint8_t>(bytes[i]);
    const auto second = static_cast<std::uint8_t>(bytes[i + 1]);
    units.push_back(order == ByteOrder::little_endian
                        ? static_cast<char16_t>(first | (second << 8))
                        : static_cast<char16_t>((first << 8) | second));
  }
  std::string out = decode_utf16_lossy(units);
  // Added apart from the units, so a lone high surrogate followed by an odd byte gives two U+FFFD.
  if (bytes.size() % 2 != 0) append_utf8(out, replacement_character);
  return out;
}

}  // namespace qv::base
