// Escaping for text written into XML, HTML and SVG.
#pragma once

#include <string>
#include <string_view>

namespace qv::base {

struct XmlEscapeOptions {
  bool quote = false;          // the double quote too, for a double-quoted attribute value
  bool drop_controls = false;  // control characters below U+0020 left out, tab kept
};

// "&", "<" and ">" escaped, and what `options` adds.
std::string escape_xml(std::string_view text, XmlEscapeOptions options = {});

}  // namespace qv::base
