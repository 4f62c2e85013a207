/*
 * Tests decoding of character and entity references, with and without attribute whitespace
 * normalisation, and the lossy repair of broken UTF-8. Decoding either succeeds completely or
 * yields no value, while the lossy function replaces bad bytes and still returns text. Both hand
 * back a view into the input when nothing has to change, so the input must then outlive the
 * result.
 */
#include "kestrevane/xml/unescape.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace kestrevane::xml {
namespace {

struct UnescapeCase {
  const char* label;
  std::string raw;
  Whitespace whitespace;
  // nullopt means that decoding as a whole has to fail; no partial result is expected.
  std::optional<std::string> expected;
};

void PrintTo(const UnescapeCase& c, std::ostream* os) { *os << c.label; }

class Unescape : public ::testing::TestWithParam<UnescapeCase> {};

TEST_P(Unescape, DecodesOrFails) {
  const auto& c = GetParam();
  const auto decoded = unescape(c.raw, c.whitespace);
  // Compares success first and stops on a difference, so the dereference of expected below is
  // reached only when both sides hold a value.
  ASSERT_EQ(decoded.has_value(), c.expected.has_value());
  if (decoded) {
    EXPECT_EQ(decoded->view(), *c.expected);
  }
}

constexpr auto keep = Whitespace::keep;
constexpr auto norm = Whitespace::normalize;

// The number 4294967361 is 2^32 + 65, so a 32-bit accumulator that wraps would take it for "A"; it
// has to be rejected. Leading zeros do not count as overflow. Under normalisation "\r\n" becomes
// one space, not two, while a line feed written as &#10; survives, since only literal whitespace
// is replaced. Bad UTF-8 fails even where no reference occurs.
INSTANTIATE_TEST_SUITE_P(
    Xml, Unescape,
    ::testing::Values(
        UnescapeCase{"decoded_once", "&amp;lt;", keep, "&lt;"},
        UnescapeCase{"five_entities", "&lt;&gt;&amp;&quot;&apos;", keep, "<>&\"'"},
        UnescapeCase{"amp_between_letters", "a&amp;b", keep, "a&b"},
        UnescapeCase{"numeric", "&#x41;&#65;&#x263a;&#x1F600;", keep,
                     "AA\xE2\x98\xBA\xF0\x9F\x98\x80"},
        UnescapeCase{"unknown_entity", "a&nbsp;b", keep, std::nullopt},
        UnescapeCase{"bare_ampersand", "AT&T", keep, std::nullopt},
        UnescapeCase{"upper_case_x", "&#X41;", keep, std::nullopt},
        UnescapeCase{"empty_name", "&;", keep, std::nullopt},
        UnescapeCase{"no_digits", "&#x;", keep, std::nullopt},
        UnescapeCase{"signed", "&#+65;", keep, std::nullopt},
        UnescapeCase{"code_point_zero", "&#0;", keep, std::nullopt},
        UnescapeCase{"surrogate", "&#xD800;", keep, std::nullopt},
        UnescapeCase{"above_unicode", "&#x110000;", keep, std::nullopt},
        UnescapeCase{"beyond_32_bits", "&#4294967361;", keep, std::nullopt},
        UnescapeCase{"leading_zeros", "&#x0000041;", keep, "A"},
        UnescapeCase{"invalid_utf8", "a\xC3(", keep, std::nullopt},
        UnescapeCase{"encoded_surrogate", "\xED\xA0\x80", keep, std::nullopt},
        UnescapeCase{"overlong", "\xC0\xAF", keep, std::nullopt},
        UnescapeCase{"text_keeps_line_breaks", "a\r\nb\tc", keep, "a\r\nb\tc"},
        UnescapeCase{"attribute_normalisation", "a\r\nb\tc\nd\re", norm, "a b c d e"},
        UnescapeCase{"referenced_line_feed_stays", "a&#10;b&#9;", norm, "a\nb\t"},
        UnescapeCase{"spaces_not_collapsed", "  a  ", norm, "  a  "}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(XmlUnescape, BorrowsWhenNothingChanges) {
  const std::string raw = "no references here";
  const auto decoded = unescape(raw);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(decoded->borrowed());
  // Equal pointers prove that no copy was made, which equal text alone would not show.
  EXPECT_EQ(decoded->view().data(), raw.data());
}

// EF BF BD is U+FFFD in UTF-8. The literals are split before "b" because a hex escape takes every
// following hex digit, and "\x98b" would be read as one escape.
TEST(XmlUtf8Lossy, ReplacesEachMaximalSubpart) {
  // F0 9F 98 is a cut four-byte sequence: one replacement; FF and C0 are one each.
  EXPECT_EQ(utf8_lossy("a\xF0\x9F\x98" "b\xFF\xC0").view(),
            "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_TRUE(utf8_lossy("ok \xC3\xA9").borrowed());
}

}  // namespace
}  // namespace kestrevane::xml
