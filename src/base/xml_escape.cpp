#include "base/xml_escape.h"

namespace qv::base {

std::string escape_xml(std::string_view text, XmlEscapeOptions options) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (options.quote) out += "&quot;";
        else out += c;
        break;
      default:
        // XML 1.0 cannot carry most control characters at all, not even escaped.
        if (options.drop_controls && static_cast<unsigned char>(c) < 0x20 && c != '\t') break;
        out += c;
    }
  }
  return out;
}

}  // namespace qv::base
