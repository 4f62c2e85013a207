/*
 * Wraps the reader's plain messages as skipped-content warnings on the caller's list, moving each
 * string out of the vector it received by value.
 */
#include "kestrevane/parser/docx/package/docx_skipped_warnings.h"

#include <utility>

namespace kestrevane::parser::docx::inline package {

void push_docx_skipped_warnings(std::vector<ConversionWarning>& warnings, std::vector<std::string> messages) {
  warnings.reserve(warnings.size() + messages.size());
  for (std::string& message : messages) {
    warnings.push_back(ConversionWarning::skipped(format_tag(Format::Docx), std::move(message)));
  }
}

}  // namespace kestrevane::parser::docx::package
