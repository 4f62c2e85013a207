#include "kestrevane/typst_gen/text/nfc_string.h"

#include <gtest/gtest.h>

#include "../../markup/typeset.h"

namespace kestrevane::typst_gen {
namespace {

struct Case {
  const char* name;
  std::string text;
  std::string markup;
};

TEST(NfcString, EscapesComposesAndKeepsSpaces) {
  const Case cases[] = {
      {"markup characters", "*b* _i_ #f $m$ <l> @r", "\\*b\\* \\_i\\_ \\#f \\$m\\$ \\<l\\> \\@r"},
      {"braces and tilde", "{x}~", "\\{x\\}\\~"},
      {"full stops everywhere", "...", "\\.\\.\\."},
      {"heading and list starts", "= + - / '\"`", "\\= \\+ \\- \\/ \\'\\\"\\`"},
      {"two spaces", "a  b", "a#\"  \";b"},
      {"three spaces at the end", "a   ", "a#\"   \";"},
      {"one space stays", " a b", " a b"},
      {"line feed", "x\ny", "x#linebreak();y"},
      {"other engine newlines", "a\vb\xC2\x85" "c\xE2\x80\xA8" "d\xE2\x80\xA9" "e", "a#linebreak();b#linebreak();c#linebreak();d#linebreak();e"},
      {"form feed and carriage return dropped", "a\r\nb\fc", "a#linebreak();bc"},
      {"other controls dropped, tabs kept", std::string("a\0b\x01" "c\x1F" "d\x7F" "e\xC2\x80" "f\xC2\x9F" "g\th", 17),
       "abcdefg\th"},
      {"composed first", "e\xCC\x81", "\xC3\xA9"},
      {"greek varia composes to a backtick", "\xE1\xBF\xAF", "\\`"},
      {"greek question mark composes to a semicolon", "\xCD\xBE", ";"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(nfc_string(c.text), c.markup) << c.name;
}

TEST(NfcString, TypesetsAsWritten) {
  const std::string text = "*b* _i_ #set {x} $y$ <a> @b \\ ... 'q' \"d\" -- ~ // c = + [1] `r`";
  const auto typeset = markup::testing::typeset_text(nfc_string(text));
  ASSERT_TRUE(typeset.ok()) << typeset.error();
  // The engine sets each character it was given; the spaces are not glyphs.
  std::string expected;
  for (const char c : text) {
    if (c != ' ') expected.push_back(c);
  }
  std::string got;
  for (const char c : *typeset) {
    if (c != ' ') got.push_back(c);
  }
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace kestrevane::typst_gen
