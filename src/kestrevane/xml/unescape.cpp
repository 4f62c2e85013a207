/*
 * Checks UTF-8 and replaces references. The strict and the lossy path share decode_utf8, and
 * unescape and resolve_reference share append_reference, so each pair follows the same rules.
 * unescape validates its whole input first and builds a new string only when something has to be
 * replaced.
 */
#include "kestrevane/xml/unescape.h"

#include <cstdint>
#include <cstring>

namespace kestrevane::xml {
namespace {

struct Utf8Step {
  char32_t code_point;
  std::size_t length;  // on failure: the maximal ill-formed subpart, at least 1
  bool ok;
};

// Needs p before end. The lead byte sets the number of continuation bytes and the range of the
// first, which is where overlong forms, surrogates and too large values show. E2 82 AC gives 0x2,
// then 0x82, then 0x20AC, with length 3.
Utf8Step decode_utf8(const unsigned char* p, const unsigned char* end) {
  const unsigned lead = p[0];
  if (lead < 0x80) return {lead, 1, true};
  std::size_t need = 0;
  unsigned low = 0x80;
  unsigned high = 0xBF;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    // Continuation bytes, C0, C1 and F5 upwards cannot start a sequence.
    return {0, 1, false};
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (p + i >= end) return {0, i, false};
    const unsigned b = p[i];
    const bool bad = i == 1 ? (b < low || b > high) : (b & 0xC0) != 0x80;
    // The offending byte is not counted, so utf8_lossy looks at it afresh: E2 82 41 becomes one
    // replacement character and then "A".
    if (bad) return {0, i, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, need + 1, true};
}

// Needs eight readable bytes at p. memcpy allows any alignment, and testing the top bit of every
// byte gives the same answer in either byte order.
bool all_ascii_word(const unsigned char* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080ULL) == 0;
}

std::optional<char32_t> parse_char_reference(std::string_view digits, bool hex) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // The old value is at most 0x10FFFF, so the new one is at most 0x10FFFFF and fits in 32 bits.
    value = value * (hex ? 16U : 10U) + digit;
    if (value > 0x10FFFF) return std::nullopt;  // checked per digit, so it never overflows
  }
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

// Takes the name without '&' and ';', and leaves `out` untouched when it returns false. "#" alone
// is too short for a number and fails as an unknown name.
bool append_reference(std::string& out, std::string_view name) {
  if (name.size() >= 2 && name[0] == '#') {
    // Only a lower-case 'x' introduces hexadecimal digits.
    const bool hex = name[1] == 'x';
    const auto cp = parse_char_reference(name.substr(hex ? 2 : 1), hex);
    if (!cp) return false;
    append_utf8(out, *cp);
    return true;
  }
  if (name == "lt") {
    out.push_back('<');
  } else if (name == "gt") {
    out.push_back('>');
  } else if (name == "amp") {
    out.push_back('&');
  } else if (name == "quot") {
    out.push_back('"');
  } else if (name == "apos") {
    out.push_back('\'');
  } else {
    return false;
  }
  return true;
}

bool is_line_space(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Plain spaces are no stop in either mode, as normalising would not change them.
std::size_t next_special(std::string_view raw, std::size_t from, Whitespace whitespace) {
  if (whitespace == Whitespace::keep) return raw.find('&', from);
  return raw.find_first_of("&\t\n\r", from);
}

}  // namespace

// Expects cp to be at most 0x10FFFF. U+00E9 takes the two-byte form: 0xC0 | 3 and 0x80 | 0x29,
// that is C3 A9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p < end) {
    while (end - p >= 8 && all_ascii_word(p)) p += 8;
    if (p == end) break;
    // Reached with fewer than eight bytes left or a non-ASCII byte among the next eight, so ASCII
    // is stepped singly up to it.
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const auto step = decode_utf8(p, end);
    if (!step.ok) return false;
    p += step.length;
  }
  return true;
}

Decoded utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return Decoded(bytes);
  std::string out;
  // A replacement takes three bytes and may stand for a single one, so the result can outgrow the
  // input.
  out.reserve(bytes.size() + 8);
  const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = begin + bytes.size();
  for (const auto* p = begin; p < end;) {
    const auto step = decode_utf8(p, end);
    if (step.ok) {
      out.append(reinterpret_cast<const char*>(p), step.length);
    } else {
      out.append("\xEF\xBF\xBD");
    }
    p += step.length;
  }
  return Decoded(std::move(out));
}

std::optional<std::string> resolve_reference(std::string_view name) {
  std::string out;
  if (!append_reference(out, name)) return std::nullopt;
  return out;
}

std::optional<Decoded> unescape(std::string_view raw, Whitespace whitespace) {
  // Slices can be copied unchecked after this, since '&', ';' and line white space never occur
  // inside a multi-byte sequence.
  if (!is_valid_utf8(raw)) return std::nullopt;
  std::size_t i = next_special(raw, 0, whitespace);
  if (i == std::string_view::npos) return Decoded(raw);
  std::string out;
  out.reserve(raw.size());
  out.append(raw.substr(0, i));
  while (i < raw.size()) {
    const char c = raw[i];
    if (c == '&') {
      const auto semi = raw.find(';', i + 1);
      if (semi == std::string_view::npos) return std::nullopt;
      // Everything up to the next ';' is taken as the name, so "a & b;" fails on " b".
      if (!append_reference(out, raw.substr(i + 1, semi - i - 1))) return std::nullopt;
      // The replacement is not scanned again: "&amp;lt;" gives "&lt;", not "<".
      i = semi + 1;
    } else if (whitespace == Whitespace::normalize && is_line_space(c)) {
      // Only white space written literally becomes a space; a line feed given as "&#10;" goes
      // through append_reference and stays.
      out.push_back(' ');
      // CR LF is one line end and gives one space.
      i += (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ? 2 : 1;
    } else {
      auto next = next_special(raw, i, whitespace);
      if (next == std::string_view::npos) next = raw.size();
      out.append(raw.substr(i, next - i));
      i = next;
    }
  }
  return Decoded(std::move(out));
}

}  // namespace kestrevane::xml
