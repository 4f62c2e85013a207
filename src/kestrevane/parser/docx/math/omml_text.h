// The text an event carries inside an equation: character data with its references
// resolved one by one (an unknown one gives nothing), a reference reported on its own,
// or a CDATA section. Text that is not valid UTF-8 gives nothing.
#pragma once

#include <string>

#include "kestrevane/xml/event.h"

namespace kestrevane::parser::docx::math {

void append_decoded_text(std::string& out, const xml::Event& event);

}  // namespace kestrevane::parser::docx::math
