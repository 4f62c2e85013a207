// Whether a part's text can be read at all. A reader that skips text it cannot decode
// turns a damaged file into a blank page reported as success; the office readers refuse
// such a part instead, with the words the text routes use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kestrevane/xml/reader.h"

namespace kestrevane::xml {

// The same for one event: a message when it is text or CDATA that does not decode, for
// readers that check while they walk a part of their own.
std::optional<std::string> undecodable_event_text(const Event& event);

// The first text or CDATA section of `xml` that does not decode (invalid UTF-8, an
// entity other than the predefined five, a reference to no character XML allows), as
// "unresolvable entity reference in text at byte N"; none when all of it decodes. XML
// errors are left to the part's own reader.
std::optional<std::string> undecodable_text(std::string_view xml);

}  // namespace kestrevane::xml
