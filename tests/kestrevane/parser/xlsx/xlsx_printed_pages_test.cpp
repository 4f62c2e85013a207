// Which pages a sheet prints and what stands on them, read back from the PDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "deco_workbook.h"
#include "kestrevane/convert.h"
#include "kestrevane/setup/office_components.h"
#include "tests/kestrevane/render/test_support.h"
#include "xlsx_fixture.h"

namespace kestrevane::parser::xlsx {
namespace {

using render::testing::Word;

struct Printed {
  std::size_t pages = 0;
  std::vector<Word> words;
};

std::optional<Printed> print(const std::vector<std::uint8_t>& bytes) {
  setup::register_office_components();
  const auto converted = convert_office_bytes(bytes, Format::Xlsx, {});
  EXPECT_TRUE(converted.ok()) << (converted.ok() ? "" : converted.error().display());
  if (!converted.ok()) return std::nullopt;
  auto words = render::testing::pdf_words(converted.value().pdf);
  if (!words) return std::nullopt;
  return Printed{converted.value().metrics.page_count, std::move(*words)};
}

// The pages (0-based) showing the word.
std::set<std::size_t> pages_of(const Printed& printed, const std::string& text) {
  std::set<std::size_t> out;
  for (const Word& w : printed.words) {
    if (w.text == text) out.insert(w.page);
  }
  return out;
}

std::string column_name(int n) {
  std::string out;
  for (; n > 0; n = (n - 1) / 26) out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
  return out;
}

std::string text_cell(const std::string& ref, const std::string& text) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

TEST(XlsxPrintedPages, EveryColumnOfTheUsedRangePrints) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  testing::Fixture f;
  f.styles = testing::kStyles;
  std::string data;
  for (int r = 1; r <= 2; ++r) {
    std::string cells;
    for (int c = 1; c <= 300; ++c) {
      cells += "<c r=\"" + column_name(c) + std::to_string(r) + "\"><v>" + std::to_string(c * 10 + r) + "</v></c>";
    }
    data += testing::row(static_cast<std::uint32_t>(r), cells);
  }
  f.sheets = {{"Wide", R"(<dimension ref="A1:KN2"/><sheetFormatPr defaultRowHeight="15"/><sheetData>)" + data + "</sheetData>"}};
  const auto printed = print(f.bytes());
  ASSERT_TRUE(printed);
  for (int c = 1; c <= 300; ++c) {
    EXPECT_FALSE(pages_of(*printed, std::to_string(c * 10 + 2)).empty()) << column_name(c);
  }
  // Ten default columns to a page.
  EXPECT_EQ(printed->pages, 30u);
}

// Data in A1:B5; each chart is titled so that its title is one word.
struct ChartCase {
  const char* name;
  std::vector<std::array<int, 4>> anchors;  // 0-based from and to cells
  std::string more_rows;
  std::string after_data;
  std::size_t pages;
  std::vector<std::size_t> title_pages;  // the page of each chart's title
};

std::string data_rows(int from = 1) {
  std::string out = testing::row(static_cast<std::uint32_t>(from), text_cell("A1", "Quarter") + text_cell("B1", "Sales"));
  for (int i = 0; i < 4; ++i) {
    const std::string r = std::to_string(from + 1 + i);
    out += testing::row(static_cast<std::uint32_t>(from + 1 + i),
                        text_cell("A" + r, "Q" + std::to_string(i + 1)) + testing::number_cell("B" + r, (i + 1) * 10));
  }
  return out;
}

std::vector<std::uint8_t> chart_workbook(const ChartCase& c) {
  testing::DecoWorkbook book;
  std::string anchors;
  std::map<std::string, std::string> targets;
  for (std::size_t i = 0; i < c.anchors.size(); ++i) {
    const std::string id = "rId" + std::to_string(i + 1);
    const auto& a = c.anchors[i];
    anchors += testing::chart_anchor(a[0], a[1], a[2], a[3], id);
    targets[id] = "../charts/chart" + std::to_string(i + 1) + ".xml";
    book.parts["xl/charts/chart" + std::to_string(i + 1) + ".xml"] = testing::bar_chart_part("T" + std::to_string(i + 1));
  }
  book.sheets.push_back({"Sheet1",
                         R"(<sheetFormatPr defaultRowHeight="15"/><sheetData>)" + data_rows() + c.more_rows + "</sheetData>" +
                             R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)" +
                             c.after_data + R"(<drawing r:id="rId1"/>)",
                         anchors, targets});
  return book.bytes();
}

TEST(XlsxPrintedPages, ChartsPrintOnThePagesThatHoldTheirCells) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  std::string rows_20_to_44;
  for (int r = 20; r <= 44; ++r) {
    rows_20_to_44 += testing::row(static_cast<std::uint32_t>(r), text_cell("A" + std::to_string(r), "row" + std::to_string(r)));
  }
  std::vector<std::array<int, 4>> twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back({(i % 2) * 8 + 3, (i / 2) * 16 + 1, (i % 2) * 8 + 10, (i / 2) * 16 + 15});
  const ChartCase cases[] = {
      {"one below a short grid", {{3, 1, 10, 16}, {3, 59, 10, 74}}, "", "", 2, {0, 1}},
      {"far to the right", {{30, 1, 37, 16}}, "", "", 2, {1}},
      {"crossing the right margin", {{5, 1, 12, 16}}, "", "", 2, {0}},
      {"below a manual break", {{3, 25, 10, 40}}, rows_20_to_44,
       R"(<rowBreaks count="1" manualBreakCount="1"><brk id="19" max="16383" man="1"/></rowBreaks>)", 2, {1}},
      {"twelve", twelve, "", "", 4, {0, 2, 0, 2, 0, 2, 1, 3, 1, 3, 1, 3}},
  };
  for (const ChartCase& c : cases) {
    const auto printed = print(chart_workbook(c));
    ASSERT_TRUE(printed) << c.name;
    EXPECT_EQ(printed->pages, c.pages) << c.name;
    for (std::size_t i = 0; i < c.title_pages.size(); ++i) {
      EXPECT_EQ(pages_of(*printed, "T" + std::to_string(i + 1)), std::set<std::size_t>{c.title_pages[i]}) << c.name << " " << i;
    }
    EXPECT_EQ(pages_of(*printed, "Quarter"), std::set<std::size_t>{0}) << c.name;
  }
}

TEST(XlsxPrintedPages, AChartCrossingTheMarginGoesOnOverTheNextPage) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  const auto printed = print(chart_workbook({"crossing", {{5, 1, 12, 16}}, "", "", 2, {}}));
  ASSERT_TRUE(printed);
  // The last category's label stands right of the margin; Q4 of the cells on the first page.
  EXPECT_EQ(pages_of(*printed, "Q4"), (std::set<std::size_t>{0, 1}));
}

TEST(XlsxPrintedPages, ChartsBelowAManualBreakStandAmongTheirRows) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  std::string rows;
  for (int r = 20; r <= 44; ++r) rows += testing::row(static_cast<std::uint32_t>(r), text_cell("A" + std::to_string(r), "row" + std::to_string(r)));
  const auto printed = print(chart_workbook(
      {"break", {{3, 25, 10, 40}}, rows, R"(<rowBreaks count="1" manualBreakCount="1"><brk id="19" max="16383" man="1"/></rowBreaks>)", 2, {}}));
  ASSERT_TRUE(printed);
  const auto word = [&](const std::string& text) {
    return *std::find_if(printed->words.begin(), printed->words.end(), [&](const Word& w) { return w.text == text; });
  };
  // Anchored in row 26: its top edge between rows 26 and 27, its title a little below.
  EXPECT_GT(word("T1").y_min, word("row26").y_min);
  EXPECT_LT(word("T1").y_min, word("row29").y_min);
}

TEST(XlsxPrintedPages, PagesThatHoldNothingAreNotPrinted) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  testing::Fixture f;
  f.styles = testing::kStyles;
  std::string data;
  for (int r = 2; r <= 6; ++r) {
    std::string cells;
    for (int c = 2; c <= 6; ++c) cells += "<c r=\"" + column_name(c) + std::to_string(r) + "\"><v>" + std::to_string(r * c) + "</v></c>";
    data += testing::row(static_cast<std::uint32_t>(r), cells);
  }
  data += testing::row(6000, text_cell("Q6000", "farnote"));
  f.sheets = {{"Notes", R"(<sheetFormatPr defaultRowHeight="15"/><sheetData>)" + data + "</sheetData>"}};
  const auto printed = print(f.bytes());
  ASSERT_TRUE(printed);
  EXPECT_EQ(printed->pages, 2u);
  EXPECT_EQ(pages_of(*printed, "36"), std::set<std::size_t>{0});
  EXPECT_EQ(pages_of(*printed, "farnote"), std::set<std::size_t>{1});
}

// Far addresses with a handful of cells: the cells print, quickly, on the pages that hold them.
TEST(XlsxPrintedPages, AFewCellsAtFarAddressesPrintWithoutRefusal) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  const std::string a1 = testing::row(1, text_cell("A1", "corner"));
  const struct {
    const char* name;
    std::string rows;
    std::string after_data;
    std::string defined_names;
    std::string word;
  } cases[] = {
      {"a single cell at the grid's end", testing::row(1048576, text_cell("XFD1048576", "lastcell")), "", "", "lastcell"},
      {"a merge over the whole sheet", a1, R"(<mergeCells count="1"><mergeCell ref="A1:XFD1048576"/></mergeCells>)", "", "corner"},
      {"a merge over a whole column", a1, R"(<mergeCells count="1"><mergeCell ref="A1:A1048576"/></mergeCells>)", "", "corner"},
      {"a print area over the whole sheet", a1, "",
       R"(<definedName name="_xlnm.Print_Area" localSheetId="0">Data!$A$1:$XFD$1048576</definedName>)", "corner"},
  };
  for (const auto& c : cases) {
    testing::Fixture f;
    f.styles = testing::kStyles;
    const std::string body = "<sheetData>" + c.rows + "</sheetData>" + c.after_data;
    f.sheets = {{"Data", body}};
    f.defined_names = c.defined_names;
    const auto printed = print(f.bytes());
    ASSERT_TRUE(printed) << c.name;
    EXPECT_EQ(printed->pages, 1u) << c.name;
    EXPECT_EQ(pages_of(*printed, c.word), std::set<std::size_t>{0}) << c.name;
  }
}

}  // namespace
}  // namespace kestrevane::parser::xlsx
