/*
 * Follows sparklines from a worksheet's extension XML to the values and colours attached to cells.
 * Small string builders nest a sparkline in a group and the group in an extension, and cells_of
 * packs the result into a workbook, loads it, scans the same bytes for groups and joins the two.
 * The first two tests look at that joined map, keyed by sheet name and then by cell. The last goes
 * through parse_xlsx instead and looks for the sparkline in the page's table.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "xlsx_fixture.h"
#include "kestrevane/parser/xlsx/xlsx_parser.h"
#include "kestrevane/parser/xlsx/xlsx_sparklines.h"
#include "kestrevane/parser/xlsx/xlsx_workbook.h"

namespace kestrevane::parser::xlsx {
namespace {

using testing::Fixture;
using testing::row;

// A worksheet part's sparkline extension as a spreadsheet writes it.
std::string sparkline_ext(const std::string& groups) {
  return R"(<extLst><ext uri="{05C60535-1F16-4fd2-B633-F4F36F0B64E0}" xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main">)"
         R"(<x14:sparklineGroups xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main">)" +
         groups + "</x14:sparklineGroups></ext></extLst>";
}

// The attributes are appended straight after the element name, so a non-empty string must begin
// with a space.
std::string group(const std::string& attributes, const std::string& sparklines, const std::string& color = "") {
  return "<x14:sparklineGroup" + attributes + ">" + color + "<x14:sparklines>" + sparklines +
         "</x14:sparklines></x14:sparklineGroup>";
}

std::string sparkline(const std::string& formula, const std::string& sqref) {
  return "<x14:sparkline><xm:f>" + formula + "</xm:f><xm:sqref>" + sqref + "</xm:sqref></x14:sparkline>";
}

// Row 1 is a number, a text, a gap at C1 and a number; row 2 is 5 and 6. The expected values below
// depend on this mix.
const std::string kData = row(1, R"(<c r="A1"><v>1</v></c><c r="B1" t="s"><v>0</v></c><c r="D1"><v>4</v></c>)") +
                          row(2, R"(<c r="A2"><v>5</v></c><c r="B2"><v>6</v></c>)");

std::map<std::string, SheetSparklines> cells_of(const std::string& groups, std::vector<testing::FixtureSheet> more = {}) {
  Fixture f;
  f.sheets = {{"Data", "<sheetData>" + kData + "</sheetData>" + sparkline_ext(groups), ""}};
  for (auto& sheet : more) f.sheets.push_back(std::move(sheet));
  // B1 holds index 0 into the shared strings, which this entry supplies.
  f.shared = {"<t>text</t>"};
  const auto bytes = f.bytes();
  auto [book, failure] = load_workbook(bytes);
  EXPECT_TRUE(book.has_value()) << failure;
  // A failed load is reported above and yields an empty map, so the caller's lookups find nothing
  // instead of reading an absent book.
  return book ? build_sparkline_cells(scan_sparkline_groups(bytes), *book) : std::map<std::string, SheetSparklines>{};
}

// The outer optional is empty when no sparkline is shown at the cell; an empty inner one is a gap
// within a sparkline's values.
std::optional<std::vector<std::optional<double>>> values_at(const std::map<std::string, SheetSparklines>& all,
                                                            CellCoordinate at) {
  const auto sheet = all.find("Data");
  if (sheet == all.end()) return std::nullopt;
  const auto cell = sheet->second.find(at);
  if (cell == sheet->second.end()) return std::nullopt;
  return cell->second.values;
}

TEST(XlsxSparklines, DataRangesBecomeCellValues) {
  using Values = std::vector<std::optional<double>>;
  struct Case {
    const char* what;
    std::string groups;
    std::optional<Values> expected;  // at F1
  };
  // For A1:D1, the default turns B1's text and the missing C1 into zeros, "span" drops both and
  // "gap" keeps both as empty values. The reversed range covers A1:B2 and reads 1, 0, 5, 6. A1:C1
  // under "span" leaves a single number, which makes no sparkline. The last range spans 2,097,152
  // cells.
  const Case cases[] = {
      {"gaps and text become zeros", group("", sparkline("Data!A1:D1", "F1")), Values{1, 0, 0, 4}},
      {"span drops the gaps", group(R"( displayEmptyCellsAs="span")", sparkline("Data!A1:D1", "F1")), Values{1, 4}},
      {"gap keeps the gaps", group(R"( displayEmptyCellsAs="gap")", sparkline("Data!A1:D1", "F1")),
       Values{1, std::nullopt, std::nullopt, 4}},
      {"reversed range with = and $ reads row by row", group("", sparkline("=Data!$B$2:$A$1", "$F$1")), Values{1, 0, 5, 6}},
      {"one number is not enough", group(R"( displayEmptyCellsAs="span")", sparkline("Data!A1:C1", "F1")), std::nullopt},
      {"other kinds are left out", group(R"( type="column")", sparkline("Data!A1:D1", "F1")), std::nullopt},
      {"unknown sheet", group("", sparkline("Nowhere!A1:D1", "F1")), std::nullopt},
      {"a range as the showing cell", group("", sparkline("Data!A1:D1", "F1:F2")), std::nullopt},
      {"the last of two in one cell wins", group("", sparkline("Data!A1:D1", "F1") + sparkline("Data!A2:B2", "F1")),
       Values{5, 6}},
      {"a range larger than the bound", group("", sparkline("Data!A1:B1048576", "F1")), std::nullopt},
  };
  for (const Case& c : cases) {
    // Coordinates here are column first: {6, 1} is F1.
    EXPECT_EQ(values_at(cells_of(c.groups), {6, 1}), c.expected) << c.what;
  }
}

TEST(XlsxSparklines, QuotedSheetNamesAndColours) {
  const std::string other = "<sheetData>" + row(3, R"(<c r="A3"><v>7</v></c><c r="B3"><v>8</v></c>)") + "</sheetData>";
  // The doubled quote in the formula stands for one in the sheet's name. The colour belongs to the
  // first group, so the second must not inherit it.
  const auto all = cells_of(group("", sparkline("'Bob''s'!A3:B3", "F1"), R"(<x14:colorSeries rgb="FFFF0000"/>)") +
                                group("", sparkline("Data!A2:B2", "F2")),
                            {{"Bob's", other, ""}});
  // The numbers come from the other sheet, yet the entry is filed under Data, whose part holds the
  // extension.
  EXPECT_EQ(values_at(all, {6, 1}), (std::vector<std::optional<double>>{7, 8}));
  const auto& data = all.at("Data");
  // The leading FF of the eight digits is alpha and is dropped.
  EXPECT_EQ(data.at({6, 1}).color, (model::Rgb{255, 0, 0}));
  // No colour series and no theme: the fallback blue.
  EXPECT_EQ(data.at({6, 2}).color, (model::Rgb{91, 155, 213}));
}

TEST(XlsxSparklines, ReachTheirCellOnThePage) {
  Fixture f;
  f.sheets = {{"Data", "<sheetData>" + kData + "</sheetData>" + sparkline_ext(group("", sparkline("Data!A2:B2", "F2"))), ""}};
  f.shared = {"<t>text</t>"};
  const auto parsed = parse_xlsx(f.bytes(), {});
  ASSERT_TRUE(parsed.ok());
  const auto& page = std::get<model::SheetPage>(parsed.value().document.pages.at(0).kind);
  // These size checks must stop the test before the indexing below. The data ends at column D, so
  // the table has to be widened for F2, which is rows[1].cells[5] counted from zero.
  ASSERT_GE(page.table.rows.size(), 2u);
  ASSERT_GE(page.table.rows[1].cells.size(), 6u) << "the grid reaches the sparkline's column";
  const auto& cell = page.table.rows[1].cells[5];
  ASSERT_TRUE(cell.sparkline.has_value());
  EXPECT_EQ(cell.sparkline->values, (std::vector<std::optional<double>>{5, 6}));
}

}  // namespace
}  // namespace kestrevane::parser::xlsx
