#include "base/unicode.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include "base/utf8.h"

namespace qv::base {
namespace {

icu::UnicodeString to_icu(std::string_view text) {
  if (is_valid_utf8(text)) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  }
  const std::string repaired = decode_utf8_lossy(text);
  return icu::UnicodeString::fromUTF8(icu::StringPiece(repaired.data(), static_cast<int32_t>(repaired.size())));
}

std::string from_icu(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

UChar32 to_uchar(char32_t code_point) { return static_cast<UChar32>(code_point); }

}  // namespace

std::string to_nfc(std::string_view text) {
  // Plain ASCII is composed as it stands; most document text is, and skips the round trip.
  if (is_ascii(text)) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  const icu::UnicodeString source = to_icu(text);
  if (U_FAILURE(status) || nfc == nullptr) return from_icu(source);
  const icu::UnicodeString normalised = nfc->normalize(source, status);
  // The composition data is built into the library; a failure here is an allocation
  // failure, and the text is returned as it came rather than lost.
  if (U_FAILURE(status)) return from_icu(source);
  return from_icu(normalised);
}

std::string to_upper(std::string_view text) {
  icu::UnicodeString value = to_icu(text);
  return from_icu(value.toUpper(icu::Locale::getRoot()));
}

std::string to_lower(std::string_view text) {
  icu::UnicodeString value = to_icu(text);
  return from_icu(value.toLower(icu::Locale::getRoot()));
}

std::string case_fold(std::string_view text) {
  icu::UnicodeString value = to_icu(text);
  return from_icu(value.foldCase(U_FOLD_CASE_DEFAULT));
}

bool is_white_space(char32_t code_point) { return u_isUWhiteSpace(to_uchar(code_point)) != 0; }

bool is_alphabetic(char32_t code_point) { return u_isUAlphabetic(to_uchar(code_point)) != 0; }

bool is_xid_start(char32_t code_point) {
  return u_hasBinaryProperty(to_uchar(code_point), UCHAR_XID_START) != 0;
}

bool is_xid_continue(char32_t code_point) {
  // Unicode 15.1 added the joiners and the katakana middle dots; the library may predate it.
  if (code_point == 0x200C || code_point == 0x200D || code_point == 0x30FB || code_point == 0xFF65) return true;
  return u_hasBinaryProperty(to_uchar(code_point), UCHAR_XID_CONTINUE) != 0;
}

bool is_grapheme_prepend(char32_t code_point) {
  return u_getIntPropertyValue(to_uchar(code_point), UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_PREPEND;
}

bool decomposes_to_several(char32_t code_point) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status) || nfd == nullptr) return false;
  icu::UnicodeString decomposition;
  if (!nfd->getDecomposition(to_uchar(code_point), decomposition)) return false;
  return decomposition.countChar32() > 1;
}

bool is_grapheme_extend(char32_t code_point) {
  const auto value = u_getIntPropertyValue(to_uchar(code_point), UCHAR_GRAPHEME_CLUSTER_BREAK);
  return value == U_GCB_EXTEND || value == U_GCB_SPACING_MARK || value == U_GCB_ZWJ;
}

GeneralCategory general_category(char32_t code_point) {
  if (code_point > 0x10FFFF) return GeneralCategory::unassigned;
  switch (static_cast<UCharCategory>(u_charType(to_uchar(code_point)))) {
    case U_UPPERCASE_LETTER: return GeneralCategory::uppercase_letter;
    case U_LOWERCASE_LETTER: return GeneralCategory::lowercase_letter;
    case U_TITLECASE_LETTER: return GeneralCategory::titlecase_letter;
    case U_MODIFIER_LETTER: return GeneralCategory::modifier_letter;
    case U_OTHER_LETTER: return GeneralCategory::other_letter;
    case U_NON_SPACING_MARK: return GeneralCategory::nonspacing_mark;
    case U_COMBINING_SPACING_MARK: return GeneralCategory::spacing_mark;
    case U_ENCLOSING_MARK: return GeneralCategory::enclosing_mark;
    case U_DECIMAL_DIGIT_NUMBER: return GeneralCategory::decimal_number;
    case U_LETTER_NUMBER: return GeneralCategory::letter_number;
    case U_OTHER_NUMBER: return GeneralCategory::other_number;
    case U_CONNECTOR_PUNCTUATION: return GeneralCategory::connector_punctuation;
    case U_DASH_PUNCTUATION: return GeneralCategory::dash_punctuation;
    case U_START_PUNCTUATION: return GeneralCategory::open_punctuation;
    case U_END_PUNCTUATION: return GeneralCategory::close_punctuation;
    case U_INITIAL_PUNCTUATION: return GeneralCategory::initial_punctuation;
    case U_FINAL_PUNCTUATION: return GeneralCategory::final_punctuation;
    case U_OTHER_PUNCTUATION: return GeneralCategory::other_punctuation;
    case U_MATH_SYMBOL: return GeneralCategory::math_symbol;
    case U_CURRENCY_SYMBOL: return GeneralCategory::currency_symbol;
    case U_MODIFIER_SYMBOL: return GeneralCategory::modifier_symbol;
    case U_OTHER_SYMBOL: return GeneralCategory::other_symbol;
    case U_SPACE_SEPARATOR: return GeneralCategory::space_separator;
    case U_LINE_SEPARATOR: return GeneralCategory::line_separator;
    case U_PARAGRAPH_SEPARATOR: return GeneralCategory::paragraph_separator;
    case U_CONTROL_CHAR: return GeneralCategory::control;
    case U_FORMAT_CHAR: return GeneralCategory::format;
    case U_SURROGATE: return GeneralCategory::surrogate;
    case U_PRIVATE_USE_CHAR: return GeneralCategory::private_use;
    case U_UNASSIGNED:
    default: return GeneralCategory::unassigned;
  }
}

}  // namespace qv::base
