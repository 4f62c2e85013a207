// The DOCX reader's notes of content it left out, raised as conversion warnings.
#pragma once

#include <string>
#include <vector>

#include "kestrevane/convert.h"

namespace kestrevane::parser::docx::inline package {

// One skipped warning of format "DOCX" per message, appended in order after what the
// list already holds. Repeats are kept: the result removes them once, at the end.
void push_docx_skipped_warnings(std::vector<ConversionWarning>& warnings, std::vector<std::string> messages);

}  // namespace kestrevane::parser::docx::package
