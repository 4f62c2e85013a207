// Which pages a sheet prints and what stands on them, read back from the PDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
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
namespace xlsx_printed_pages_test {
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
  // Nine default columns of 51.6 printed points to a page.
  EXPECT_EQ(printed->pages, 34u);
}

// Data in A1:B5; each chart is titled so that its title is one word.
struct ChartCase {
  const char* name;
  std::vector<std::array<int, 4>> anchors;  // 0-based from and to cells
  std::string more_rows;
  std::string after_data;
  std::size_t pages;
  std::vector<std::size_t> title_pages;  // the page of each chart's title
  std::string sheet_properties = {};     // before the sheet format
  bool cached = true;                    // the charts hold their values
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
    book.parts["xl/charts/chart" + std::to_string(i + 1) + ".xml"] = testing::bar_chart_part("T" + std::to_string(i + 1), c.cached);
  }
  book.sheets.push_back({"Sheet1",
                         c.sheet_properties + R"(<sheetFormatPr defaultRowHeight="15"/><sheetData>)" + data_rows() + c.more_rows + "</sheetData>" +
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
  for (int i = 0; i < 12; ++i) twelve.push_back({(i % 2) * 9 + 2, (i / 2) * 16 + 1, (i % 2) * 9 + 8, (i / 2) * 16 + 15});
  const ChartCase cases[] = {
      {"one below a short grid", {{3, 1, 9, 16}, {3, 59, 9, 74}}, "", "", 2, {0, 1}},
      {"far to the right", {{28, 1, 34, 16}}, "", "", 2, {1}},
      {"crossing the right margin", {{4, 1, 11, 16}}, "", "", 2, {0}},
      {"below a manual break", {{3, 25, 9, 40}}, rows_20_to_44,
       R"(<rowBreaks count="1" manualBreakCount="1"><brk id="19" max="16383" man="1"/></rowBreaks>)", 2, {1}},
      {"twelve", twelve, "", "", 4, {0, 2, 0, 2, 0, 2, 1, 3, 1, 3, 1, 3}},
      {"fitted to one page wide", {{4, 1, 14, 16}}, "", R"(<pageSetup orientation="portrait" fitToHeight="0"/>)", 1, {0},
       R"(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>)"},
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

// Drawings stand among the cells they are anchored to when the print area starts right of
// column A and below row 1: a text box over C3 prints over the cell C3 prints.
TEST(XlsxPrintedPages, DrawingsKeepTheirCellsWhenThePrintAreaStartsAwayFromA1) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  for (const char* area : {"", "Sheet1!$C$3:$H$20", "Sheet1!$B$2:$H$20"}) {
    testing::DecoWorkbook book;
    std::string rows;
    for (int r = 1; r <= 20; ++r) {
      std::string cells;
      for (const char* c : {"A", "B", "C", "D", "H"}) {
        cells += text_cell(c + std::to_string(r), std::string(c) + "r" + std::to_string(r));
      }
      rows += testing::row(static_cast<std::uint32_t>(r), cells);
    }
    book.sheets.push_back({"Sheet1",
                           R"(<sheetFormatPr defaultRowHeight="15"/><sheetData>)" + rows + "</sheetData>" +
                               R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)"
                               R"(<drawing r:id="rId1"/>)",
                           testing::text_box_anchor(2, 5, 4, 8, R"(<a:p><a:r><a:rPr lang="en-US" sz="1100"/><a:t>Boxed</a:t></a:r></a:p>)"),
                           {}});
    if (*area) book.defined_names = std::string(R"(<definedName name="_xlnm.Print_Area" localSheetId="0">)") + area + "</definedName>";
    const auto printed = print(book.bytes());
    ASSERT_TRUE(printed) << area;
    const auto word = [&](const std::string& text) {
      return *std::find_if(printed->words.begin(), printed->words.end(), [&](const Word& w) { return w.text == text; });
    };
    ASSERT_FALSE(pages_of(*printed, "Boxed").empty()) << area;
    // The box's left edge is column C's, its top row 6's; its text stands a little inside.
    EXPECT_NEAR(word("Boxed").x_min, word("Cr6").x_min, 9.0) << area;
    EXPECT_GT(word("Boxed").y_min, word("Cr5").y_max) << area;
    EXPECT_LT(word("Boxed").y_min, word("Cr7").y_min) << area;
  }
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

// Numbers as the application fits them to their columns: General gives up decimals, then
// digits; a date or a scientific number that fits shows itself, one that cannot shows "#".
TEST(XlsxPrintedPages, NumbersShowWhatFitsTheirColumn) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  testing::Fixture f;
  // xf 1 a date, 2 scientific with two decimals.
  f.styles =
      R"(<fonts count="1"><font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font></fonts>)"
      R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
      R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
      R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
      R"(<cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
      R"(<xf numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
      R"(<xf numFmtId="11" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>)";
  // A at the default width, C a little wider, E two characters wide; the empty columns
  // between keep them apart, G holds a text so that nothing runs on.
  const auto line = [&](std::uint32_t r, const std::string& a, const std::string& c, const std::string& e) {
    const std::string n = std::to_string(r);
    return testing::row(r, "<c r=\"A" + n + "\"" + a + "<c r=\"C" + n + "\"" + c + "<c r=\"E" + n + "\"" + e +
                               text_cell("G" + n, "end"));
  };
  f.sheets = {{"Numbers", R"(<sheetFormatPr defaultRowHeight="15"/><cols><col min="3" max="3" width="11.7109375" customWidth="1"/>)"
                          R"(<col min="5" max="5" width="2.7109375" customWidth="1"/></cols><sheetData>)" +
                              line(1, "><v>1.041392685</v></c>", " s=\"1\"><v>45582</v></c>", "><v>123456789</v></c>") +
                              line(2, " s=\"2\"><v>4.38</v></c>", "><v>123456789012</v></c>", " s=\"1\"><v>45582</v></c>") +
                              line(3, "><v>123456789012</v></c>", "><v>0.000012345678</v></c>", "><v>7</v></c>") +
                              "</sheetData>"}};
  const auto printed = print(f.bytes());
  ASSERT_TRUE(printed);
  // Row by row, left to right.
  std::vector<Word> words;
  for (const Word& w : printed->words) {
    if (w.text != "end") words.push_back(w);
  }
  std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
    return std::abs(a.y_min - b.y_min) > 2 ? a.y_min < b.y_min : a.x_min < b.x_min;
  });
  std::vector<std::string> texts;
  for (const Word& w : words) texts.push_back(w.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"1.041393", "10/17/2024", "#", "4.38E+00", "1.23457E+11", "#", "1.23E+11",
                                             "1.23457E-05", "7"}));
}

// A line about as wide as its column stays one line; right-aligned text runs to the left.
TEST(XlsxPrintedPages, UnwrappedTextKeepsToOneLine) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  testing::Fixture f;
  f.styles =
      R"(<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><sz val="11"/><name val="Times New Roman"/></font></fonts>)"
      R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
      R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
      R"(<cellXfs count="3"><xf numFmtId="0" fontId="0"/><xf numFmtId="0" fontId="1" applyFont="1"/>)"
      R"(<xf numFmtId="0" fontId="0" applyAlignment="1"><alignment horizontal="right"/></xf></cellXfs>)";
  std::string rows;
  const char* texts[] = {"Totals Mail", "Totals Mait", "Totals Overf", "Totals Schr"};
  for (std::uint32_t r = 1; r <= 4; ++r) {
    const std::string n = std::to_string(r);
    rows += testing::row(r, R"(<c r="B)" + n + R"(" s="1" t="inlineStr"><is><t>)" + texts[r - 1] + "</t></is></c>" +
                                text_cell("C" + n, "next"));
  }
  rows += testing::row(6, R"(<c r="C6" s="2" t="inlineStr"><is><t>Right aligned long text</t></is></c>)");
  f.sheets = {{"Text", R"(<sheetFormatPr defaultRowHeight="15"/><cols><col min="2" max="2" width="10.7109375" customWidth="1"/></cols><sheetData>)" +
                           rows + "</sheetData>"}};
  const auto printed = print(f.bytes());
  ASSERT_TRUE(printed);
  const auto find = [&](const std::string& text, std::size_t nth = 0) {
    for (const Word& w : printed->words) {
      if (w.text == text && nth-- == 0) return w;
    }
    ADD_FAILURE() << text;
    return Word{};
  };
  // One printed row of 14.52 pt each: a line broken in two would start over the row above.
  const double first = find("Totals", 0).y_min;
  for (std::size_t i = 1; i < 4; ++i) EXPECT_NEAR(find("Totals", i).y_min, first + 14.52 * static_cast<double>(i), 1.0) << i;
  // Margins of 50.4 pt, A 64 and B 75 pixels of 5.64 / 7 pt: the text ends at C's right
  // edge, less its padding, and starts left of C.
  const double a = 64 * 5.64 / 7, b = 75 * 5.64 / 7;
  for (const char* word : {"Right", "aligned", "long", "text"}) EXPECT_EQ(pages_of(*printed, word), std::set<std::size_t>{0}) << word;
  EXPECT_LT(find("Right").x_min, 50.4 + a + b);
  EXPECT_NEAR(find("text").x_max, 50.4 + a + b + a - 2.0, 2.0);
}

// The first page and the even pages print their own header and footer when the sheet asks;
// the first page has no header of its own here, so it prints none.
TEST(XlsxPrintedPages, FirstAndEvenPagesPrintTheirOwnHeadersAndFooters) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  testing::Fixture f;
  f.styles = testing::kStyles;
  std::string rows;
  for (std::uint32_t r = 1; r <= 120; ++r) rows += testing::row(r, "<c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r) + "</v></c>");
  f.sheets = {{"Report", R"(<sheetFormatPr defaultRowHeight="15"/><sheetData>)" + rows + "</sheetData>" +
                             R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)"
                             R"(<headerFooter differentOddEven="1" differentFirst="1"><oddHeader>&amp;COddHead</oddHeader>)"
                             R"(<oddFooter>&amp;COddFoot</oddFooter><evenHeader>&amp;CEvenHead</evenHeader>)"
                             R"(<evenFooter>&amp;CEvenFoot</evenFooter><firstFooter>&amp;CFirstFoot</firstFooter></headerFooter>)"}};
  const auto printed = print(f.bytes());
  ASSERT_TRUE(printed);
  ASSERT_EQ(printed->pages, 3u);
  EXPECT_EQ(pages_of(*printed, "FirstFoot"), std::set<std::size_t>{0});
  EXPECT_EQ(pages_of(*printed, "EvenHead"), std::set<std::size_t>{1});
  EXPECT_EQ(pages_of(*printed, "EvenFoot"), std::set<std::size_t>{1});
  EXPECT_EQ(pages_of(*printed, "OddHead"), std::set<std::size_t>{2});
  EXPECT_EQ(pages_of(*printed, "OddFoot"), std::set<std::size_t>{2});
}


// Saved without its values, a chart reads them, and its categories, from the cells its
// series name: the category labels print under the bars as well as in the cells.
TEST(XlsxPrintedPages, AChartWithoutCachedValuesDrawsItsCells) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  ChartCase c{"uncached", {{3, 1, 9, 16}}, "", "", 1, {0}};
  c.cached = false;
  const auto printed = print(chart_workbook(c));
  ASSERT_TRUE(printed);
  for (const char* label : {"Q1", "Q2", "Q3", "Q4"}) {
    EXPECT_EQ(std::count_if(printed->words.begin(), printed->words.end(), [&](const Word& w) { return w.text == label; }), 2)
        << label;
  }
}

}  // namespace
}  // namespace xlsx_printed_pages_test
}  // namespace kestrevane::parser::xlsx
