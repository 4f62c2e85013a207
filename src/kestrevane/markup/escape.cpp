#include "kestrevane/markup/escape.h"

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

}  // namespace

std::string escape_typst_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    if (is_markup_special(c)) out.push_back('\\');
    out.push_back(c);
  }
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
