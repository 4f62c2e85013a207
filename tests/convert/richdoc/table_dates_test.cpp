// Dates through every table route of every workbook format, the note on the sheets left
// out, and the workbooks LibreOffice saves as Excel 97-2003.
#include <gtest/gtest.h>

#include "../test_folder.h"
#include "convert/job.h"
#include "convert/richdoc/tables/sheet_dates.h"
#include "sheet_fixtures.h"
#include "xls_fixture.h"

namespace qv::convert {
namespace {

using testing::read_file;
using testing::TestFolder;
using testing::write_file;
namespace fixture = richdoc::testing;

const std::filesystem::path kTables = std::filesystem::path(QV_FIXTURES) / "tables";

TEST(SheetDates, IsoTextOfASerial) {
  const struct {
    double serial;
    bool epoch_1904;
    const char* text;
  } cases[] = {
      {46055, false, "2026-02-02"},          {46055.5, false, "2026-02-02T12:00:00"},
      {0.75, false, "18:00:00"},              {1, false, "1900-01-01"},
      {59, false, "1900-02-28"},             {60, false, "1900-02-29"},
      {61, false, "1900-03-01"},             {0, true, "00:00:00"},
      {44593, true, "2026-02-02"},           {45292.999999, false, "2024-01-02"},
      {-1, false, "-1"},                     {3e6, false, "3000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(richdoc::iso_date_text(c.serial, c.epoch_1904), c.text) << c.serial;
}

// Each fixture's first sheet holds 2024-01-01 and 2024-01-01 18:00 in its "when" column,
// and a second sheet.
TEST(TableRoutes, DatesStayDatesOnEveryRoute) {
  TestFolder dir;
  std::filesystem::copy_file(kTables / "sheet.xlsx", dir / "sheet.xlsx");
  std::filesystem::copy_file(kTables / "sheet.xlsx", dir / "macro.xlsm");
  std::filesystem::copy_file(kTables / "sheet.xls", dir / "sheet.xls");
  std::filesystem::copy_file(kTables / "sheet.ods", dir / "sheet.ods");
  write_file(dir / "sheet.xlsb", fixture::xlsb_workbook());
  for (const char* source : {"sheet.xlsx", "macro.xlsm", "sheet.xls", "sheet.xlsb", "sheet.ods"}) {
    for (const char* target : {"csv", "txt", "json", "html", "md"}) {
      SCOPED_TRACE(std::string(source) + " to " + target);
      base::Result<ConvertOutput> out = convert_file(dir / source, std::nullopt, target, std::nullopt);
      ASSERT_TRUE(out) << out.error();
      const std::string written = read_file(out->path);
      EXPECT_NE(written.find("2024-01-01"), std::string::npos) << written;
      EXPECT_NE(written.find("2024-01-01T18:00:00"), std::string::npos) << written;
      EXPECT_EQ(written.find("45292"), std::string::npos) << written;
      std::filesystem::remove(out->path);
    }
  }
}

TEST(TableRoutes, TheNoteSaysOnlyTheFirstSheetWasExported) {
  TestFolder dir;
  std::filesystem::copy_file(kTables / "sheet.xlsx", dir / "two.xlsx");
  std::filesystem::copy_file(kTables / "sheet.xls", dir / "two.xls");
  write_file(dir / "one.xls", fixture::compound_file(fixture::biff_workbook(
                                  fixture::biff_dimensions(0, 1, 0, 1) + fixture::biff_number(0, 0, 1), {})));
  const struct {
    const char* source;
    const char* target;
    std::optional<std::string> note;
  } cases[] = {
      {"two.xlsx", "csv", "Only the first sheet was exported; this workbook has 2 sheets"},
      {"two.xlsx", "json", "Only the first sheet was exported; this workbook has 2 sheets"},
      {"two.xls", "md", "Only the first sheet was exported; this workbook has 2 sheets"},
      {"one.xls", "csv", std::nullopt},
  };
  for (const auto& c : cases) {
    base::Result<ConvertOutput> out = convert_file(dir / c.source, std::nullopt, c.target, std::nullopt);
    ASSERT_TRUE(out) << c.source << ": " << out.error();
    EXPECT_EQ(out->note, c.note) << c.source << " to " << c.target;
  }
}

std::string csv_of(const TestFolder& dir, const std::string& name, const std::string& stream) {
  write_file(dir / name, fixture::compound_file(stream));
  base::Result<ConvertOutput> out = convert_file(dir / name, std::nullopt, "csv", std::nullopt);
  EXPECT_TRUE(out) << name << ": " << (out ? "" : out.error());
  return out ? read_file(out->path) : std::string();
}

// LibreOffice writes cells outside the range its DIMENSIONS record declares, which the
// XLS library answers by dropping the workbook; formula results it leaves out.
TEST(XlsWorkbooks, CellsOutsideTheDeclaredRangeAndFormulaResults) {
  TestFolder dir;
  using namespace fixture;
  const std::string outside =
      biff_dimensions(0, 1, 0, 2) + biff_label(0, 0, 0) + biff_number(0, 1, 2) + biff_number(2, 3, 7);
  EXPECT_EQ(csv_of(dir, "outside.xls", biff_workbook(outside, {"name"})), "name,2,,\n,,,\n,,,7\n");
  // The original is left as it was, and no copy stays behind.
  EXPECT_EQ(dir.names(), (std::set<std::string>{"outside.xls", "outside.csv"}));

  const std::string formulas = biff_dimensions(0, 3, 0, 2) + biff_label(0, 0, 0) + biff_label(0, 1, 1) +
                               biff_number(1, 0, 46055, 16) + biff_formula(1, 1, 15585.74) +
                               biff_formula(2, 0, 46055.75, 17) + biff_text_formula(2, 1, "done");
  EXPECT_EQ(csv_of(dir, "formulas.xls", biff_workbook(formulas, {"when", "total"})),
            "when,total\n2026-02-02,15585.74\n2026-02-02T18:00:00,done\n");
}

// A cell holding empty text (Excel and LibreOffice keep its empty string in the table),
// here after a string the table's records split, and a second sheet with a cell outside
// its declared range: the XLS library drops the whole workbook for either.
TEST(XlsWorkbooks, EmptyTextAndASecondSheetWiderThanDeclared) {
  TestFolder dir;
  using namespace fixture;
  std::string wide_start;
  for (const char c : std::string("a long")) wide_start += u16le(static_cast<std::uint8_t>(c));
  const std::string table = biff(0x00FC, u32le(5) + u32le(4) + biff_text("name") + u16le(11) + '\x01' + wide_start) +
                            biff(0x003C, std::string(1, '\0') + " text" + biff_text("") + biff_text("after"));
  const std::string first = biff_dimensions(0, 1, 0, 4) + biff_label(0, 0, 0) + biff_label(0, 1, 1) +
                            biff_label(0, 2, 2) + biff_label(0, 3, 3);
  const std::string second = biff_dimensions(0, 1, 0, 1) + biff_number(0, 0, 5) + biff_number(3, 2, 9);
  const std::string book = biff_workbook(first, {}, 2, table, second);
  EXPECT_EQ(csv_of(dir, "empty.xls", book), "name,a long text,,after\n");
  base::Result<ConvertOutput> out = convert_file(dir / "empty.xls", std::nullopt, "json", std::nullopt);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->note,
            "Only the first sheet was exported; this workbook has 2 sheets. The table has a single row: it was kept as "
            "a record, its columns named column_1, column_2 and so on");
}

}  // namespace
}  // namespace qv::convert
