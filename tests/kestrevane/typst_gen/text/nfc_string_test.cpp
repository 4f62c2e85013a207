/*
 * Turns plain text into markup that typesets as the same characters, and checks it in two ways.
 * Tables compare the exact markup nfc_string returns, while other tests run that markup through
 * the engine and compare the characters that come out. The last test counts the line breaks put
 * into words too long to be set in one piece.
 */
#include "kestrevane/typst_gen/text/nfc_string.h"

#include <gtest/gtest.h>

#include "../../markup/typeset.h"

namespace kestrevane::typst_gen {
namespace nfc_string_test {
namespace {

struct Case {
  const char* name;
  std::string text;
  std::string markup;
};

// Composition has to come before escaping: some characters compose to a backtick, which would
// otherwise reach the markup bare. The semicolon after each inserted call ends the code, so that
// text after it, such as a bracket or a full stop, is not read as part of the expression.
TEST(NfcString, EscapesComposesAndKeepsSpaces) {
  // Markup folds neighbouring spaces into one, so two or more go into a string literal. An empty
  // box is put before a full-width opening bracket, once for a row of them, and between a space
  // and a closing mark. The row of control characters gives its length, 17, because the text holds
  // a zero byte that would end a plain literal.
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
      {"full-width opening bracket", "\u4E3A\uFF081\uFF09", "\u4E3A#box();\uFF081\uFF09"},
      {"each kind of them", "\u300A\u3010\u300C", "#box();\u300A\u3010\u300C"},
      {"after a quotation mark", "\u201C\uFF08", "\u201C\uFF08"},
      {"narrow bracket", "(a)", "(a)"},
      {"closing marks after a space", "mot : oui ! ( x ) \u00AB non \u00BB",
       "mot #box();: oui #box();! ( x #box();) \u00AB non #box();\u00BB"},
      {"after two spaces", "a  ?", "a#\"  \";#box();?"},
      {"no space before the mark", "a: b, (c).", "a: b, (c)\\."},
      {"after a no-break space", "a\u00A0:", "a\u00A0:"},
  };
  for (const Case& c : cases) EXPECT_EQ(nfc_string(c.text), c.markup) << c.name;
}

TEST(NfcString, TypesetsAsWritten) {
  // Dashes, dots and quotes are in here because markup would replace them with other characters if
  // they went through unescaped.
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


// A sequence that asks for its emoji picture is set in the colour face as a whole, joined
// pieces and keycap included; without the selector, or with the text one, it stays text.
TEST(NfcString, SetsRequestedEmojiInTheColourFace) {
  const std::string face = "#text(font: \"Noto Color Emoji\")[";
  const Case cases[] = {
      {"selector", "Sun \u2600\uFE0F!", "Sun " + face + "\u2600\uFE0F];!"},
      {"no selector", "Sun \u2600", "Sun \u2600"},
      {"text selector", "\u2764\uFE0E", "\u2764\uFE0E"},
      {"two in a row", "\u2764\uFE0F\u2708\uFE0F", face + "\u2764\uFE0F];" + face + "\u2708\uFE0F];"},
      {"joined after a picture", "\U0001F9D1\u200D\u2708\uFE0F", face + "\U0001F9D1\u200D\u2708\uFE0F];"},
      {"joined before a picture", "\u2764\uFE0F\u200D\U0001F525", face + "\u2764\uFE0F\u200D\U0001F525];"},
      {"keycap", "#\uFE0F\u20E3", face + "\\#\uFE0F\u20E3];"},
      {"digit without keycap", "1\uFE0F", "1\uFE0F"},
      {"letter", "A\uFE0F", "A\uFE0F"},
      {"selector alone", "\uFE0F", "\uFE0F"},
  };
  for (const Case& c : cases) EXPECT_EQ(nfc_string(c.text), c.markup) << c.name;
  // The full stop directly after the emoji call must come out as text and not be taken for a field
  // access.
  const auto typeset = markup::testing::typeset_text(nfc_string("a\u2600\uFE0F.b"));
  ASSERT_TRUE(typeset.ok()) << typeset.error();
  EXPECT_EQ(*typeset, "a\u2600\uFE0F.b");
}


// No glyph run reaches the PDF writer long enough to overflow it: an overlong word is
// broken into lines, whatever its script; words with room to break are left alone.
TEST(NfcString, BreaksOverlongWords) {
  const auto breaks = [](const std::string& markup) {
    std::size_t count = 0;
    for (std::size_t at = markup.find("#linebreak();"); at != std::string::npos;
         at = markup.find("#linebreak();", at + 1)) {
      ++count;
    }
    return count;
  };
  std::string two_byte;
  for (int i = 0; i < 40'000; ++i) two_byte += "\xC3\xA9";
  std::string four_byte;
  for (int i = 0; i < 16'384; ++i) four_byte += "\xF0\x9F\x98\x80";
  std::string spaced;
  for (int i = 0; i < 8'000; ++i) spaced += "word ";
  const std::string ideographs = [] {
    std::string out;
    for (int i = 0; i < 20'000; ++i) out += "\xE6\xBC\xA2";
    return out;
  }();
  // A piece holds at most 16,384 characters, so 50,000 need four pieces and three breaks. The
  // 16,384 emoji are within that count but take 65,536 bytes, and so are broken once. A space
  // starts the count again, and ideographs need no break because a line can end between them.
  EXPECT_EQ(breaks(nfc_string(std::string(16'384, 'a'))), 0u);
  EXPECT_EQ(breaks(nfc_string(std::string(16'385, 'a'))), 1u);
  EXPECT_EQ(breaks(nfc_string(std::string(50'000, 'a'))), 3u);
  EXPECT_EQ(breaks(nfc_string(two_byte)), 2u);
  EXPECT_EQ(breaks(nfc_string(four_byte)), 1u) << "bounded by bytes too";
  EXPECT_EQ(breaks(nfc_string(spaced)), 0u);
  EXPECT_EQ(breaks(nfc_string(ideographs)), 0u);
  EXPECT_EQ(breaks(nfc_string(std::string(10'000, 'a') + " " + std::string(10'000, 'b'))), 0u);
}

}  // namespace
}  // namespace nfc_string_test
}  // namespace kestrevane::typst_gen
