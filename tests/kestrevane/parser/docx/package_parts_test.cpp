/*
 * Checks how parts of an Office package are located and read: path rules for relationships and
 * their targets, parsing of relationship XML, and reading text entries from a zip archive. The
 * path and XML tests call free functions on strings, while the archive tests first write a small
 * zip in memory and then open it. The last test covers OpenedPackage, which hands out references
 * to texts and relationship lists it has already read.
 */
#include <gtest/gtest.h>

#include <string>

#include "kestrevane/parser/opened_package.h"
#include "kestrevane/parser/package_parts.h"
#include "kestrevane/parser/relationships.h"
#include "zip/writer.h"

namespace kestrevane::parser {
namespace {

TEST(PackageParts, RelationshipsPartPathSitsBesideThePart) {
  EXPECT_EQ(relationships_part_path("word/charts/chart1.xml"), "word/charts/_rels/chart1.xml.rels");
  EXPECT_EQ(relationships_part_path("chart1.xml"), "_rels/chart1.xml.rels");
}

TEST(PackageParts, ResolvePartTarget) {
  struct Case {
    const char* owner;
    const char* target;
    const char* expected;
  };
  // Relative targets start from the owner's folder, and ".." steps beyond the package root are
  // dropped, so three steps up from "a" still give "x.xml". Empty segments vanish. A target with a
  // leading slash is taken from the root with just that slash removed: "/a/../b.xml" keeps its
  // "..".
  const Case cases[] = {
      {"xl/drawings/drawing1.xml", "../charts/chart1.xml", "xl/charts/chart1.xml"},
      {"word/charts/chart1.xml", "./colors1.xml", "word/charts/colors1.xml"},
      {"word/charts/chart1.xml", "style1.xml", "word/charts/style1.xml"},
      {"a/b.xml", "../../../x.xml", "x.xml"},
      {"a//b/c.xml", "d//e.xml", "a/b/d/e.xml"},
      {"x/y.xml", "/a/../b.xml", "a/../b.xml"},
      {"ppt/charts/chart2.xml", "/ppt/drawings/d.xml", "ppt/drawings/d.xml"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_part_target(c.owner, c.target), c.expected) << c.owner << " + " << c.target;
  }
}

TEST(PackageParts, RelationshipMapKeepsTheLaterTargetAndExternalOnes) {
  // Three rules meet here: the second "rId1" replaces the first, the external target is kept with
  // its "&amp;" decoded, and the entry without an Id is left out.
  const RelationshipMap map = parse_relationship_map(
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Target=\"first.xml\"/>"
      "<Relationship Id=\"rId2\" Target=\"https://example.com/?a=1&amp;b=2\" TargetMode=\"External\"/>"
      "<Relationship Id=\"rId1\" Target=\"second.xml\"/>"
      "<Relationship Target=\"no-id.xml\"/></Relationships>");
  EXPECT_EQ(map, (RelationshipMap{{"rId1", "second.xml"}, {"rId2", "https://example.com/?a=1&b=2"}}));
}

TEST(PackageParts, ParseRelationshipsKeepsRepeatsAndStopsAtAFault) {
  // Prefixes on elements and attributes do not matter. The unknown entity costs just its own
  // entry, as "c" after it is still read, while the unclosed tag of "d" ends the reading. What
  // came before it stays, which leaves a, a and c.
  const auto list = parse_relationships(
      "<r:Relationships xmlns:r=\"x\"><r:Relationship r:Id=\"a\" r:Target=\"t1\" r:Type=\"k\"/>"
      "<Relationship Id=\"a\" Target=\"t2\"/><Relationship Id=\"bad\" Target=\"&nope;\"/>"
      "<Relationship Id=\"c\" Target=\"t3\"/><Relationship Id=\"d\" Target=\"t4\" </Relationships>");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (Relationship{"a", "t1", "k"}));
  EXPECT_EQ(list[1], (Relationship{"a", "t2", std::nullopt}));
  EXPECT_EQ(list[2].id, "c");
}

TEST(PackageParts, ReadPartTextRefusesMissingDamagedAndNonUtf8Entries) {
  qv::zip::Writer writer;
  // Stored entries keep their bytes as they are, so the text can be found in the finished archive
  // and changed there.
  const qv::zip::WriteOptions stored{.method = qv::zip::Method::Stored, .level = 0};
  ASSERT_TRUE(writer.add("word/document.xml", std::string_view("<w:document/>"), stored));
  ASSERT_TRUE(writer.add("bad-crc.xml", std::string_view("GOODTEXT"), stored));
  // The byte E9 opens a three-byte sequence in UTF-8, and nothing follows it, so this text is not
  // valid UTF-8.
  ASSERT_TRUE(writer.add("latin1.xml", std::string_view("caf\xe9"), stored));
  auto bytes = writer.finish();
  ASSERT_TRUE(bytes);
  qv::zip::Bytes data = std::move(bytes).value();
  // Damage the stored bytes of one entry so that only its CRC-32 can tell.
  const std::string needle = "GOODTEXT";
  const auto at = std::search(data.begin(), data.end(), needle.begin(), needle.end());
  // The search must have succeeded before the write below, since writing through end() is
  // undefined. The new byte keeps the length and is still ASCII, so neither the size nor the
  // encoding gives the damage away.
  ASSERT_NE(at, data.end());
  *at = 'B';
  auto archive = qv::zip::Archive::open(std::span<const std::uint8_t>(data));
  ASSERT_TRUE(archive);
  EXPECT_EQ(read_part_text(*archive, "word/document.xml"), "<w:document/>");
  EXPECT_EQ(read_part_text(*archive, "word/missing.xml"), std::nullopt);
  EXPECT_EQ(read_part_text(*archive, "bad-crc.xml"), std::nullopt);
  EXPECT_EQ(read_part_text(*archive, "latin1.xml"), std::nullopt);
}

TEST(OpenedPackage, ReadsEachPartAndRelationshipsOnce) {
  qv::zip::Writer writer;
  ASSERT_TRUE(writer.add("word/document.xml", std::string_view("<w:document/>")));
  ASSERT_TRUE(writer.add("word/_rels/document.xml.rels",
                         std::string_view("<Relationships><Relationship Id=\"rId1\" Type=\"t/header\" "
                                          "Target=\"header1.xml\"/></Relationships>")));
  ASSERT_TRUE(writer.add("latin1.xml", std::string_view("caf\xe9")));
  auto bytes = writer.finish();
  ASSERT_TRUE(bytes);
  const qv::zip::Bytes data = std::move(bytes).value();
  const auto package = OpenedPackage::open(data);
  ASSERT_TRUE(package) << package.error();

  // Held as a reference, not a copy, because the check below compares addresses to show that a
  // second call returns the same object.
  const std::optional<std::string>& document = package->part_text("word/document.xml");
  EXPECT_EQ(document, "<w:document/>");
  // The second reader is handed what the first read, not a new copy.
  EXPECT_EQ(&package->part_text("word/document.xml"), &document);
  EXPECT_EQ(package->part_text("word/missing.xml"), std::nullopt);
  EXPECT_EQ(package->part_text("latin1.xml"), std::nullopt);

  const std::vector<Relationship>& rels = package->relationships("word/document.xml");
  ASSERT_EQ(rels.size(), 1u);
  EXPECT_EQ(rels[0].target, "header1.xml");
  EXPECT_EQ(&package->relationships("word/document.xml"), &rels);
  // A part without a relationships entry yields an empty list, not an error.
  EXPECT_TRUE(package->relationships("word/header1.xml").empty());

  // Two bytes begin like a zip signature but are far too short for the record that must end an
  // archive.
  const std::vector<std::uint8_t> not_zip = {'P', 'K'};
  EXPECT_FALSE(OpenedPackage::open(not_zip));
}

}  // namespace
}  // namespace kestrevane::parser
