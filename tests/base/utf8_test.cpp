#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace qv::base {
namespace {

const std::string fffd = "\xEF\xBF\xBD";

struct LossyCase {
  std::string bytes;
  std::string expected;
};

TEST(Utf8, LossyDecodingReplacesEachMaximalSubpart) {
  const LossyCase cases[] = {
      {"plain", "plain"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                 // valid 4-byte U+1F600
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},                 // U+10FFFF
      {"\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},         // 2- and 3-byte
      {"\xC0\xAF", fffd + fffd},                                // overlong "/": two bad lead bytes
      {"\xE0\x80\xAF", fffd + fffd + fffd},                     // overlong 3-byte
      {"\xF0\x80\x80\xAF", fffd + fffd + fffd + fffd},          // overlong 4-byte
      {"\xED\xA0\x80", fffd + fffd + fffd},                     // surrogate U+D800
      {"\xED\xBF\xBF", fffd + fffd + fffd},                     // surrogate U+DFFF
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},          // past U+10FFFF
      {"\xF5\x80", fffd + fffd},
      {"\xE2\x82", fffd},                                       // truncated at the end
      {"\xF0\x9F\x98", fffd},
      {"\xE2\x82" "A", fffd + "A"},                             // truncated before ASCII
      {"\xF0\x9F" "\xC3\xA9", fffd + "\xC3\xA9"},               // truncated before a valid char
      {"\x80\xBF", fffd + fffd},                                // lone continuation bytes
      {"\xFE\xFF", fffd + fffd},
      {"a\xF1\x80\x80\xE1\x80\xC2" "b\x80", "a" + fffd + fffd + fffd + "b" + fffd},
      {std::string("\0x", 2), std::string("\0x", 2)},
  };
  for (const LossyCase& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.expected) << testing::PrintToString(c.bytes);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.expected) << testing::PrintToString(c.bytes);
  }
}

// The ASCII before and after a character is skipped in blocks: the character must be found
// wherever it falls in or across a block, and a stray high byte at the very end too.
TEST(Utf8, AsciiOfAnyLengthAroundOtherBytes) {
  const std::pair<std::string, bool> snippets[] = {
      {"\xC3\xA9", true}, {"\xF0\x9F\x98\x80", true}, {"\xE2\x82", false}, {"\x80", false}, {"\xFF", false}};
  for (std::size_t n = 0; n < 20; ++n) {
    const std::string ascii(n, 'a');
    EXPECT_TRUE(is_ascii(ascii));
    EXPECT_EQ(first_non_ascii(ascii), n);
    for (const auto& [snippet, valid] : snippets) {
      for (const std::size_t after : {std::size_t{0}, std::size_t{3}, std::size_t{9}}) {
        const std::string text = ascii + snippet + std::string(after, 'b');
        EXPECT_EQ(first_non_ascii(text), n) << testing::PrintToString(text);
        EXPECT_FALSE(is_ascii(text)) << testing::PrintToString(text);
        EXPECT_EQ(is_valid_utf8(text), valid) << testing::PrintToString(text);
      }
    }
  }
}

TEST(Utf8, DecodesCodePoints) {
  EXPECT_EQ(utf8_code_points("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), U"a\u00E9\u20AC\U0001F600");
  EXPECT_EQ(utf8_code_points("\xE2\x82" "b"), U"\uFFFDb");
  const DecodedChar first = decode_utf8_char("\xF0\x9F\x98\x80rest");
  EXPECT_TRUE(first.valid);
  EXPECT_EQ(first.length, 4u);
  EXPECT_EQ(first.code_point, U'\U0001F600');
  EXPECT_EQ(decode_utf8_char("").length, 0u);
}

TEST(Utf8, EncodesAndReplacesNonCharacters) {
  EXPECT_EQ(encode_utf8(U"a\u00E9\u20AC\U0001F600"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  std::string out;
  append_utf8(out, 0xD800);
  append_utf8(out, 0x110000);
  EXPECT_EQ(out, fffd + fffd);
}

TEST(Utf16, DecodesBothByteOrdersAndReplacesUnpairedSurrogates) {
  // "A", U+1F600 as a pair, then a lone high surrogate before "B".
  EXPECT_EQ(decode_utf16_lossy(std::string("A\0\x3D\xD8\x00\xDE\x3D\xD8" "B\0", 10),
                               ByteOrder::little_endian),
            "A\xF0\x9F\x98\x80" + fffd + "B");
  EXPECT_EQ(decode_utf16_lossy(std::string("\0A\xD8\x3D\xDE\x00\xDE\x00", 8), ByteOrder::big_endian),
            "A\xF0\x9F\x98\x80" + fffd);
  EXPECT_EQ(decode_utf16_lossy(u"x\xDC00\xD800"), "x" + fffd + fffd);  // low then high: no pair
  EXPECT_EQ(decode_utf16_lossy(u"\xD800\xD800\xDC00"), fffd + "\xF0\x90\x80\x80");
  EXPECT_EQ(decode_utf16_lossy(std::string("\xE9\0z", 3), ByteOrder::little_endian), "\xC3\xA9" + fffd);
}

}  // namespace
}  // namespace qv::base
