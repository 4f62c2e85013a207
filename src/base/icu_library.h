// The ICU calls of the Unicode and charset helpers, bound when first needed: most
// conversions never ask for more than ASCII, and loading ICU and its 30 MB of data at
// every start was half a millisecond of each process.
#pragma once

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

namespace qv::base {

struct IcuLibrary {
  decltype(&u_strFromUTF8WithSub) str_from_utf8 = nullptr;
  decltype(&u_strToUTF8WithSub) str_to_utf8 = nullptr;
  decltype(&u_strToUpper) str_to_upper = nullptr;
  decltype(&u_strToLower) str_to_lower = nullptr;
  decltype(&u_strFoldCase) str_fold_case = nullptr;
  decltype(&unorm2_getNFCInstance) nfc_instance = nullptr;
  decltype(&unorm2_getNFDInstance) nfd_instance = nullptr;
  decltype(&unorm2_normalize) normalize = nullptr;
  decltype(&unorm2_getDecomposition) decomposition = nullptr;
  decltype(&u_isUWhiteSpace) is_white_space = nullptr;
  decltype(&u_isUAlphabetic) is_alphabetic = nullptr;
  decltype(&u_hasBinaryProperty) has_binary_property = nullptr;
  decltype(&u_getIntPropertyValue) int_property_value = nullptr;
  decltype(&u_charType) char_type = nullptr;
  decltype(&ucnv_open) converter_open = nullptr;
  decltype(&ucnv_close) converter_close = nullptr;
  decltype(&ucnv_toUChars) converter_to_uchars = nullptr;
};

// Null when the library or one of its calls cannot be found.
const IcuLibrary* icu_library();

}  // namespace qv::base
