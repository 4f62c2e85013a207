/*
 * Prepares list markers and writes the Typst code that numbers a level. Bullets tied to a symbol
 * font are swapped for Unicode characters, and a style is kept only while it still sets something.
 * Numbering first tries to join a format into one Typst pattern; when the parser's count of pieces
 * disagrees, the number is put together piece by piece in an expression.
 */
#include "kestrevane/markup/list_markers.h"

#include "base/unicode.h"
#include "base/utf8.h"
#include "kestrevane/markup/escape.h"
#include "kestrevane/markup/numbering_pattern.h"
#include "kestrevane/markup/text_style_args.h"

namespace kestrevane::markup {
namespace {

using model::TextStyle;
using model::TriState;

struct Bullet {
  std::string_view font;
  char32_t character;
  std::string_view replacement;
};

// Fonts are spelt as normalised_font returns them, lower case without blanks or hyphens; another
// spelling would never match.
constexpr Bullet kBullets[] = {
    {"symbol", 0xF0B7, "\u2022"},    {"wingdings", 0x00D8, "\u27A2"}, {"wingdings", 0x00E8, "\u2794"},
    {"wingdings", 0x00FB, "\u2716"}, {"wingdings", 0x00FC, "\u2714"}, {"wingdings", 0x00FD, "\u2612"},
    {"wingdings", 0x00FE, "\u2611"},
};

std::string_view private_use_replacement(char32_t first) {
  switch (first) {
    case 0xF076: return "\u2756";
    case 0xF0A7: return "\u25AA";
    case 0xF0D8: return "\u27A2";
    default: return "\u2022";
  }
}

std::string normalised_font(std::string_view family) {
  std::string out;
  for (const char32_t c : qv::base::utf8_code_points(qv::base::to_lower(family))) {
    if (c == U'-' || qv::base::is_white_space(c)) continue;
    qv::base::append_utf8(out, c);
  }
  return out;
}

// Bold and italic count only when On, and the font family is not looked at, as the caller has just
// cleared it.
bool shows_anything(const TextStyle& s) {
  return s.size || s.bold == TriState::On || s.italic == TriState::On || s.color || s.letter_spacing ||
         s.baseline_shift;
}

bool is_private_use(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }

void write_quoted(std::string& out, std::string_view text) {
  out += '"';
  out += escape_typst_string(text);
  out += '"';
}

void write_counters(std::string& out, const std::vector<std::uint32_t>& counters) {
  for (const std::uint32_t value : counters) out += ", " + std::to_string(value);
}

}  // namespace

ListMarker normalize_list_bullet(std::string_view marker, const std::optional<TextStyle>& style) {
  ListMarker result{std::string(marker), style};
  const std::u32string chars = qv::base::utf8_code_points(marker);
  // The table holds single characters, so longer markers skip it.
  if (result.style && result.style->font_family && chars.size() == 1) {
    const std::string font = normalised_font(*result.style->font_family);
    for (const Bullet& bullet : kBullets) {
      if (bullet.font != font || bullet.character != chars[0]) continue;
      result.text = std::string(bullet.replacement);
      result.style->font_family.reset();
      if (!shows_anything(*result.style)) result.style.reset();
      break;
    }
  }
  // Reads the original characters, so it also runs after a table match: U+F0B7 in "symbol" gets
  // U+2022 both times. A private-use character anywhere replaces the whole marker, with the bullet
  // picked by the first character.
  for (const char32_t c : chars) {
    if (is_private_use(c)) {
      result.text = std::string(private_use_replacement(chars[0]));
      break;
    }
  }
  return result;
}

std::optional<TextStyle> merge_list_marker_style(const std::optional<TextStyle>& first,
                                                 const std::optional<TextStyle>& second) {
  TextStyle merged = first.value_or(TextStyle{});
  if (second) model::overlay_text_style(merged, *second);
  if (text_style_has_text_settings(merged)) return merged;
  return std::nullopt;
}

void write_styled_marker_text(std::string& out, std::string_view marker, const std::optional<TextStyle>& style) {
  const std::string composed = qv::base::to_nfc(marker);
  if (style && text_style_has_text_settings(*style)) {
    out += "#text(";
    bool first = true;
    write_text_style_args(out, first, *style, StyleTexts{composed, composed});
    out += ")[";
    out += escape_typst_text(composed);
    out += "]";
    return;
  }
  out += escape_typst_text(composed);
}

// Pieces ("", 1) and (".", 1) with suffix "." join to "1.1.", which has two pieces as the format
// does. A prefix that itself holds a counting symbol raises the count, and the pattern is refused.
std::optional<std::string> build_numbering_pattern(const model::NumberingFormat& format) {
  std::string pattern;
  for (const model::NumberingPiece& piece : format.pieces) {
    pattern += piece.prefix;
    pattern += piece.kind;
  }
  pattern += format.suffix;
  const auto pieces = numbering_pattern_pieces(pattern);
  if (!pieces || *pieces != format.pieces.size()) return std::nullopt;
  return pattern;
}

void write_list_numbering_expr(std::string& out, const std::optional<model::NumberingFormat>& format,
                               const std::optional<std::vector<std::uint32_t>>& counters) {
  // A missing format always yields a pattern, so `format` holds a value past the early return.
  const std::optional<std::string> pattern = format ? build_numbering_pattern(*format) : std::string("1.");
  if (pattern) {
    out += "numbering(";
    write_quoted(out, *pattern);
    // Counters 2 and 3 give `numbering("1.1.", 2, 3)`; without counters the call spreads `nums`.
    if (counters) write_counters(out, *counters); else out += ", ..nums";
    out += ")";
    return;
  }
  out += "{ let n = ";
  if (counters) {
    out += "(";
    // The trailing comma keeps one counter an array: `(3,)`, where `(3)` would be a plain number
    // without len().
    for (const std::uint32_t value : *counters) out += std::to_string(value) + ",";
    out += ")";
  } else {
    out += "nums.pos()";
  }
  // The empty string gives each piece something to be added to, and stands alone before the suffix
  // when there are no pieces.
  out += "; \"\"";
  for (std::size_t i = 0; i < format->pieces.size(); ++i) {
    const model::NumberingPiece& piece = format->pieces[i];
    const std::string index = std::to_string(i);
    // A level deeper than the counters adds nothing. Prefix "a", kind 1 and suffix ")" with
    // counter 3 give "a3)", the prefix staying literal because it is outside numbering().
    out += " + if n.len() > " + index + " { ";
    write_quoted(out, piece.prefix);
    out += " + numbering(";
    write_quoted(out, std::string(1, piece.kind));
    out += ", n.at(" + index + ")) } else { \"\" }";
  }
  out += " + ";
  write_quoted(out, format->suffix);
  out += " }";
}

}  // namespace kestrevane::markup
