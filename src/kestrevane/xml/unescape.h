// Text decoding: strict UTF-8, the five predefined entities and numeric character
// references, decoded exactly once. No DTD is ever read, so no other entity exists.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kestrevane/xml/decoded.h"

namespace kestrevane::xml {

enum class Whitespace {
  keep,       // element text
  normalize,  // attribute values: raw tab, LF, CR become a space, CR LF one space
};

// None when `raw` is not valid UTF-8 or holds an unknown or malformed reference.
// The result may borrow `raw`: it must outlive the result.
std::optional<Decoded> unescape(std::string_view raw, Whitespace whitespace = Whitespace::keep);

// The text of one reference given by its name (between '&' and ';'): "amp", "#65", "#x41".
std::optional<std::string> resolve_reference(std::string_view name);

bool is_valid_utf8(std::string_view bytes);

// Each ill-formed sequence (its maximal subpart) becomes U+FFFD.
Decoded utf8_lossy(std::string_view bytes);

void append_utf8(std::string& out, char32_t code_point);

}  // namespace kestrevane::xml
