// Values only a damaged or hostile workbook holds: each is bounded while it is read, so
// the sheet prints its content in bounded time instead of blank pages or the engine's
// own out-of-memory answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kestrevane/model/budget.h"
#include "kestrevane/parser/xlsx/xlsx_parser.h"
#include "kestrevane/parser/xlsx/xlsx_workbook.h"
#include "xlsx_fixture.h"
#include "zip/archive.h"

namespace kestrevane::parser::xlsx {
namespace xlsx_hostile_values_test {
namespace {

using testing::Fixture;
using testing::row;

Workbook load(const Fixture& fixture) {
  auto [book, failure] = load_workbook(fixture.bytes());
  EXPECT_TRUE(book.has_value()) << failure;
  return book ? std::move(*book) : Workbook{};
}

std::string styles_with_font(const std::string& font) {
  return "<fonts count=\"1\"><font>" + font + "</font></fonts><cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\"/></cellXfs>";
}

// A 5 MB font name took over a minute: it was lowered again for every cell it measured.
TEST(XlsxHostileValues, FontNamesAreCutToTheirBound) {
  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"Calibri", "Calibri"},
      {std::string(100'000, 'F'), std::string(model::budget::kMaxFamilyNameBytes, 'F')},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.styles = styles_with_font("<sz val=\"11\"/><name val=\"" + c.name + "\"/>");
    f.sheets = {{"S", "<sheetData>" + row(1, R"(<c r="A1"><v>1</v></c>)") + "</sheetData>"}};
    const Workbook book = load(f);
    ASSERT_FALSE(book.styles.empty());
    ASSERT_TRUE(book.styles[0]->font);
    EXPECT_EQ(book.styles[0]->font->name, c.expected);
  }
}

// Excel's ceiling is 409 pt for fonts and rows: a default row of 1e308 pt left 22 of 235
// words on the pages, a font of 2^63 pt only blank pages.
TEST(XlsxHostileValues, SizesAndHeightsStopAtExcelsCeiling) {
  struct Case {
    const char* value;
    double expected;
  };
  const Case cases[] = {{"15", 15}, {"409", 409}, {"1e308", 409}, {"9223372036854775808", 409}};
  for (const Case& c : cases) {
    Fixture f;
    f.styles = styles_with_font(std::string("<sz val=\"") + c.value + "\"/><name val=\"Calibri\"/>");
    f.sheets = {{"S", std::string("<sheetFormatPr defaultRowHeight=\"") + c.value + "\"/><sheetData>" +
                          "<row r=\"1\" ht=\"" + c.value + "\" customHeight=\"1\"><c r=\"A1\"><v>1</v></c></row>" +
                          "</sheetData>"}};
    const Workbook book = load(f);
    ASSERT_FALSE(book.styles.empty());
    EXPECT_EQ(book.styles[0]->font->size, c.expected) << c.value;
    const auto& sheet = book.sheets.at(0).sheet;
    EXPECT_EQ(sheet.format.default_row_height, c.expected) << c.value;
    EXPECT_EQ(sheet.rows.at(1).ht, c.expected) << c.value;
  }
}

// A cell of 10,000,000 characters given inline took 5 GB and answered with the engine's
// "memory allocation … failed": inline and formula strings are held to the limit the
// shared strings already were.
TEST(XlsxHostileValues, CellTextPastExcelsLimitIsRefused) {
  const std::string fits(32'767, 'x');
  struct Case {
    std::string cell;
    const char* failure;  // empty: the cell loads
  };
  const Case cases[] = {
      {"<c r=\"B2\" t=\"inlineStr\"><is><t>" + fits + "</t></is></c>", ""},
      {"<c r=\"B2\" t=\"inlineStr\"><is><t>" + fits + "x</t></is></c>",
       "XLSX cell B2 is longer than Excel's 32767-character cell limit"},
      {"<c r=\"B2\" t=\"inlineStr\"><is><t>" + std::string(40'000, '\n') + "</t></is></c>",
       "XLSX cell B2 is longer than Excel's 32767-character cell limit"},
      {"<c r=\"B2\" t=\"str\"><f>REPT(\"x\",40000)</f><v>" + fits + fits + "</v></c>",
       "XLSX cell B2 is longer than Excel's 32767-character cell limit"},
      // Characters, not bytes: 32,767 two-byte letters fit.
      {"<c r=\"B2\" t=\"inlineStr\"><is><t>" + [] {
         std::string text;
         for (int i = 0; i < 32'767; ++i) text += "\xC3\xA9";
         return text;
       }() + "</t></is></c>",
       ""},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.sheets = {{"S", "<sheetData>" + row(2, c.cell) + "</sheetData>"}};
    const std::string failure = load_workbook(f.bytes()).second;
    EXPECT_EQ(failure, c.failure) << c.cell.substr(0, 40);
    if (*c.failure == '\0') continue;
    const auto parsed = parse_xlsx(f.bytes(), {});
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().detail(), c.failure);
  }
}


// The package's entries, `edit`ed and written again.
std::vector<std::uint8_t> edited(const Fixture& f,
                                 const std::function<void(std::map<std::string, std::string>&)>& edit) {
  const std::vector<std::uint8_t> bytes = f.bytes();
  auto archive = qv::zip::Archive::open(std::vector<std::uint8_t>(bytes));
  EXPECT_TRUE(archive.ok());
  std::map<std::string, std::string> entries;
  for (std::size_t i = 0; archive && i < archive->size(); ++i) {
    entries[archive->entry(i).name] = archive->read_string(i, 1 << 20).value_or("");
  }
  edit(entries);
  qv::zip::Writer writer;
  for (const auto& [name, data] : entries) EXPECT_TRUE(writer.add(name, data).ok());
  auto out = writer.finish();
  return out ? std::vector<std::uint8_t>(out->begin(), out->end()) : std::vector<std::uint8_t>{};
}

// Each of these printed a blank page, or a sheet whose text cells were all empty.
TEST(XlsxHostileValues, ASheetOrItsStringsThatCannotBeReadAreNamed) {
  using Entries = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    std::function<void(Entries&)> edit;
    const char* failure;
  };
  const char* kSheet = "xl/worksheets/sheet1.xml";
  const Case cases[] = {
      {"sheet relationship marked external",
       [](Entries& e) {
         std::string& rels = e["xl/_rels/workbook.xml.rels"];
         const std::string target = "Target=\"worksheets/sheet1.xml\"";
         rels.insert(rels.find(target) + target.size(), " TargetMode=\"External\"");
       },
       "Sheet 'S' refers to relationship rId1, which is not a part of the workbook."},
      {"empty sheet part", [&](Entries& e) { e[kSheet] = ""; },
       "Sheet 'S' is damaged: its part xl/worksheets/sheet1.xml holds no worksheet."},
      {"sheet part of another kind",
       [&](Entries& e) { e[kSheet] = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>"; },
       "Sheet 'S' is damaged: its part xl/worksheets/sheet1.xml holds no worksheet."},
      {"shared strings named but missing",
       [](Entries& e) {
         std::string& rels = e["xl/_rels/workbook.xml.rels"];
         rels.insert(rels.rfind("</Relationships>"),
                     "<Relationship Id=\"rIdS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                     "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>");
         e.erase("xl/sharedStrings.xml");
       },
       "The workbook is damaged: its shared strings (xl/sharedStrings.xml) cannot be read."},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.shared = {"<t>Hello</t>"};
    f.sheets = {{"S", "<sheetData>" + row(1, R"(<c r="A1" t="s"><v>0</v></c>)") + "</sheetData>"}};
    const auto parsed = parse_xlsx(edited(f, c.edit), {});
    ASSERT_FALSE(parsed.ok()) << c.name;
    EXPECT_EQ(parsed.error().detail(), c.failure) << c.name;
  }
  // Untouched, the same workbook prints its text.
  Fixture f;
  f.shared = {"<t>Hello</t>"};
  f.sheets = {{"S", "<sheetData>" + row(1, R"(<c r="A1" t="s"><v>0</v></c>)") + "</sheetData>"}};
  EXPECT_TRUE(parse_xlsx(edited(f, [](Entries&) {}), {}).ok());
}

// The bytes with every `from` made `to` (names of one length: a second entry renamed onto
// the first, as the ZIP writer itself refuses to write one).
std::vector<std::uint8_t> renamed(std::vector<std::uint8_t> zip, const std::string& from, const std::string& to) {
  for (std::size_t i = 0; i + from.size() <= zip.size(); ++i) {
    if (std::equal(from.begin(), from.end(), zip.begin() + static_cast<long>(i))) std::copy(to.begin(), to.end(), zip.begin() + static_cast<long>(i));
  }
  return zip;
}

// Two entries of one name, 80,000 rows and then one cell: either could be read, and the
// rows took seconds to print. Each format refuses such a package.
TEST(XlsxHostileValues, APackageHoldingANameTwiceIsRefused) {
  Fixture f;
  f.sheets = {{"S", "<sheetData>" + row(1, R"(<c r="A1"><v>1</v></c>)") + "</sheetData>"},
              {"T", "<sheetData>" + row(1, R"(<c r="A1"><v>2</v></c>)") + "</sheetData>"}};
  const auto bytes = renamed(f.bytes(), "worksheets/sheet2.xml", "worksheets/sheet1.xml");
  EXPECT_EQ(load_workbook(bytes).second,
            "Failed to parse XLSX (kestrevane): ZipError: the package holds two entries named xl/worksheets/sheet1.xml");
  EXPECT_TRUE(load_workbook(f.bytes()).first.has_value());
}

}  // namespace
}  // namespace xlsx_hostile_values_test
}  // namespace kestrevane::parser::xlsx
