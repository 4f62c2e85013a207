#include "kestrevane/markup/escape.h"

#include "base/unicode.h"

namespace kestrevane::markup {
namespace {

// Everything markup mode gives a meaning: \ escapes; # code; * _ strong and emphasis;
// ` raw; $ math; < > labels; @ references; [ ] content; ~ - . ' " shorthands and smart
// quotes; / comments and term lists; = + headings and enumerations at a line start.
bool is_markup_special(char c) {
  switch (c) {
    case '\\': case '#': case '*': case '_': case '`': case '$': case '<': case '>':
    case '@': case '[': case ']': case '~': case '/': case '"': case '\'': case '-':
    case '.': case '=': case '+':
      return true;
    default:
      return false;
  }
}

bool is_chart_markup_special(char c) {
  switch (c) {
    case '"': case '#': case '$': case '\'': case '*': case '-': case '/': case '<': case '>':
    case '@': case '[': case '\\': case ']': case '_': case '`': case '{': case '}': case '~':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string escape_typst_markup(std::string_view raw) {
  const std::string text = qv::base::to_nfc(raw);
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  const bool numbered_stop = digits > 0 && digits < text.size() && text[digits] == '.' &&
                             (digits + 1 == text.size() || text[digits + 1] == ' ');
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  bool line_start = true;  // only blanks so far
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') continue;
    const bool opens_line = line_start && (c == '=' || c == '+');
    line_start = line_start && (c == ' ' || c == '\t');
    if (c == '\n') {
      out += "#linebreak();";
      continue;
    }
    if (is_chart_markup_special(c) || opens_line || (numbered_stop && i == digits)) {
      out.push_back('\\');
    }
    out.push_back(c);
  }
  return out;
}

std::string escape_typst_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  // Every run's text passes here: the plain stretches between specials go in whole.
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_markup_special(text[i])) continue;
    out.append(text, plain, i - plain);
    out.push_back('\\');
    plain = i;
  }
  out.append(text, plain, std::string_view::npos);
  return out;
}

std::string escape_typst_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (const char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace kestrevane::markup
