/*
 * Appends text with XML's special characters written as references. append_escaped copies the
 * stretches between them whole. Each character in a set of specials needs a case in `replacement`,
 * or it would vanish from the output.
 */
#include "kestrevane/xml/escape.h"

namespace kestrevane::xml {
namespace {

template <class Replace>
void append_escaped(std::string& out, std::string_view in, std::string_view specials,
                    Replace replace) {
  std::size_t from = 0;
  while (from < in.size()) {
    const auto at = in.find_first_of(specials, from);
    if (at == std::string_view::npos) break;
    out.append(in.substr(from, at - from));
    out.append(replace(in[at]));
    from = at + 1;
  }
  out.append(in.substr(from));
}

std::string_view replacement(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    case '\r': return "&#13;";
    default: return {};
  }
}

}  // namespace

// An XML parser reads a raw carriage return as a line feed, hence the reference.
void append_escaped_text(std::string& out, std::string_view text) {
  append_escaped(out, text, "&<>\r", replacement);
}

// Raw tabs and line breaks in an attribute would be read back as spaces.
void append_escaped_attribute(std::string& out, std::string_view value) {
  append_escaped(out, value, "&<>\"\t\n\r", replacement);
}

std::string escape_text(std::string_view text) {
  std::string out;
  append_escaped_text(out, text);
  return out;
}

std::string escape_attribute(std::string_view value) {
  std::string out;
  append_escaped_attribute(out, value);
  return out;
}

}  // namespace kestrevane::xml
