/*
 * Exercises the helpers that find their way through an OOXML package: resolving relationship
 * targets to part names, collecting attributes by namespace, choosing relationships and listing
 * parts by name. The attribute tests run a snippet through the pull reader up to its first opening
 * tag and check the map while the reader's namespaces are still in scope. The part tests write a
 * small zip archive with the project's writer, reopen it and walk its names.
 */
#include <gtest/gtest.h>

#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/package_path.h"
#include "kestrevane/parser/relationships.h"
#include "kestrevane/parser/text_helpers.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/reader.h"
#include "zip/writer.h"

namespace kestrevane::parser {
namespace {

TEST(RelationshipTarget, Table) {
  const struct {
    const char* base;
    const char* target;
    const char* part;
  } cases[] = {
      {"xl/worksheets", "../drawings/drawing1.xml", "xl/drawings/drawing1.xml"},
      {"xl/worksheets", "./a//b.xml", "xl/worksheets/a/b.xml"},
      {"xl/worksheets", "/xl/media/image1.png", "xl/media/image1.png"},
      {"", "/xl/media/image1.png", "xl/media/image1.png"},
      {"ppt/slides", "//x/../y", "x/../y"},
      {"", "../../a.xml", "a.xml"},
      {"ppt/slides", "../../../media/i.png", "media/i.png"},
      {"word", "media/image1.png", "word/media/image1.png"},
      {"", "", ""},
      {"word", "", "word"},
  };
  // A relative target has its dots and doubled slashes folded, and ".." at the root is dropped: ""
  // with "../../a.xml" gives "a.xml". A target with a leading slash ignores the base and just
  // loses its slashes, so "//x/../y" stays "x/../y".
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_relationship_target(c.base, c.target), c.part) << c.base << " + " << c.target;
  }
}

// The first element start of `text`, read with namespaces in scope.
template <class F>
void with_first_start(std::string_view text, F check) {
  xml::Reader reader(text, {.resolve_namespaces = true});
  while (true) {
    auto event = reader.next();
    ASSERT_TRUE(event.ok());
    if (event->opens()) {
      // The check runs inside the loop because the event and the scope belong to the reader's
      // current position; the next call to next() would move on.
      check(*event, reader.namespaces());
      return;
    }
    ASSERT_FALSE(event->is(xml::EventKind::Eof));
  }
}

TEST(XmlAttributes, CollectsWordprocessingAttributesByLocalName) {
  with_first_start(
      R"(<w:p xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
      R"(xmlns:r="urn:r" r:id="rId1" Id="a &amp; b" w:val="x" val="plain" w:val="y" bad=oops/>)",
      [](const xml::Event& start, const xml::NamespaceScope& scope) {
        const AttributeMap w = collect_w_attributes(start, scope);
        // Of the two w:val the later one wins, and r:id, Id and the unprefixed val are left out,
        // as is the unquoted bad=oops.
        EXPECT_EQ(w, (AttributeMap{{"val", "y"}}));
      });
}

TEST(XmlAttributes, NamespaceMustMatchExactly) {
  with_first_start(
      R"(<w:p xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main/" w:val="1" )"
      R"(xmlns:s="http://purl.oclc.org/ooxml/wordprocessingml/main" s:jc="2" q:x="3"/>)",
      [](const xml::Event& start, const xml::NamespaceScope& scope) {
        // The trailing slash makes w another namespace, so w:val is dropped. The s prefix is bound
        // to the Strict form of the namespace and counts; q is bound to nothing.
        EXPECT_EQ(collect_w_attributes(start, scope), (AttributeMap{{"jc", "2"}}));
      });
}

TEST(Relationships, SlideMasterAndPictureTargets) {
  // The expected master is the least target in string order, not the one with the lowest id or
  // number: "slideMaster10.xml" sorts before "slideMaster2.xml" because '1' < '2'.
  EXPECT_EQ(first_slide_master_rel({{"rId1", "slideMasters/slideMaster2.xml"},
                                    {"rId2", "slideMasters/slideMaster10.xml"},
                                    {"rId3", "theme/theme1.xml"}}),
            "slideMasters/slideMaster10.xml");
  EXPECT_EQ(first_slide_master_rel({{"rId1", "slides/slide1.xml"}}), std::nullopt);

  const PartRelationshipMap map = {
      {"rId1", {"rId1", "/ppt/media/image1.png", "image", std::nullopt}},
      {"rId2", {"rId2", "https://example.invalid/a.png", "image", "External"}},
      {"rId3", {"rId3", "//x.png", "image", std::nullopt}},
  };
  EXPECT_EQ(strip_leading_slashes(map.at("rId1").target), "ppt/media/image1.png");

  const std::map<std::string, std::string> texts = {{"a", "text"}, {"b", "other"}};
  const std::map<std::string, int> records = {{"a", 5}};
  EXPECT_EQ(lookup_key_in_paired_maps(texts, records, "a"), std::make_pair(std::string("text"), std::optional<int>(5)));
  // A key with text but no record still gives a pair, its second half empty; a key without text
  // gives no pair at all.
  EXPECT_EQ(lookup_key_in_paired_maps(texts, records, "b")->second, std::nullopt);
  EXPECT_EQ(lookup_key_in_paired_maps(texts, records, "c"), std::nullopt);
}

TEST(PackageParts, PrescanAndChartPartNames) {
  qv::zip::Writer writer;
  for (const char* name : {"ppt/slides/_rels/slide1.xml.rels", "ppt/slides/slide1.xml", "ppt/media/image1.png",
                           "ppt/presentation.xml", "ppt/theme/theme1.xml", "xl/charts/chart1.xml",
                           "xl/charts/chart.xml", "xl/charts/style1.xml", "xl/charts/_rels/chart1.xml.rels"}) {
    ASSERT_TRUE(writer.add(name, std::string("<x/>")).ok());
  }
  auto archive = qv::zip::Archive::open(writer.finish().value());
  ASSERT_TRUE(archive.ok());
  PptxPartNames names(*archive);
  std::vector<std::string> found;
  while (auto name = names.next_pptx_part_name()) found.push_back(*name);
  EXPECT_EQ(found, (std::vector<std::string>{"ppt/slides/slide1.xml", "ppt/theme/theme1.xml"}));
  std::vector<std::string> charts;
  // The loop goes one index past the last entry, which must yield no name.
  for (std::size_t i = 0; i < archive->size() + 1; ++i) {
    if (auto name = xlsx_chart_part_at(*archive, i)) charts.push_back(*name);
  }
  // Names come in the order they were added, not sorted: by string order chart.xml would precede
  // chart1.xml. Styles and .rels parts are passed over.
  EXPECT_EQ(charts, (std::vector<std::string>{"xl/charts/chart1.xml", "xl/charts/chart.xml"}));
}

}  // namespace
}  // namespace kestrevane::parser
