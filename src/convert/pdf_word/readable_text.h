// Tests on texts that decide whether a PDF conversion may be saved or may fall back.
#pragma once

#include <string_view>

namespace qv::convert::pdf_word {

inline constexpr std::string_view kNoReadableText =
    "Couldn't read any text from this PDF (it may be a scan, or use fonts the built-in converter can't decode yet). "
    "Nothing was saved.";

// At least half of the non-blank characters are letters, digits or ASCII punctuation, and
// at most a fifth are stray control or replacement characters.
bool has_readable_text(std::string_view text);

// A message that reports a size or count limit, which no fallback may hide.
bool is_limit_error(std::string_view text);

}  // namespace qv::convert::pdf_word
