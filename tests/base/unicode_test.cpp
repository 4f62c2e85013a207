#include "base/unicode.h"

#include <gtest/gtest.h>

#include "base/icu_library.h"

namespace qv::base {
namespace {

TEST(Unicode, NfcComposesDecomposedText) {
  EXPECT_EQ(to_nfc("e\xCC\x81t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");  // e + U+0301 -> U+00E9
  EXPECT_EQ(to_nfc("\xE2\x84\xAB"), "\xC3\x85");                   // U+212B ANGSTROM SIGN -> U+00C5
  EXPECT_EQ(to_nfc("\xEF\xAC\x81"), "\xEF\xAC\x81");               // U+FB01 is only a compatibility form
  EXPECT_EQ(to_nfc("a\xFF" "b"), "a\xEF\xBF\xBD" "b");             // ill-formed input repaired
  EXPECT_EQ(to_nfc(""), "");
}

// Texts of these characters skip the library: each must be one that composition leaves
// alone and that nothing reorders around.
TEST(Unicode, CharactersComposedAsTheyStandAreSoForTheLibrary) {
  const IcuLibrary* icu = icu_library();
  ASSERT_NE(icu, nullptr);
  for (char32_t c = 0; c < 0x3000; ++c) {
    if (!is_composed_as_it_stands(c)) continue;
    SCOPED_TRACE(static_cast<unsigned>(c));
    EXPECT_EQ(icu->int_property_value(static_cast<UChar32>(c), UCHAR_NFC_QUICK_CHECK), UNORM_YES);
    EXPECT_EQ(icu->int_property_value(static_cast<UChar32>(c), UCHAR_CANONICAL_COMBINING_CLASS), 0);
  }
  EXPECT_FALSE(is_composed_as_it_stands(0x0301));
  EXPECT_FALSE(is_composed_as_it_stands(0x2000));  // EN QUAD becomes U+2002
  // A bullet and quotes stay; the mark after them still composes.
  EXPECT_EQ(to_nfc("\xE2\x80\xA2 \xE2\x80\x9C" "a\xE2\x80\x9D"), "\xE2\x80\xA2 \xE2\x80\x9C" "a\xE2\x80\x9D");
  EXPECT_EQ(to_nfc("\xE2\x80\x9C" "e\xCC\x81"), "\xE2\x80\x9C\xC3\xA9");
}

TEST(Unicode, FullCaseMappings) {
  EXPECT_EQ(to_upper("stra\xC3\x9F" "e"), "STRASSE");
  EXPECT_EQ(to_upper("\xEF\xAC\x81"), "FI");               // U+FB01 LATIN SMALL LIGATURE FI
  EXPECT_EQ(to_lower("\xC4\xB0"), "i\xCC\x87");            // U+0130 lowers to i + U+0307
  EXPECT_EQ(to_lower("\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCF\x82");  // final sigma by context
  EXPECT_EQ(to_lower("ABC def"), "abc def");
  EXPECT_EQ(case_fold("Stra\xC3\x9F" "E"), "strasse");
  EXPECT_EQ(case_fold("\xE1\xBA\x9E"), "ss");              // U+1E9E CAPITAL SHARP S
}

// ASCII text is mapped without the library; each character must map as the library maps
// it inside a text that needs the library (the "\xC3\xA9" after it).
TEST(Unicode, AsciiCaseMappingsAgreeWithTheFullMappings) {
  const std::string tail = "\xC3\xA9";
  const struct {
    const char* what;
    std::string (*map)(std::string_view);
    std::string mapped_tail;
  } mappings[] = {
      {"upper", to_upper, "\xC3\x89"},
      {"lower", to_lower, tail},
      {"fold", case_fold, tail},
  };
  for (const auto& m : mappings) {
    for (int c = 0; c < 0x80; ++c) {
      const std::string one(1, static_cast<char>(c));
      SCOPED_TRACE(std::string(m.what) + " " + std::to_string(c));
      EXPECT_EQ(m.map(one) + m.mapped_tail, m.map(one + tail));
    }
  }
}

TEST(Unicode, WhiteSpaceProperty) {
  const char32_t members[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680,
                              0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (const char32_t c : members) EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
  const char32_t others[] = {0x00, 0x08, 0x0E, 0x1C, 0x1F, 0x41, 0x180E, 0x200B, 0x2060, 0xFEFF,
                             0xD800, 0x110000};
  for (const char32_t c : others) EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
  // The list is answered without the library: it must be the library's.
  const IcuLibrary* icu = icu_library();
  ASSERT_NE(icu, nullptr);
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (is_white_space(c) != (icu->is_white_space(static_cast<UChar32>(c)) != 0)) {
      ADD_FAILURE() << static_cast<unsigned>(c);
    }
  }
}

TEST(Unicode, IdentifierAndClusterProperties) {
  EXPECT_TRUE(is_xid_start(U'x'));
  EXPECT_TRUE(is_xid_start(0x2118));     // SCRIPT CAPITAL P: starts identifiers, not alphabetic
  EXPECT_FALSE(is_alphabetic(0x2118));
  EXPECT_FALSE(is_xid_start(U'2'));
  EXPECT_TRUE(is_xid_continue(U'2'));
  EXPECT_TRUE(is_xid_continue(0x0663));  // ARABIC-INDIC DIGIT THREE
  EXPECT_TRUE(is_xid_continue(0x0302));  // combining circumflex
  EXPECT_TRUE(is_xid_continue(0x200D));  // ZERO WIDTH JOINER, since Unicode 15.1
  EXPECT_FALSE(is_xid_continue(U'.'));
  EXPECT_TRUE(is_grapheme_prepend(0x0600));
  EXPECT_FALSE(is_grapheme_prepend(U'a'));
  EXPECT_TRUE(is_grapheme_extend(0x0302));
  EXPECT_TRUE(is_grapheme_extend(0x200D));  // ZERO WIDTH JOINER
  EXPECT_FALSE(is_grapheme_extend(U'('));
  EXPECT_TRUE(decomposes_to_several(0x0385));   // GREEK DIALYTIKA TONOS
  EXPECT_FALSE(decomposes_to_several(0x0387));  // GREEK ANO TELEIA, one character
  EXPECT_FALSE(decomposes_to_several(U'a'));
}

TEST(Unicode, AlphabeticAndCategories) {
  EXPECT_TRUE(is_alphabetic(U'a'));
  EXPECT_TRUE(is_alphabetic(0x4E2D));   // CJK ideograph
  EXPECT_TRUE(is_alphabetic(0x2160));   // ROMAN NUMERAL ONE, a letter number
  EXPECT_FALSE(is_alphabetic(U'5'));
  EXPECT_FALSE(is_alphabetic(0x0301));  // combining acute
  EXPECT_FALSE(is_alphabetic(0x110000));

  EXPECT_EQ(general_category(U'A'), GeneralCategory::uppercase_letter);
  EXPECT_EQ(general_category(U'a'), GeneralCategory::lowercase_letter);
  EXPECT_EQ(general_category(0x01C5), GeneralCategory::titlecase_letter);
  EXPECT_EQ(general_category(0x0301), GeneralCategory::nonspacing_mark);
  EXPECT_EQ(general_category(U'7'), GeneralCategory::decimal_number);
  EXPECT_EQ(general_category(U'('), GeneralCategory::open_punctuation);
  EXPECT_EQ(general_category(U')'), GeneralCategory::close_punctuation);
  EXPECT_EQ(general_category(0x20AC), GeneralCategory::currency_symbol);
  EXPECT_EQ(general_category(U' '), GeneralCategory::space_separator);
  EXPECT_EQ(general_category(0x2028), GeneralCategory::line_separator);
  EXPECT_EQ(general_category(0x200B), GeneralCategory::format);
  EXPECT_EQ(general_category(0x0A), GeneralCategory::control);
  EXPECT_EQ(general_category(0xD800), GeneralCategory::surrogate);
  EXPECT_EQ(general_category(0xE000), GeneralCategory::private_use);
  EXPECT_EQ(general_category(0x0378), GeneralCategory::unassigned);
  EXPECT_EQ(general_category(0x110000), GeneralCategory::unassigned);
}

}  // namespace
}  // namespace qv::base
