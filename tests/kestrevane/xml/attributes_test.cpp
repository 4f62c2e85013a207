/*
 * Checks how the attributes inside a start tag are scanned, looked up and decoded. The
 * table-driven cases flatten the cursor's items into one string through a helper, so order,
 * skipped pieces and duplicates show in a single comparison. The later tests work on the iterable
 * wrapper, which hides malformed pieces, and on attributes taken from a parsed event.
 */
#include "kestrevane/xml/attributes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kestrevane/xml/reader.h"

namespace kestrevane::xml {
namespace {

// Joins one token per cursor item with single spaces: name=value when well formed, "!" plus the
// raw bytes when malformed, "dup:" plus the name for a repeat. Values are the raw ones, so no
// decoding takes part in these expectations.
std::string walk(std::string_view bytes, bool check_duplicates) {
  std::string out;
  AttributeCursor cursor(bytes, check_duplicates);
  while (const auto item = cursor.next()) {
    if (!out.empty()) out += ' ';
    switch (item->status) {
      case AttributeStatus::ok:
        out += std::string(item->attribute.name) + "=" + std::string(item->attribute.raw_value);
        break;
      case AttributeStatus::malformed:
        out += "!" + std::string(item->raw);
        break;
      case AttributeStatus::duplicate:
        out += "dup:" + std::string(item->attribute.name);
        break;
    }
  }
  return out;
}

struct CursorCase {
  const char* label;
  std::string bytes;
  bool check_duplicates;
  std::string expected;
};

void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.label; }

class Cursor : public ::testing::TestWithParam<CursorCase> {};

TEST_P(Cursor, ReportsEachAttribute) {
  EXPECT_EQ(walk(GetParam().bytes, GetParam().check_duplicates), GetParam().expected);
}

// A malformed piece costs only itself: " a=b c=\"d\"" gives "!a=b" and the scan goes on to c. An
// unterminated value takes the rest of the input. Repeats are reported as duplicates only when the
// check is on; otherwise both come out as ordinary items.
INSTANTIATE_TEST_SUITE_P(
    Xml, Cursor,
    ::testing::Values(
        CursorCase{"plain", " a=\"1\" b:c='x y'", false, "a=1 b:c=x y"},
        CursorCase{"spaces_around_equals", " a = \"1\"\n\tb\r\n=\r\n'2' ", false, "a=1 b=2"},
        CursorCase{"unquoted_value_skipped", " a=b c=\"d\"", false, "!a=b c=d"},
        CursorCase{"missing_equals_skipped", " a c=\"1\"", false, "!a c=1"},
        CursorCase{"missing_name_skipped", " =\"x\" d='2'", false, "!=\"x\" d=2"},
        CursorCase{"unterminated_value", " a='1' b=\"2", false, "a=1 !b=\"2"},
        CursorCase{"no_space_between", " a='1'b='2'", false, "a=1 b=2"},
        CursorCase{"duplicates_tolerated", " a='1' a='2'", false, "a=1 a=2"},
        CursorCase{"duplicates_flagged", " a='1' b='x' a='2'", true, "a=1 b=x dup:a"},
        CursorCase{"empty", "  ", false, ""}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(XmlAttributes, RangeSkipsMalformedAndFindsFirstMatch) {
  const Attributes attributes(" bad val=\"first\" a:val='second' r:id=\"rId3\" x=1");
  std::vector<std::string> names;
  for (const auto& attribute : attributes) names.emplace_back(attribute.name);
  EXPECT_EQ(names, (std::vector<std::string>{"val", "a:val", "r:id"}));

  // Two attributes have the local name val; the first in tag order wins, so the unprefixed one is
  // returned.
  EXPECT_EQ(attributes.find_local("val")->raw_value, "first");
  EXPECT_EQ(attributes.find("a:val")->raw_value, "second");
  EXPECT_EQ(attributes.find_local("id")->raw_value, "rId3");
  // find compares the whole name, so "id" does not match r:id. The x=1 piece is unquoted and
  // therefore absent for lookups too.
  EXPECT_FALSE(attributes.find("id").has_value());
  EXPECT_FALSE(attributes.find("x").has_value());
}

TEST(XmlAttributes, UndecodableValueCountsAsAbsentButStaysRaw) {
  const Attributes attributes(" a='AT&T' b='x&amp;y' c='p\nq'");
  const auto a = attributes.find("a");
  ASSERT_TRUE(a.has_value());
  EXPECT_FALSE(a->value().has_value());
  EXPECT_EQ(a->raw_value, "AT&T");
  EXPECT_EQ(attributes.find("b")->value()->view(), "x&y");
  EXPECT_EQ(attributes.find("c")->value()->view(), "p\nq");
  // Only the normalized form turns the literal line feed into a space; value() above keeps it.
  EXPECT_EQ(attributes.find("c")->normalized_value()->view(), "p q");
}

TEST(XmlAttributes, ComeFromTheStartTag) {
  Reader reader("<w:p w:rsidR=\"00A1\" w14:paraId='1F'/>");
  auto event = reader.next();
  ASSERT_TRUE(event.ok());
  ASSERT_EQ(event->kind, EventKind::Empty);
  const auto id = event->attributes().find_local("paraId");
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(id->prefix(), "w14");
  EXPECT_EQ(id->quote, '\'');
  EXPECT_EQ(event->attributes().find("w:rsidR")->raw_value, "00A1");
}

}  // namespace
}  // namespace kestrevane::xml
