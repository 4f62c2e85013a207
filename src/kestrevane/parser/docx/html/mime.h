// A small MIME message reader for the HTML and MHTML chunks of Word documents: headers
// with folding, content-type parameters, nested multiparts and the transfer encodings.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kestrevane::parser::docx::html {

// Multiparts nested deeper than this are kept whole, without sub-parts.
inline constexpr std::size_t kMaxMimeDepth = 64;

struct MimePart {
  std::string type;          // lower case; "text" when the part has no Content-Type
  std::string subtype;       // lower case
  std::string content_type;  // the header value as written
  std::optional<std::string> charset;
  std::string body;  // transfer encoding undone; empty for multiparts and messages
  std::vector<MimePart> parts;
};

// Fails only when a Content-Type header cannot be read.
qv::base::Result<MimePart> parse_mime_message(std::string_view bytes);

// The body decoded with the part's charset (UTF-8 when it names none).
qv::base::Result<std::string> mime_text_body(const MimePart& part);

// The first "text/html" part, depth first, as text: none when there is none;
// "MHTML text decoding failed" when that part does not decode.
std::optional<qv::base::Result<std::string>> find_mhtml_html_body(const MimePart& message);

// A declared HTML content type and the part's bytes: the text, or "HTML charset header is
// invalid" / "HTML text decoding failed".
qv::base::Result<std::string> decode_html_part(std::string_view content_type, std::string_view bytes);

}  // namespace kestrevane::parser::docx::html
