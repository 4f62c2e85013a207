/*
 * Turns a spreadsheet's header or footer string, with its "&" codes, into aligned paragraphs, and
 * works out how far the footer stands from the page edge. The string is unescaped and scanned
 * once, filling left, centre and right sections with segments of uniformly styled text. Page
 * fields and line breaks travel inside that text as marker characters. A second pass splits the
 * sections at the breaks and turns the markers into inline items, so the scan must have finished
 * before the lines are built.
 */
#include "kestrevane/parser/xlsx/xlsx_hf.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>

#include "base/trim.h"
#include "base/utf8.h"
#include "kestrevane/parser/hex_color.h"

namespace kestrevane::parser::xlsx {
namespace {

// Markers in segment text; the input's own control characters are dropped, so these
// cannot come from the file.
constexpr char32_t kPageNumber = 0x01;
constexpr char32_t kPageCount = 0x02;
constexpr char32_t kLineBreak = 0x03;

// The largest font size a spreadsheet takes.
constexpr std::uint64_t kMaxFontSize = 409;

// A stretch of text in one formatting. An optional without a value leaves that property unset in
// the resulting style.
struct Segment {
  std::optional<double> size;
  std::u32string text;
  std::optional<std::string> family;
  std::optional<model::Rgb> color;
  bool bold = false;
  bool italic = false;
};

using Section = std::vector<Segment>;

bool is_dropped_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

int hex_digit(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// Replaces escapes of the form _xHHHH_ with the character they name, so _x000A_ becomes a line
// feed. Malformed ones and surrogate values stay as written. This runs before the codes are read,
// so an escaped "&" starts a code like a plain one.
std::u32string decode_escapes(std::u32string_view in) {
  std::u32string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '_' && i + 6 < in.size() && (in[i + 1] == 'x' || in[i + 1] == 'X') && in[i + 6] == '_') {
      char32_t value = 0;
      bool ok = true;
      for (std::size_t k = 2; k < 6 && ok; ++k) {
        const int d = hex_digit(in[i + k]);
        ok = d >= 0;
        value = value * 16 + static_cast<char32_t>(std::max(d, 0));
      }
      if (ok && !(value >= 0xD800 && value <= 0xDFFF)) {
        out += value;
        // Six here and one from the loop step over the seven characters of the escape.
        i += 6;
        continue;
      }
    }
    out += in[i];
  }
  return out;
}

// Gives the formatting at the end of the section with empty text, ready for a code to change one
// property.
Segment style_of(const Section& section) {
  Segment s;
  if (section.empty()) return s;
  const Segment& last = section.back();
  s.size = last.size;
  s.family = last.family;
  s.color = last.color;
  s.bold = last.bold;
  s.italic = last.italic;
  return s;
}

void push_segment(Section& section, Segment segment) {
  if (!section.empty() && section.back().text.empty()) {
    section.back() = std::move(segment);
  } else {
    section.push_back(std::move(segment));
  }
}

std::string lower_ascii(std::string text) {
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

model::TextStyle text_style_of(const Segment& s) {
  model::TextStyle style;
  style.size = s.size;
  style.font_family = s.family;
  style.east_asian_family = s.family;
  style.color = s.color;
  // Bold and italic are only ever switched on; when false, they stay unset and are not forced off.
  if (s.bold) style.bold = model::TriState::On;
  if (s.italic) style.italic = model::TriState::On;
  return style;
}

const char* field_label(char32_t code) {
  switch (code) {
    case 'D': return "&D (print date)";
    case 'T': return "&T (print time)";
    case 'F': return "&F (file name)";
    case 'Z': return "&Z (file path)";
    case 'G': return "&G (picture)";
    default: return nullptr;
  }
}

// One line of a section: pieces of text, each with its segment's style.
struct Piece {
  // Points into the section's segments, which must not change while pieces exist.
  const Segment* segment;
  std::u32string text;
};

// Cuts the text at the page markers: text before a marker becomes one run, the marker becomes a
// field in the same style, and the rest goes on in a new run.
void append_items(std::vector<model::InlineItem>& items, const Piece& piece) {
  const model::TextStyle style = text_style_of(*piece.segment);
  std::u32string stretch;
  auto flush = [&] {
    if (stretch.empty()) return;
    items.push_back(model::Run{.text = qv::base::encode_utf8(stretch), .style = style});
    stretch.clear();
  };
  for (const char32_t c : piece.text) {
    if (c == kPageNumber) {
      flush();
      items.push_back(model::inline_item::PageNumber{style});
    } else if (c == kPageCount) {
      flush();
      items.push_back(model::inline_item::PageCount{style});
    } else {
      stretch += c;
    }
  }
  flush();
}

}  // namespace

std::optional<model::HeaderFooter> parse_header_footer(std::string_view text, std::string_view sheet_name,
                                                       const SheetDefaultFont* default_font,
                                                       std::vector<ConversionWarning>& warnings) {
  const std::string trimmed(qv::base::trim_white_space(qv::base::encode_utf8(decode_escapes(qv::base::utf8_code_points(text)))));
  if (trimmed.empty()) return std::nullopt;
  const std::u32string in = qv::base::utf8_code_points(trimmed);

  Segment base;
  if (default_font) {
    base.size = default_font->size;
    base.family = theme_font_typeface(*default_font);
    base.color = default_font->colour;
  }
  // Each section starts with one segment, which makes back() valid from the first character on.
  // Text before any section code goes to the centre.
  std::array<Section, 3> sections{Section{base}, Section{base}, Section{base}};
  std::size_t current = 1;
  // Looked up anew on each use, since adding a segment can move the others and a section code
  // changes `current`.
  auto segment = [&]() -> Segment& { return sections[current].back(); };

  for (std::size_t i = 0; i < in.size(); ++i) {
    const char32_t c = in[i];
    if (c == '\r' || c == '\n') {
      std::u32string& t = segment().text;
      // A line feed right after a break adds none, so a carriage return and line feed pair counts
      // as one break.
      if (!(c == '\n' && !t.empty() && t.back() == kLineBreak)) t += kLineBreak;
      continue;
    }
    // An "&" that ends the string has no code after it and stays as text.
    if (c != '&' || i + 1 == in.size()) {
      if (!is_dropped_control(c)) segment().text += c;
      continue;
    }
    const char32_t code = in[++i];
    if (code == '&') {
      segment().text += '&';
    } else if (code == '"') {
      std::u32string font_code;
      while (i + 1 < in.size() && in[i + 1] != '"') font_code += in[++i];
      if (i + 1 < in.size()) ++i;  // the closing quote
      const std::string utf8 = qv::base::encode_utf8(font_code);
      const std::size_t comma = utf8.find(',');
      const std::string name(qv::base::trim_white_space(std::string_view(utf8).substr(0, comma)));
      const std::string style = comma == std::string::npos
                                    ? std::string()
                                    : std::string(qv::base::trim_white_space(std::string_view(utf8).substr(comma + 1)));
      Segment next = style_of(sections[current]);
      // A "-" in place of the name keeps the current font, so a code can change the style alone.
      if (!name.empty() && name != "-") next.family = name;
      if (!style.empty()) {
        const std::string lower = lower_ascii(style);
        // A given style sets both properties: "Regular" clears bold and italic, "Bold Italic" sets
        // both. Without a style they carry over.
        next.bold = lower.find("bold") != std::string::npos;
        next.italic = lower.find("italic") != std::string::npos;
      }
      push_segment(sections[current], std::move(next));
    } else if (code >= '0' && code <= '9') {
      // Digits are consumed however many there are; the value saturates.
      std::uint64_t value = 0;
      // Steps back so the loop reads the first digit again along with the rest: &14 gives 14.
      --i;
      while (i + 1 < in.size() && in[i + 1] >= '0' && in[i + 1] <= '9') {
        value = std::min<std::uint64_t>(value * 10 + (in[++i] - '0'), 1'000'000);
      }
      Segment next = style_of(sections[current]);
      // A size outside 1 to 409 is ignored and the current one stays.
      if (value >= 1 && value <= kMaxFontSize) next.size = static_cast<double>(value);
      push_segment(sections[current], std::move(next));
    } else if (code == 'A') {
      // The name goes in as plain text and is not scanned, so an "&" in it starts no code.
      for (const char32_t s : qv::base::utf8_code_points(sheet_name)) {
        if (!is_dropped_control(s)) segment().text += s;
      }
    } else if (code == 'B') {
      Segment next = style_of(sections[current]);
      // The code toggles: the first &B turns bold on, the next turns it off.
      next.bold = !next.bold;
      push_segment(sections[current], std::move(next));
    } else if (code == 'L' || code == 'C' || code == 'R') {
      // Returning to a section carries on after its earlier text, in the formatting it had there.
      current = code == 'L' ? 0 : code == 'C' ? 1 : 2;
    } else if (code == 'P') {
      segment().text += kPageNumber;
    } else if (code == 'N') {
      segment().text += kPageCount;
    } else if (code == 'K') {
      std::string hex;
      // The ASCII test must come before the cast, which would otherwise cut a larger code point
      // down to a byte that might pass as a letter.
      while (hex.size() < 6 && i + 1 < in.size() && in[i + 1] < 0x80 &&
             std::isalnum(static_cast<unsigned char>(in[i + 1]))) {
        hex += static_cast<char>(in[++i]);
      }
      if (hex.size() == 6) {
        if (const auto rgb = parse_hex_rgb(hex)) {
          Segment next = style_of(sections[current]);
          next.color = rgb;
          push_segment(sections[current], std::move(next));
        }
      }
    } else if (const char* label = field_label(code)) {
      // These fields leave no text behind; the warning is their only trace.
      warnings.push_back(ConversionWarning{ConversionWarning::Kind::UnsupportedElement, "XLSX",
                                           std::string("header/footer field code ") + label, {}});
    }
  }

  model::HeaderFooter out;
  constexpr std::uint8_t kAlign[3] = {0, 1, 2};
  for (std::size_t s = 0; s < 3; ++s) {
    const Section& section = sections[s];
    bool any = false;
    for (const Segment& seg : section) any = any || !seg.text.empty();
    if (!any) continue;
    // One line can hold several pieces, as formatting may change in the middle of it.
    std::vector<std::vector<Piece>> lines(1);
    for (const Segment& seg : section) {
      std::u32string piece;
      for (const char32_t c : seg.text) {
        if (c == kLineBreak) {
          lines.back().push_back({&seg, std::move(piece)});
          piece.clear();
          lines.emplace_back();
        } else {
          piece += c;
        }
      }
      lines.back().push_back({&seg, std::move(piece)});
    }
    // Set when the section has several lines, or a line with two or more pieces that hold text;
    // all paragraphs of the section share it.
    bool flag = lines.size() > 1;
    for (const auto& line : lines) {
      std::size_t filled = 0;
      for (const Piece& p : line) filled += p.text.empty() ? 0 : 1;
      flag = flag || filled >= 2;
    }
    for (const auto& line : lines) {
      model::ParagraphFragment fragment;
      fragment.style.alignment = kAlign[s];
      fragment.sheet_flag = flag;
      for (const Piece& p : line) append_items(fragment.items, p);
      // A line without content gives no paragraph, so blank lines disappear.
      if (!fragment.items.empty()) out.paragraphs.push_back(std::move(fragment));
    }
  }
  if (out.paragraphs.empty()) return std::nullopt;
  return out;
}

// Returns points, at 72 to the inch. When presence is known, a written footer counts as at least a
// quarter inch: 0.1 gives 18 and 0.5 gives 36. An unwritten one gives 21.6, which is 0.3 inch.
double sheet_footer_distance(const std::optional<workbook::PageMarginPresence>& presence,
                             std::optional<double> footer_inches) {
  // NaN would pass through std::max and reach the layout, so a value that is not finite counts as
  // missing.
  if (footer_inches && !std::isfinite(*footer_inches)) footer_inches.reset();
  // A written footer attribute the reader rejected stands at the quarter inch (18 pt).
  if (presence) return presence->footer ? std::max(footer_inches.value_or(0.25), 0.25) * 72 : 21.6;
  // With no presence record, zero and negative distances also fall back to 21.6.
  return footer_inches && *footer_inches > 0 ? *footer_inches * 72 : 21.6;
}

}  // namespace kestrevane::parser::xlsx
