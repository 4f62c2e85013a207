/*
 * Escapes markup characters in a single pass, so the ampersands it adds are not escaped again,
 * though text that arrives already escaped is.
 */
#include "convert/markup_escape.h"

namespace qv::convert {
namespace {

std::string escaped(std::string_view text, bool quote) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (quote) {
          out += "&quot;";
          break;
        }
        // In text a double quote is harmless, so it is copied like other characters.
        [[fallthrough]];
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string escape_markup_text(std::string_view text) { return escaped(text, false); }

std::string escape_markup_attribute(std::string_view text) { return escaped(text, true); }

}  // namespace qv::convert
