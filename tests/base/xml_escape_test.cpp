/*
 * Checks XML escaping in one table. Ampersands and angle brackets are escaped under every option
 * set here, while double quotes and the removal of control characters depend on the options.
 */
#include "base/xml_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::base {
namespace xml_escape_test {
namespace {

TEST(XmlEscape, EscapesWhatEachPlaceNeeds) {
  struct Case {
    std::string text;
    XmlEscapeOptions options;
    std::string expected;
  };
  // Dropping controls removes the line feed too but keeps the tab. Input is taken as raw text, so
  // "&amp;" is escaped a second time.
  const Case cases[] = {
      {"a & b < c > d", {}, "a &amp; b &lt; c &gt; d"},
      {"\"q\" 'a'", {}, "\"q\" 'a'"},
      {"\"q\" 'a'", {.quote = true}, "&quot;q&quot; 'a'"},
      {std::string("a\x01\tb\nc\x1f", 7), {}, std::string("a\x01\tb\nc\x1f", 7)},
      {std::string("a\x01\tb\nc\x1f", 7), {.quote = true, .drop_controls = true}, "a\tbc"},
      // Multi-byte characters pass through whole.
      {"\xC3\xA9<\xE2\x82\xAC", {.drop_controls = true}, "\xC3\xA9&lt;\xE2\x82\xAC"},
      {"&amp;", {}, "&amp;amp;"},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_xml(c.text, c.options), c.expected) << c.text;
}

}  // namespace
}  // namespace xml_escape_test
}  // namespace qv::base
