/*
 * Exercises the readers that take a workbook package apart: shared strings, cell types and stored
 * values, date formats, sheet elements, and the relationships that lead from the package to its
 * parts. The inputs are small XML fragments built by the helpers, or zip archives written in
 * memory for the lookup of the workbook part. Relationships are parsed first, with their targets
 * resolved, and the parsed list is then searched with the sheet ids in workbook order. Malformed
 * XML must come back as a failed result, while a value that cannot be used gives an empty
 * optional, a null pointer or a default.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kestrevane/parser/xlsx/workbook/xlsx_cell_typing.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_date_formats.h"
#include "kestrevane/model/number_format.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_package.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_shared_strings.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_workbook_xml.h"
#include "kestrevane/xml/reader.h"
#include "zip/writer.h"

namespace kestrevane::parser {
namespace {

std::string sst(const std::string& items) {
  return R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" + items + "</sst>";
}

// Skips events that open no element, such as a declaration or text. A read error and the end of
// input both return a default event, so a caller cannot tell them apart.
xml::Event first_element(xml::Reader& reader) {
  for (;;) {
    auto event = reader.next();
    if (!event || event->is(xml::EventKind::Eof)) return {};
    if (event->opens()) return *event;
  }
}

TEST(XlsxSharedStrings, RunsJoinAndPhoneticGuidesAreLeftOut) {
  // Four items: plain text, two runs with a phonetic guide, an empty element and an escaped
  // ampersand. The empty one must keep its place, because cells refer to strings by index and
  // dropping it would shift the later ones.
  const auto items = xlsx::workbook::read_shared_string_items(
      sst(R"(<si><t>plain</t></si><si><r><t>ri</t></r><r><rPr><b/></rPr><t xml:space="preserve">ch </t></r>)"
          R"(<rPh sb="0" eb="1"><t>PHONETIC</t></rPh></si><si/><si><t>a&amp;b</t></si>)"));
  ASSERT_TRUE(items) << items.error();
  ASSERT_EQ(items->size(), 4u);
  EXPECT_EQ((*items)[0].text, "plain");
  EXPECT_EQ((*items)[1].text, "rich ");
  EXPECT_TRUE((*items)[1].runs.empty());  // runs only when asked for
  EXPECT_EQ((*items)[2].text, "");
  EXPECT_EQ((*items)[3].text, "a&b");

  // The callback gets the children of a run's rPr element and fills in the font. Supplying it is
  // what makes the reader keep runs.
  const xlsx::workbook::RunFontReader bold = [](const xml::Event& child, xlsx::workbook::XlsxFont& font) {
    if (child.local_name() == "b") font.bold = true;
  };
  const auto rich = xlsx::workbook::read_shared_string_items(sst(R"(<si><r><t>a</t></r><r><rPr><b/></rPr><t>b</t></r></si>)"),
                                             {.read_font = bold});
  ASSERT_TRUE(rich);
  ASSERT_EQ((*rich)[0].runs.size(), 2u);
  // A run without rPr has no font at all, which differs from a font whose fields are unset.
  EXPECT_FALSE((*rich)[0].runs[0].font.has_value());
  EXPECT_EQ((*rich)[0].runs[1].text, "b");
  EXPECT_EQ((*rich)[0].runs[1].font->bold, true);

  // Input cut off inside a tag fails as a whole, even though its first item was complete.
  EXPECT_FALSE(xlsx::workbook::read_shared_string_items("<sst><si><t>a</t></si><si"));
}

TEST(XlsxSharedStrings, ExcelsCellLimitCountsCharactersOfTheKeptText) {
  // Exactly at the limit, which is still allowed.
  const std::string fits(32'767, 'x');
  // Characters, not bytes; phonetic text does not count.
  const std::string wide_fits = std::string(32'766, 'x') + "\xF0\x9F\x98\x80";
  const auto passing = xlsx::workbook::read_shared_string_items(
      sst("<si><t>a</t></si><si><t>" + fits + "</t><rPh><t>extra</t></rPh></si><si><t>" + wide_fits + "</t></si>"));
  ASSERT_TRUE(passing) << passing.error();
  EXPECT_EQ((*passing)[1].text.size(), 32'767u);

  // The limit applies to the joined text of an item: neither run is too long alone, but 32,767 + 1
  // characters are one too many.
  const std::string too_long = sst("<si><t>a</t></si><si><r><t>" + fits + "</t></r><r><t>y</t></r></si>");
  const auto failed = xlsx::workbook::read_shared_string_items(too_long);
  ASSERT_FALSE(failed);
  // The message counts items from one, so 2 names the item at index 1.
  EXPECT_EQ(failed.error(), "XLSX shared string 2 is longer than Excel's 32767-character cell limit");
  EXPECT_TRUE(xlsx::workbook::read_shared_string_items(too_long, {.cell_limit = false}));
}

TEST(XlsxSharedStrings, TextThatDoesNotDecodeIsUnreadOnlyWhenNothingIsLeft) {
  // An undeclared entity cannot be decoded. The first item has nothing else and is marked
  // undecoded, the second keeps its readable part, and the third is empty in its own right.
  const auto items =
      xlsx::workbook::read_shared_string_items(sst("<si><t>&undeclared;</t></si><si><t>kept</t><t>&undeclared;</t></si><si/>"));
  ASSERT_TRUE(items);
  EXPECT_TRUE((*items)[0].undecoded);
  const xlsx::workbook::SharedStrings strings(std::move(*items));
  // find gives nullptr both for an undecoded item and for an index past the end, but a pointer to
  // an empty string for the item that really is empty.
  EXPECT_EQ(strings.find(0), nullptr);
  ASSERT_NE(strings.find(1), nullptr);
  EXPECT_EQ(*strings.find(1), "kept");
  ASSERT_NE(strings.find(2), nullptr);
  EXPECT_EQ(strings.find(3), nullptr);
}

TEST(XlsxCellTyping, TypesAndStoredValues) {
  // The match is exact and case-sensitive. An empty type or an unknown one such as "S" counts as a
  // number.
  const struct {
    const char* t;
    xlsx::workbook::XlsxCellType type;
  } types[] = {{"s", xlsx::workbook::XlsxCellType::SharedString}, {"str", xlsx::workbook::XlsxCellType::String},
               {"inlineStr", xlsx::workbook::XlsxCellType::InlineString}, {"b", xlsx::workbook::XlsxCellType::Boolean},
               {"e", xlsx::workbook::XlsxCellType::Error}, {"d", xlsx::workbook::XlsxCellType::IsoDate},
               {"n", xlsx::workbook::XlsxCellType::Number}, {"", xlsx::workbook::XlsxCellType::Number},
               {"S", xlsx::workbook::XlsxCellType::Number}};
  for (const auto& c : types) EXPECT_EQ(xlsx::workbook::xlsx_cell_type(c.t), c.type) << c.t;

  EXPECT_EQ(xlsx::workbook::xlsx_number(" 5 "), 5.0);
  EXPECT_EQ(xlsx::workbook::xlsx_number("-1.5e2"), -150.0);
  // Overflowing, non-finite, empty and partly numeric text is refused whole: "1,5" must not be
  // read as 1.
  for (const char* not_finite : {"1e999", "-1e999", "nan", "inf", "", "1,5", "abc"}) {
    EXPECT_EQ(xlsx::workbook::xlsx_number(not_finite), std::nullopt) << not_finite;
  }
  // Surrounding white space is ignored. 4294967296 is 2^32, one more than an unsigned 32-bit index
  // can hold, and must be refused rather than wrap to 0.
  EXPECT_EQ(xlsx::workbook::xlsx_shared_string_index(" 3\n"), 3u);
  EXPECT_EQ(xlsx::workbook::xlsx_shared_string_index("-1"), std::nullopt);
  EXPECT_EQ(xlsx::workbook::xlsx_shared_string_index("4294967296"), std::nullopt);
  EXPECT_TRUE(xlsx::workbook::xlsx_boolean("1"));
  EXPECT_TRUE(xlsx::workbook::xlsx_boolean("true"));
  EXPECT_FALSE(xlsx::workbook::xlsx_boolean("0"));
  // Only the lower-case word counts as true here.
  EXPECT_FALSE(xlsx::workbook::xlsx_boolean("TRUE"));
  for (const char* code : {"#DIV/0!", "#N/A", "#SPILL!", "#CALC!", "#GETTING_DATA"}) {
    EXPECT_TRUE(xlsx::workbook::is_xlsx_error_code(code)) << code;
  }
  EXPECT_FALSE(xlsx::workbook::is_xlsx_error_code("bogus"));
  EXPECT_FALSE(xlsx::workbook::is_xlsx_error_code(""));
}

TEST(XlsxDateFormats, DateStylesByTheFormattersOwnTokens) {
  // With an empty custom code the id alone decides; otherwise the code is examined. Date letters
  // count only as live tokens, so those inside quotes, after a backslash or in a colour name do
  // not make a date.
  const struct {
    std::uint32_t id;
    const char* custom;
    bool date;
  } cases[] = {
      {14, "", true},           {22, "", true},          {45, "", true},
      {47, "", true},           {31, "", true},          {57, "", true},
      {0, "", false},           {4, "", false},          {49, "", false},
      {164, "yyyy-mm-dd", true}, {164, "[h]:mm", true},  {164, "mm:ss", true},
      {164, "AM/PM", true},
      {14, "0.00", false},  // a custom code replaces the built-in one
      // Colours and locales are no elapsed times, whatever letter they start with.
      {164, "[Magenta]0.00", false}, {164, "[Blue]#,##0", false}, {164, "[$-409]#,##0", false},
      {164, "0.00;[Red]dd", false},  // only the first section counts
      {164, R"("day" 0)", false},     {164, R"(\d0)", false},   {164, "0.00E+00", false},
      {164, "General", false},
  };
  for (const auto& c : cases) EXPECT_EQ(xlsx::workbook::is_date_number_format(c.id, c.custom),
                                        c.date) << c.id << " " << c.custom;

  // is_date takes a position in cellXfs. The cellStyleXfs entry is a decoy: if it were counted,
  // index 0 would be a date and the others would shift by one.
  const auto styles = xlsx::workbook::read_date_styles(
      R"(<styleSheet><numFmts><numFmt numFmtId="164" formatCode="[Magenta]0"/><numFmt numFmtId="165" formatCode="d/m"/></numFmts>)"
      R"(<cellStyleXfs><xf numFmtId="14"/></cellStyleXfs>)"
      R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="14"/></cellXfs></styleSheet>)");
  ASSERT_TRUE(styles);
  EXPECT_FALSE(styles->is_date(0));
  EXPECT_FALSE(styles->is_date(1));
  EXPECT_TRUE(styles->is_date(2));
  // Format 14 has no numFmt entry here, so this date is known from the built-in id alone.
  EXPECT_TRUE(styles->is_date(3));
  // An index past the last style is simply not a date.
  EXPECT_FALSE(styles->is_date(4));
}

TEST(XlsxDateFormats, AMPMAloneShowsTheHalfOfTheDay) {
  // The fraction is the time of day: 0.75 is 18:00, hence PM, and 0.25 is 06:00, hence A.
  EXPECT_EQ(model::format_number(0.75, "AM/PM"), "PM");
  EXPECT_EQ(model::format_number(0.25, "A/P"), "A");
}

TEST(XlsxWorkbookXml, SheetElementsTakeThePrefixedRelationshipId) {
  // An empty rel_id means the element must be rejected. The id has to carry a prefix, but any
  // prefix will do, and the first such attribute wins: rel:id beats the later r:id. An element
  // called sheets is not taken for a sheet.
  const struct {
    const char* element;
    std::optional<std::string> rel_id;
    std::optional<std::string> name;
    std::optional<std::string> state;
  } cases[] = {
      {R"(<sheet name="Data" sheetId="1" r:id="rId1"/>)", "rId1", "Data", std::nullopt},
      {R"(<x:sheet name="H" state="hidden" rel:id="rId2" r:id="rId3"/>)", "rId2", "H", "hidden"},
      {R"(<sheet r:id="rId4"/>)", "rId4", std::nullopt, std::nullopt},
      {R"(<sheet name="NoRel" id="rId5"/>)", std::nullopt, std::nullopt, std::nullopt},
      {R"(<sheets r:id="rId6"/>)", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    xml::Reader reader(c.element);
    const auto sheet = xlsx::workbook::read_workbook_sheet(first_element(reader));
    ASSERT_EQ(sheet.has_value(), c.rel_id.has_value()) << c.element;
    // A rejected element has no fields to compare; the assertion above has already checked that
    // rejection was expected.
    if (!sheet) continue;
    EXPECT_EQ(sheet->rel_id, *c.rel_id);
    EXPECT_EQ(sheet->name, c.name);
    EXPECT_EQ(sheet->state, c.state);
  }
}

std::string rels(const std::string& body) {
  return R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" + body +
         "</Relationships>";
}
// mode is appended straight after the closing quote of Target, so it must begin with a space.
std::string rel(const std::string& id, const std::string& kind, const std::string& target, const char* mode = "") {
  return R"(<Relationship Id=")" + id + R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)" +
         kind + R"(" Target=")" + target + "\"" + mode + "/>";
}

TEST(XlsxPackage, RelationshipsResolveAndTheFirstWorksheetIsFound) {
  // Targets are resolved against the folder of xl/book.xml. A relative target gains xl/, a leading
  // slash starts at the package root, and ../strings.xml climbs out of xl to strings.xml.
  const auto parsed = xlsx::workbook::parse_package_relationships(
      rels(rel("rId1", "chartsheet", "chartsheets/sheet1.xml") + rel("rId2", "worksheet", "/xl/worksheets/s.xml") +
           rel("rId3", "sharedStrings", "../strings.xml") +
           rel("rId4", "hyperlink", "https://example.com", R"( TargetMode="External")") +
           rel("rId5", "styles", "styles.xml") + rel("rId6", "xworksheet", "x.xml")),
      "xl/book.xml");
  ASSERT_TRUE(parsed) << parsed.error();
  ASSERT_EQ(parsed->size(), 5u);  // the external one is left out
  EXPECT_EQ((*parsed)[0].target, "xl/chartsheets/sheet1.xml");
  EXPECT_EQ((*parsed)[1].target, "xl/worksheets/s.xml");
  EXPECT_EQ((*parsed)[2].target, "strings.xml");
  // A type only counts as a whole last segment.
  EXPECT_FALSE(xlsx::workbook::has_relationship_type((*parsed)[4], "worksheet"));

  // Ids are tried in the order given: the unknown one and the chart sheet are passed over, and
  // rId2 is the first real worksheet. Shared strings and styles are found by type, without being
  // in the id list.
  const auto parts = xlsx::workbook::workbook_parts(*parsed, {"rIdMissing", "rId1", "rId2", "rId6"});
  ASSERT_TRUE(parts) << parts.error();
  EXPECT_EQ(parts->sheet, "xl/worksheets/s.xml");
  EXPECT_EQ(parts->shared_strings, "strings.xml");
  EXPECT_EQ(parts->styles, "xl/styles.xml");
  // Neither a chart sheet nor the lookalike type xworksheet counts as a worksheet, so nothing is
  // left to open.
  const auto none = xlsx::workbook::workbook_parts(*parsed, {"rId1", "rId6"});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Workbook has no sheets");

  EXPECT_FALSE(xlsx::workbook::parse_package_relationships("<Relationships><Relationship Id=", "xl/book.xml"));
}

TEST(XlsxPackage, TheWorkbookPartComesFromThePackageRelationships) {
  // The archive holds nothing but the relationships, so the expected answer also shows that the
  // named part is returned without checking that it exists. The path passed to workbook_part is a
  // fallback and must lose to the relationship.
  qv::zip::Writer named;
  (void)named.add("_rels/.rels", rels(rel("rId1", "officeDocument", "/xl/book.xml")));
  const auto named_bytes = named.finish();
  ASSERT_TRUE(named_bytes);
  const auto archive = qv::zip::Archive::open(*named_bytes);
  ASSERT_TRUE(archive);
  EXPECT_EQ(xlsx::workbook::workbook_part(*archive, "xl/workbook.xml").value(), "xl/book.xml");

  // Without package relationships the fallback path is the answer.
  qv::zip::Writer bare;
  (void)bare.add("xl/workbook.xml", "<workbook/>");
  const auto bare_bytes = bare.finish();
  ASSERT_TRUE(bare_bytes);
  const auto bare_archive = qv::zip::Archive::open(*bare_bytes);
  ASSERT_TRUE(bare_archive);
  EXPECT_EQ(xlsx::workbook::workbook_part(*bare_archive, "xl/workbook.xml").value(), "xl/workbook.xml");
}

}  // namespace
}  // namespace kestrevane::parser
