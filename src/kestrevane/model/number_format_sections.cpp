/*
 * Picks the section of a number-format code that applies to a value and, when that section is pure
 * literal text, produces the text. The code is split at semicolons outside quotes and escapes, the
 * split is kept per thread as byte offsets, and the value's sign picks a section. That section is
 * then read character by character, and the first thing needing real number formatting ends the
 * attempt with none. With `0;[Red]"loss";"-"`, -5 gives `loss`, 0 gives `-` and 5 gives none.
 */
#include "kestrevane/model/number_format_sections.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/unicode.h"
#include "base/utf8.h"

namespace kestrevane::model {
namespace {

// Steps through a text by Unicode scalar values, keeping byte positions.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}
  bool done() const { return pos_ >= text_.size(); }
  std::size_t pos() const { return pos_; }
  // The next character and its bytes.
  char32_t next(std::string_view* bytes = nullptr) {
    const qv::base::DecodedChar c = qv::base::decode_utf8_char(text_.substr(pos_));
    if (bytes != nullptr) *bytes = text_.substr(pos_, c.length);
    pos_ += c.length;
    return c.code_point;
  }

 private:
  std::string_view text_;
  // A byte offset, so it compares directly with what `find` returns on the same text.
  std::size_t pos_ = 0;
};

// Each of these takes the following character with it, so a quote, bracket or semicolon there has
// no meaning of its own.
bool is_escape(char32_t c) { return c == U'\\' || c == U'*' || c == U'_'; }

bool has_condition(std::string_view section) {
  Scanner scan(section);
  bool quoted = false;
  while (!scan.done()) {
    const char32_t c = scan.next();
    if (c == U'"') {
      quoted = !quoted;
    } else if (quoted) {
      continue;
    } else if (is_escape(c)) {
      if (!scan.done()) scan.next();
    } else if (c == U'[') {
      const std::size_t start = scan.pos();
      const std::size_t close = section.find(']', start);
      const std::string_view tag = section.substr(start, close == std::string_view::npos ? close : close - start);
      // The first character decides: `[<0]` and `[>=100]` are conditions, `[Red]` and `[h]` are
      // not.
      if (!tag.empty() && (tag.front() == '<' || tag.front() == '=' || tag.front() == '>')) return true;
      if (close == std::string_view::npos) return false;
      while (scan.pos() <= close) scan.next();
    }
  }
  return false;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Colour names, "color" with digits, and locale tags print nothing.
bool is_silent_tag(std::string_view tag) {
  const std::string lower = ascii_lower(tag);
  static constexpr std::string_view kColours[] = {"black", "blue", "cyan", "green",
                                                  "magenta", "red", "white", "yellow"};
  if (std::find(std::begin(kColours), std::end(kColours), lower) != std::end(kColours)) return true;
  // At least one digit must follow: `Color10` passes, a bare `color` does not.
  if (lower.starts_with("color") && lower.size() > 5) {
    return std::all_of(lower.begin() + 5, lower.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  // `$-409` is silent, but a tag with text between `$` and `-` is not, since that text would
  // print.
  return lower.starts_with("$-") && lower.size() > 2;
}

}  // namespace

std::optional<std::vector<std::string_view>> split_number_format_sections(std::string_view code) {
  std::vector<std::string_view> sections;
  sections.reserve(4);
  Scanner scan(code);
  bool quoted = false;
  bool escaped = false;
  std::size_t start = 0;
  while (!scan.done()) {
    const std::size_t at = scan.pos();
    const char32_t c = scan.next();
    if (escaped) {
      escaped = false;
    } else if (c == U'"') {
      // Inside quotes only the closing quote counts; a backslash there is an ordinary character.
      quoted = !quoted;
    } else if (!quoted && is_escape(c)) {
      escaped = true;
    } else if (!quoted && c == U';') {
      if (sections.size() == 4) return std::nullopt;
      sections.push_back(code.substr(start, at - start));
      start = scan.pos();
    }
  }
  // The last section has no semicolon after it, so four already stored here means a fifth, even an
  // empty one as in `a;b;c;d;`.
  if (quoted || escaped || sections.size() == 4) return std::nullopt;
  sections.push_back(code.substr(start));
  return sections;
}

namespace {

// A code's sections as offsets into it; none where it does not split or a section holds
// a condition.
using SectionSpans = std::optional<std::vector<std::pair<std::size_t, std::size_t>>>;

SectionSpans section_spans(std::string_view code) {
  const auto sections = split_number_format_sections(code);
  // One condition in any section rules out the whole code, because choosing by sign would then be
  // wrong.
  if (!sections || std::any_of(sections->begin(), sections->end(), has_condition)) return std::nullopt;
  SectionSpans spans(std::in_place);
  for (const std::string_view section : *sections) {
    // Offsets rather than views, because the entry outlives this `code` and is later applied to
    // another string with the same text.
    spans->emplace_back(static_cast<std::size_t>(section.data() - code.data()), section.size());
  }
  return spans;
}

// A sheet's cells ask for the few codes of its columns, cell after cell.
constexpr std::size_t kMaxSplitCodes = 256;

// Codes that give no spans are kept too, so they are not split again. The reference holds only
// until a later call on this thread clears the map.
const SectionSpans& kept_section_spans(std::string_view code) {
  thread_local std::unordered_map<std::string, SectionSpans> kept;
  if (const auto found = kept.find(std::string(code)); found != kept.end()) return found->second;
  // Clearing comes before the insertion, so the entry returned below is never among those dropped.
  if (kept.size() >= kMaxSplitCodes) kept.clear();
  return kept.emplace(std::string(code), section_spans(code)).first->second;
}

}  // namespace

std::optional<std::string_view> select_number_format_section(std::string_view code, double value) {
  const SectionSpans& spans = kept_section_spans(code);
  if (!spans) return std::nullopt;
  const auto section = [&](std::size_t i) { return code.substr((*spans)[i].first, (*spans)[i].second); };
  const std::size_t n = spans->size();
  if (n == 1) return section(0);
  // Zero and NaN are not below zero, so they take the first section.
  if (n == 2) return value < 0 ? section(1) : section(0);
  if (value > 0) return section(0);
  if (value < 0) return section(1);
  // A fourth section is never chosen here, as it is for text.
  return section(2);  // zero, negative zero and NaN
}

std::optional<std::string> format_section_literal_text(std::string_view code, double value) {
  const auto section = select_number_format_section(code, value);
  if (!section) return std::nullopt;
  std::string out;
  Scanner scan(*section);
  bool quoted = false;
  while (!scan.done()) {
    std::string_view bytes;
    const char32_t c = scan.next(&bytes);
    if (quoted) {
      if (c == U'"') {
        quoted = false;
      } else {
        out.append(bytes);
      }
    } else if (c == U'"') {
      quoted = true;
    } else if (qv::base::is_white_space(c)) {
      // Unquoted white space prints as it stands.
      out.append(bytes);
    } else if (c == U'\\') {
      if (scan.done()) return std::nullopt;
      scan.next(&bytes);
      out.append(bytes);
    } else if (c == U'[') {
      const std::size_t start = scan.pos();
      const std::size_t close = section->find(']', start);
      // A tag such as `[h]` needs the number itself, so the section is not literal.
      if (close == std::string_view::npos || !is_silent_tag(section->substr(start, close - start))) {
        return std::nullopt;
      }
      while (scan.pos() <= close) scan.next();
    } else {
      // Digit placeholders, date letters, `*` and `_` all end up here.
      return std::nullopt;
    }
  }
  if (quoted) return std::nullopt;
  return out;
}

}  // namespace kestrevane::model
