/*
 * Judges extracted text and error messages for the code that picks between conversion results.
 * has_readable_text counts characters by kind in one pass; is_limit_error looks for fixed phrases
 * in a message.
 */
#include "convert/pdf_word/readable_text.h"

#include <cstdint>

#include "base/unicode.h"
#include "base/utf8.h"

namespace qv::convert::pdf_word {

bool has_readable_text(std::string_view text) {
  std::uint64_t non_blank = 0, good = 0, bad = 0;
  for (const char32_t c : base::utf8_code_points(text)) {
    if (base::is_white_space(c)) continue;
    ++non_blank;
    const base::GeneralCategory category = base::general_category(c);
    const bool numeric = category == base::GeneralCategory::decimal_number ||
                         category == base::GeneralCategory::letter_number ||
                         category == base::GeneralCategory::other_number;
    const bool ascii_punctuation = c > 0x20 && c < 0x7F && !(c >= '0' && c <= '9') && !(c >= 'A' && c <= 'Z') &&
                                   !(c >= 'a' && c <= 'z');
    if (base::is_alphabetic(c) || numeric || ascii_punctuation) ++good;
    if (category == base::GeneralCategory::control || c == base::replacement_character) ++bad;
  }
  // Whole-number forms of one half and one fifth: of 10 non-blank characters at least 5 must be
  // good and at most 2 bad. Blank text fails.
  return non_blank != 0 && 2 * good >= non_blank && 5 * bad <= non_blank;
}

// These phrases have to match the limit messages word for word; rewording a message there would
// let a fallback run after a limit.
bool is_limit_error(std::string_view text) {
  return text.find("exceeding the limit") != std::string_view::npos ||
         text.find("too large to convert") != std::string_view::npos ||
         text.find("safety limit") != std::string_view::npos;
}

}  // namespace qv::convert::pdf_word
