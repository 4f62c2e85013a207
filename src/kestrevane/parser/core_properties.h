// Document metadata of an Office package's core-properties part, and language tags.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kestrevane/model/document.h"

namespace kestrevane::parser {

struct CoreProperties {
  std::optional<std::string> title;
  std::optional<std::string> subject;
  std::optional<std::string> creator;
  std::optional<std::string> description;
  std::optional<std::string> created;
  std::optional<std::string> modified;
};

// The children of the root; an element whose text does not unescape stays absent.
CoreProperties read_core_properties(std::string_view text);

// Title, author, subject, description, created, modified onto the document.
void apply_core_properties(CoreProperties core, model::Document& document);

// "en-US" -> ("en", "US"); a four-letter script subtag is passed over.
std::optional<model::DocumentLanguage> parse_language_tag(std::string_view tag);

}  // namespace kestrevane::parser
