#pragma once

#include <gumbo.h>

namespace kestrevane::parser::docx::html {

// The HTML parser's calls, bound when a document first carries an HTML chunk: nearly none
// does, and every conversion loaded the parser at start.
struct GumboLibrary {
  GumboOutput* (*parse_with_options)(const GumboOptions*, const char*, size_t) = nullptr;
  void (*destroy_output)(const GumboOptions*, GumboOutput*) = nullptr;
  const char* (*normalized_tagname)(GumboTag) = nullptr;
  void (*tag_from_original_text)(GumboStringPiece*) = nullptr;
  const GumboOptions* default_options = nullptr;
};

// Null when the library or one of its calls cannot be found.
const GumboLibrary* gumbo_library();

}  // namespace kestrevane::parser::docx::html
