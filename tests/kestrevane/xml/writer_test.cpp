/*
 * Checks the writer in three ways: copying a document event by event, rewriting the attributes of
 * a start tag, and building an element from unescaped strings. The copy must return the input byte
 * for byte, whatever options the reader used. Edits touch only the attributes they name, and built
 * output is parsed again to show that escaping loses nothing.
 */
#include "kestrevane/xml/writer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kestrevane/xml/escape.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::xml {
namespace {

// Passes each event, Eof included, from reader to writer and returns the collected output. A
// reader error comes back as text, so it shows up in the failed comparison.
std::string copy_all(std::string_view input, Options options) {
  Reader reader(input, options);
  Writer writer;
  while (true) {
    auto event = reader.next();
    if (!event) return "error: " + event.error();
    writer.write(*event);
    if (event->kind == EventKind::Eof) return writer.take();
  }
}

// Expansion is the hard setting: <w:p .../> arrives as a Start and an End but has to come out as
// the single original tag. The unclosed document must not gain end tags.
TEST(XmlWriter, CopyIsByteIdentical) {
  const std::vector<std::string> documents = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE x [<!ENTITY a 'b'>]>"
      "<w:document xmlns:w='u'  >\n <w:p   w:a = \"1\"\t/><!-- c --><?pi x?>"
      "<w:t>a&amp;b &#x263A; \xC3\xA9</w:t><![CDATA[ <raw> ]]></w:document >\n",
      "<a><b>unclosed",
      "",
  };
  for (const auto& doc : documents) {
    for (const bool split : {false, true}) {
      for (const bool expand : {false, true}) {
        Options options;
        options.split_references = split;
        options.expand_empty = expand;
        EXPECT_EQ(copy_all(doc, options), doc) << doc;
      }
    }
  }
}

struct EditCase {
  const char* label;
  std::string tag;
  // An edit without a value removes the attribute; one with a value replaces it in place, or
  // appends it when the tag lacks that name.
  std::vector<AttributeEdit> edits;
  std::string expected;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.label; }

class RewriteStart : public ::testing::TestWithParam<EditCase> {};

TEST_P(RewriteStart, ChangesOnlyTheEditedAttributes) {
  Reader reader(GetParam().tag);
  auto event = reader.next();
  ASSERT_TRUE(event.ok());
  Writer writer;
  writer.write_start(*event, GetParam().edits);
  EXPECT_EQ(writer.output(), GetParam().expected);
}

// A new or replaced value is written in double quotes even where the old one had single quotes,
// and untouched attributes keep their quotes and references. When an edited name occurs twice, one
// attribute with the new value remains. Malformed pieces disappear even with an empty edit list.
INSTANTIATE_TEST_SUITE_P(
    Xml, RewriteStart,
    ::testing::Values(
        EditCase{"replace_in_place", "<w:spacing w:before='100' w:after=\"0\"/>",
                 {{"w:before", "0"}}, "<w:spacing w:before=\"0\" w:after=\"0\"/>"},
        EditCase{"remove", "<a x='1' y='2' z='3'>", {{"y", std::nullopt}}, "<a x='1' z='3'>"},
        EditCase{"append_new", "<a x='1'>", {{"n", "v"}}, "<a x='1' n=\"v\">"},
        EditCase{"escaped_value", "<a/>", {{"t", "a<b&\"c\"\n"}},
                 "<a t=\"a&lt;b&amp;&quot;c&quot;&#10;\"/>"},
        EditCase{"raw_kept_as_written", "<a x='&amp;' y=\"1\">", {{"y", "2"}},
                 "<a x='&amp;' y=\"2\">"},
        EditCase{"repeats_of_an_edited_name_dropped", "<a x='1' x='2' k='v'/>", {{"x", "9"}},
                 "<a x=\"9\" k='v'/>"},
        EditCase{"malformed_dropped", "<a bad x='1'>", {}, "<a x='1'>"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(XmlWriter, EscapedTextAndValuesReadBackUnchanged) {
  const std::string text = "a < b && c > d ]]> \r\n end";
  // Tabs and line breaks in a value must be written as character references: the normalised read
  // below would turn literal ones into spaces.
  const std::string value = "tab\there \"q\" 'a' line\nbreak\r\n<&>";
  Writer writer;
  writer.open_start("e");
  writer.attribute("v", value);
  writer.close_start();
  writer.text(text);
  // A CDATA section ends at the first "]]>", so this content cannot stand in one section.
  writer.cdata("x]]>y");
  writer.end_element("e");

  Reader reader(writer.output());
  auto start = reader.next();
  ASSERT_TRUE(start.ok());
  EXPECT_EQ(start->attributes().find("v")->normalized_value()->view(), value);
  auto body = reader.next();
  ASSERT_TRUE(body.ok());
  EXPECT_EQ(body->text()->view(), text);
  std::string cdata;
  // Joins however many CDATA events follow, so the check does not depend on where the writer
  // splits the content.
  for (auto event = reader.next(); event.ok() && event->kind == EventKind::CData;
       event = reader.next()) {
    cdata += event->content;
  }
  EXPECT_EQ(cdata, "x]]>y");
}

}  // namespace
}  // namespace kestrevane::xml
