#include "kestrevane/typst_gen/text/nfc_string.h"

#include <utility>

#include "base/unicode.h"
#include "base/utf8.h"
#include "kestrevane/fonts/substitute_tables.h"
#include "kestrevane/fonts/substitution.h"
#include "kestrevane/markup/escape.h"
#include "kestrevane/typst_gen/text/emoji_request.h"

namespace kestrevane::typst_gen {

bool is_engine_newline(char32_t c) {
  return c == U'\n' || c == U'\v' || c == U'\u0085' || c == U'\u2028' || c == U'\u2029';
}

namespace {

// Controls have no glyph: the engine draws a missing-glyph box for each. Tabs stay as
// white space; the newlines and breaks above are handled first.
bool is_dropped_control(char32_t c) {
  return (c < U' ' && c != U'\t') || (c >= U'\u007F' && c <= U'\u009F');
}

// A word longer than this is broken: no page is that wide, and the PDF writer cannot
// hold one glyph run of 64 KiB or more.
constexpr std::size_t kMaxWordCharacters = 16'384;
constexpr std::size_t kMaxWordBytes = 60'000;

// Where a line may break whatever the script: after white space, a hyphen, a zero-width
// space, or beside a CJK ideograph or syllable.
bool opens_a_break(char32_t c) {
  return qv::base::is_white_space(c) || c == U'-' || c == U'\u200B' || (c >= U'\u2E80' && c <= U'\u9FFF') ||
         (c >= U'\uAC00' && c <= U'\uD7AF') || (c >= U'\uF900' && c <= U'\uFAFF') || c >= U'\U00020000';
}

// Characters no line may end after: an empty box after one would open a break there.
bool holds_to_next(char32_t c) {
  return is_wide_opening_bracket(c) || c == U'(' || c == U'[' || c == U'\u201C' || c == U'\u2018' ||
         c == U'\u00AB' || c == U'\u201E' || c == U'\u201A' || c == U'\u00A0' || c == U'\u202F' ||
         c == U'\u2060' || c == U'\uFEFF';
}

// Marks the engine keeps on the line of the word before them even across a space, where
// Word breaks the line at that space as at any other ("mot :", "Oui !", "( x )").
bool closes_after_space(char32_t c) {
  switch (c) {
    case U'!':
    case U')':
    case U',':
    case U'.':
    case U':':
    case U';':
    case U'?':
    case U']':
    case U'}':
    case U'\u00BB':  // »
    case U'\u203A':  // ›
      return true;
    default:
      return false;
  }
}

// The colour face set on the sequence itself: in the run's list of faces it comes after the
// run's own face, which mostly has a black glyph for the base ("\u2600", "\u2764").
std::string emoji_markup(std::string_view sequence) {
  const fonts::FamilyList faces = fonts::colour_emoji_families();
  if (faces.empty() || !fonts::is_family_available(faces.front())) return markup::escape_typst_text(sequence);
  return "#text(font: \"" + markup::escape_typst_string(faces.front()) + "\")[" + markup::escape_typst_text(sequence) +
         "];";
}

// Plain printable ASCII with none of the characters the loop below turns into markup is
// already composed and only needs escaping; most cells and runs are such text.
bool is_plain_ascii_text(std::string_view text) {
  if (text.size() > kMaxWordCharacters) return false;
  char before = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte > 0x7E || c == '{' || c == '}') return false;
    if (before == ' ' && (c == ' ' || closes_after_space(static_cast<char32_t>(c)))) return false;
    before = c;
  }
  return true;
}

}  // namespace

// A full-width opening bracket, which the engine sets half an em narrower at the start of
// a line and Word never does.
bool is_wide_opening_bracket(char32_t c) {
  switch (c) {
    case U'\u3008':  // 〈
    case U'\u300A':  // 《
    case U'\u300C':  // 「
    case U'\u300E':  // 『
    case U'\u3010':  // 【
    case U'\u3014':  // 〔
    case U'\u3016':  // 〖
    case U'\uFF08':  // （
    case U'\uFF3B':  // ［
    case U'\uFF5B':  // ｛
      return true;
    default:
      return false;
  }
}

bool has_wide_opening_bracket(std::string_view text) {
  for (const char32_t c : qv::base::utf8_code_points(text)) {
    if (is_wide_opening_bracket(c)) return true;
  }
  return false;
}

bool has_overlong_word(std::string_view text) {
  // A character takes a byte at least: most texts are too short to hold such a word.
  if (text.size() <= kMaxWordCharacters) return false;
  std::size_t word_characters = 0;
  std::size_t word_start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto decoded = qv::base::decode_utf8_char(text.substr(pos));
    const char32_t c = decoded.code_point;
    const std::size_t next = pos + (decoded.length > 0 ? decoded.length : 1);
    if (opens_a_break(c) || is_engine_newline(c)) {
      word_characters = 0;
      word_start = next;
    } else if (++word_characters > kMaxWordCharacters || next - word_start > kMaxWordBytes) {
      return true;
    }
    pos = next;
  }
  return false;
}

std::string nfc_string(std::string_view text) {
  if (is_plain_ascii_text(text)) return markup::escape_typst_text(text);
  const std::string composed = qv::base::to_nfc(text);
  std::string out;
  out.reserve(composed.size() + composed.size() / 8);
  std::size_t plain_start = 0;
  const auto flush = [&](std::size_t end) {
    if (end > plain_start) out += markup::escape_typst_text(std::string_view(composed).substr(plain_start, end - plain_start));
  };
  std::size_t pos = 0;
  std::size_t word_characters = 0;
  std::size_t word_start = 0;
  // A character of a word that ends at `next`, the word broken before it when too long.
  const auto count_in_word = [&](std::size_t next) {
    if (++word_characters <= kMaxWordCharacters && next - word_start <= kMaxWordBytes) return;
    flush(pos);
    out += "#linebreak();";
    plain_start = pos;
    word_characters = 1;
    word_start = pos;
  };
  const bool asks_for_emoji = composed.find("\uFE0F") != std::string::npos;
  char32_t last = 0;
  while (pos < composed.size()) {
    if (const std::size_t length = asks_for_emoji ? emoji_request_length(std::string_view(composed).substr(pos)) : 0) {
      count_in_word(pos + length);
      flush(pos);
      out += emoji_markup(std::string_view(composed).substr(pos, length));
      pos += length;
      plain_start = pos;
      last = 0;
      continue;
    }
    const auto decoded = qv::base::decode_utf8_char(std::string_view(composed).substr(pos));
    const char32_t c = decoded.code_point;
    const std::size_t next = pos + decoded.length;
    const char32_t before = std::exchange(last, c);
    if (is_wide_opening_bracket(c) && !holds_to_next(before)) {
      // An empty box first: a line that starts there starts with the box, and the bracket
      // keeps its full width, as Word sets it.
      flush(pos);
      out += "#box();";
      plain_start = pos;
    }
    if (before == U' ' && closes_after_space(c)) {
      // The empty box opens the break after the space; the mark starts the next line.
      flush(pos);
      out += "#box();";
      plain_start = pos;
    }
    if (opens_a_break(c) || is_engine_newline(c)) {
      word_characters = 0;
      word_start = next;
    } else {
      count_in_word(next);
    }
    if (c == U'{' || c == U'}') {
      flush(pos);
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (is_engine_newline(c)) {
      flush(pos);
      out += "#linebreak();";
    } else if (is_dropped_control(c)) {
      flush(pos);
    } else if (c == U' ' && next < composed.size() && composed[next] == ' ') {
      flush(pos);
      std::size_t end = next;
      while (end < composed.size() && composed[end] == ' ') ++end;
      out += "#\"";
      out.append(end - pos, ' ');
      out += "\";";
      pos = end;
      plain_start = end;
      continue;
    } else {
      pos = next;
      continue;
    }
    pos = next;
    plain_start = next;
  }
  flush(composed.size());
  return out;
}

}  // namespace kestrevane::typst_gen
