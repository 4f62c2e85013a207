#include "base/unicode.h"

#include <string>

#include "base/icu_library.h"
#include "base/utf8.h"

namespace qv::base {
namespace {

// The UTF-16 form ICU works on; an ill-formed input is repaired first.
std::u16string to_utf16(const IcuLibrary& icu, std::string_view text) {
  std::string repaired;
  if (!is_valid_utf8(text)) {
    repaired = decode_utf8_lossy(text);
    text = repaired;
  }
  // Never more UTF-16 units than UTF-8 bytes.
  std::u16string out(text.size(), u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  icu.str_from_utf8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                    static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  out.resize(U_FAILURE(status) ? 0 : static_cast<std::size_t>(length));
  return out;
}

std::string to_utf8(const IcuLibrary& icu, std::u16string_view text) {
  // Never more than three UTF-8 bytes a UTF-16 unit.
  std::string out(text.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  icu.str_to_utf8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                  static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  out.resize(U_FAILURE(status) ? 0 : static_cast<std::size_t>(length));
  return out;
}

// Runs an ICU string call that writes into a buffer, growing it once to the length the
// call asks for (a case mapping may lengthen the text, "ß" to "SS").
template <typename Call>
std::u16string mapped(std::u16string_view source, Call call) {
  std::u16string out(source.size() + 16, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = call(out.data(), static_cast<int32_t>(out.size()), source, status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<std::size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    length = call(out.data(), static_cast<int32_t>(out.size()), source, status);
  }
  if (U_FAILURE(status)) return std::u16string(source);
  out.resize(static_cast<std::size_t>(length));
  return out;
}

enum class AsciiCase : std::uint8_t { upper, lower };

// ASCII maps within itself under every one of the full mappings, without the library.
std::string ascii_mapped(std::string_view text, AsciiCase to) {
  std::string out(text);
  for (char& c : out) {
    if (to == AsciiCase::upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (to == AsciiCase::lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

UChar32 to_uchar(char32_t code_point) { return static_cast<UChar32>(code_point); }

// Characters below U+0300, and the general punctuation from U+2002 (the dashes, quotes
// and bullets of nearly every document), neither compose with what comes before them nor
// reorder: a text of them alone is composed as it stands, without the library.
bool stays_composed(std::string_view text) {
  while (!text.empty()) {
    const DecodedChar c = decode_utf8_char(text);
    if (!c.valid || !is_composed_as_it_stands(c.code_point)) return false;
    text.remove_prefix(c.length);
  }
  return true;
}

}  // namespace

std::string to_nfc(std::string_view text) {
  // Plain ASCII is composed as it stands; most document text is, and skips the round trip.
  if (is_ascii(text) || stays_composed(text)) return std::string(text);
  const IcuLibrary* icu = icu_library();
  if (icu == nullptr) return decode_utf8_lossy(text);
  const std::u16string source = to_utf16(*icu, text);
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = icu->nfc_instance(&status);
  if (U_FAILURE(status) || nfc == nullptr) return to_utf8(*icu, source);
  // The composition data is built into the library; a failure here is an allocation
  // failure, and the text is returned as it came rather than lost.
  const std::u16string normalised =
      mapped(source, [&](UChar* out, int32_t capacity, std::u16string_view in, UErrorCode& error) {
        return icu->normalize(nfc, in.data(), static_cast<int32_t>(in.size()), out, capacity, &error);
      });
  return to_utf8(*icu, normalised);
}

std::string to_upper(std::string_view text) {
  if (is_ascii(text)) return ascii_mapped(text, AsciiCase::upper);
  const IcuLibrary* icu = icu_library();
  if (icu == nullptr) return ascii_mapped(decode_utf8_lossy(text), AsciiCase::upper);
  return to_utf8(*icu, mapped(to_utf16(*icu, text), [&](UChar* out, int32_t capacity, std::u16string_view in,
                                                        UErrorCode& error) {
                   return icu->str_to_upper(out, capacity, in.data(), static_cast<int32_t>(in.size()), "", &error);
                 }));
}

std::string to_lower(std::string_view text) {
  if (is_ascii(text)) return ascii_mapped(text, AsciiCase::lower);
  const IcuLibrary* icu = icu_library();
  if (icu == nullptr) return ascii_mapped(decode_utf8_lossy(text), AsciiCase::lower);
  return to_utf8(*icu, mapped(to_utf16(*icu, text), [&](UChar* out, int32_t capacity, std::u16string_view in,
                                                        UErrorCode& error) {
                   return icu->str_to_lower(out, capacity, in.data(), static_cast<int32_t>(in.size()), "", &error);
                 }));
}

std::string case_fold(std::string_view text) {
  if (is_ascii(text)) return ascii_mapped(text, AsciiCase::lower);
  const IcuLibrary* icu = icu_library();
  if (icu == nullptr) return ascii_mapped(decode_utf8_lossy(text), AsciiCase::lower);
  return to_utf8(*icu, mapped(to_utf16(*icu, text), [&](UChar* out, int32_t capacity, std::u16string_view in,
                                                        UErrorCode& error) {
                   return icu->str_fold_case(out, capacity, in.data(), static_cast<int32_t>(in.size()),
                                             U_FOLD_CASE_DEFAULT, &error);
                 }));
}

bool is_white_space(char32_t code_point) {
  // Asked of every character trimmed or measured; the property's 25 members are answered
  // here rather than by loading the library.
  switch (code_point) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: return true;
    default: return code_point >= 0x2000 && code_point <= 0x200A;
  }
}

bool is_alphabetic(char32_t code_point) {
  const IcuLibrary* icu = icu_library();
  if (icu == nullptr) return (code_point | 0x20) >= U'a' && (code_point | 0x20) <= U'z';
  return icu->is_alphabetic(to_uchar(code_point)) != 0;
}

bool is_xid_start(char32_t code_point) {
  const IcuLibrary* icu = icu_library();
  if (icu == nullptr) return is_alphabetic(code_point);
  return icu->has_binary_property(to_uchar(code_point), UCHAR_XID_START) != 0;
}

bool is_xid_continue(char32_t code_point) {
  // Unicode 15.1 added the joiners and the katakana middle dots; the library may predate it.
  if (code_point == 0x200C || code_point == 0x200D || code_point == 0x30FB || code_point == 0xFF65) return true;
  const IcuLibrary* icu = icu_library();
  if (icu == nullptr) {
    return is_alphabetic(code_point) || (code_point >= U'0' && code_point <= U'9') || code_point == U'_';
  }
  return icu->has_binary_property(to_uchar(code_point), UCHAR_XID_CONTINUE) != 0;
}

bool is_grapheme_prepend(char32_t code_point) {
  const IcuLibrary* icu = icu_library();
  if (icu == nullptr) return false;
  return icu->int_property_value(to_uchar(code_point), UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_PREPEND;
}

bool decomposes_to_several(char32_t code_point) {
  const IcuLibrary* icu = icu_library();
  if (icu == nullptr) return false;
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfd = icu->nfd_instance(&status);
  if (U_FAILURE(status) || nfd == nullptr) return false;
  // The longest canonical decomposition is four characters.
  UChar decomposition[32];
  const int32_t length = icu->decomposition(nfd, to_uchar(code_point), decomposition, 32, &status);
  if (U_FAILURE(status) || length <= 0) return false;
  int32_t characters = 0;
  for (int32_t i = 0; i < length; ++i) {
    if (!U16_IS_TRAIL(decomposition[i])) ++characters;
  }
  return characters > 1;
}

bool is_grapheme_extend(char32_t code_point) {
  const IcuLibrary* icu = icu_library();
  if (icu == nullptr) return false;
  const auto value = icu->int_property_value(to_uchar(code_point), UCHAR_GRAPHEME_CLUSTER_BREAK);
  return value == U_GCB_EXTEND || value == U_GCB_SPACING_MARK || value == U_GCB_ZWJ;
}

GeneralCategory general_category(char32_t code_point) {
  if (code_point > 0x10FFFF) return GeneralCategory::unassigned;
  const IcuLibrary* icu = icu_library();
  if (icu == nullptr) return GeneralCategory::unassigned;
  switch (static_cast<UCharCategory>(icu->char_type(to_uchar(code_point)))) {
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
