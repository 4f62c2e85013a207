#include "base/unicode.h"

#include <gtest/gtest.h>

namespace qv::base {
namespace {

TEST(Unicode, NfcComposesDecomposedText) {
  EXPECT_EQ(to_nfc("e\xCC\x81t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");  // e + U+0301 -> U+00E9
  EXPECT_EQ(to_nfc("\xE2\x84\xAB"), "\xC3\x85");                   // U+212B ANGSTROM SIGN -> U+00C5
  EXPECT_EQ(to_nfc("\xEF\xAC\x81"), "\xEF\xAC\x81");               // U+FB01 is only a compatibility form
  EXPECT_EQ(to_nfc("a\xFF" "b"), "a\xEF\xBF\xBD" "b");             // ill-formed input repaired
  EXPECT_EQ(to_nfc(""), "");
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

TEST(Unicode, WhiteSpaceProperty) {
  const char32_t members[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680,
                              0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (const char32_t c : members) EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
  const char32_t others[] = {0x00, 0x08, 0x0E, 0x1C, 0x1F, 0x41, 0x180E, 0x200B, 0x2060, 0xFEFF,
                             0xD800, 0x110000};
  for (const char32_t c : others) EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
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
