// Whole conversions of small workbooks to PDF, read back as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "kestrevane/convert.h"
#include "kestrevane/setup/office_components.h"
#include "tests/kestrevane/render/test_support.h"
#include "xlsx_fixture.h"

namespace kestrevane::parser::xlsx {
namespace {

using testing::Fixture;
using testing::row;

// The words of each line of a one-page PDF, left to right, joined by single spaces; words
// whose middles lie within 4 pt of the line's first word share its line.
std::vector<std::string> lines_of(std::vector<render::testing::Word> words) {
  // Lines are told apart by the middle of a word's height, so words of different heights on one
  // baseline still come close together.
  auto middle = [](const render::testing::Word& w) { return (w.y_min + w.y_max) / 2; };
  // Sorting down the page comes first because the grouping below looks at the latest line and
  // never goes back to an earlier one.
  std::sort(words.begin(), words.end(), [&](const auto& a, const auto& b) { return middle(a) < middle(b); });
  std::vector<std::vector<render::testing::Word>> grouped;
  for (const auto& w : words) {
    // The distance is taken from the line's first word, so it can't creep: middles at 100, 103 and
    // 106 give one line of two words and a new line at 106, though 106 is just 3 below its
    // neighbour.
    if (grouped.empty() || middle(w) - middle(grouped.back().front()) > 4) grouped.emplace_back();
    grouped.back().push_back(w);
  }
  std::vector<std::string> lines;
  for (auto& line : grouped) {
    // Words in one line may differ slightly in height, so the first sort doesn't leave them in
    // reading order.
    std::sort(line.begin(), line.end(), [](const auto& a, const auto& b) { return a.x_min < b.x_min; });
    std::string text;
    for (const auto& w : line) text += (text.empty() ? "" : " ") + w.text;
    lines.push_back(text);
  }
  return lines;
}

// Compares whole words exactly, so a text with a space in it would not be found; the sheet texts
// looked up here are single words.
bool has_word(const std::vector<render::testing::Word>& words, std::string_view text) {
  return std::any_of(words.begin(), words.end(), [&](const auto& w) { return w.text == text; });
}

// Converts one package twice: first with the sheet Data chosen by name, to check how values are
// shown, then with default options, to check which sheets print.
TEST(XlsxConversion, SelectedSheetsPrintTheirShownText) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  setup::register_office_components();
  Fixture f;
  // The s attribute of a cell counts the xf entries of these styles from 0, so the cells below use
  // 1 for two decimals, 2 for a date and 5 for the custom code.
  f.styles = testing::kStyles;
  // Builds a row with a label in column A as an inline string, which needs no shared string table,
  // followed by the markup of the value cell, or nothing.
  auto label = [](int r, const char* text, const std::string& value) {
    return row(r, "<c r=\"A" + std::to_string(r) + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>" + value);
  };
  // The stored values differ from what must be printed: 45292 is the day number of 1 January 2024,
  // the zero takes the third section of its format and becomes a dash, and the boolean 1 becomes
  // TRUE.
  f.sheets = {{"Data", "<sheetData>" + label(1, "Amount", R"(<c r="B1" s="1"><v>1234.5</v></c>)") +
                           label(2, "Short date", R"(<c r="B2" s="2"><v>45292</v></c>)") +
                           label(3, "Zero", R"(<c r="B3" s="5"><v>0</v></c>)") +
                           label(4, "Flag", R"(<c r="B4" t="b"><v>1</v></c>)") +
                           label(5, "Error", R"(<c r="B5" t="e"><v>#DIV/0!</v></c>)") + "</sheetData>"},
              {"Secret", "<sheetData>" + label(1, "HIDDENTEXT", "") + "</sheetData>", "hidden"},
              {"Second", "<sheetData>" + label(1, "Sheet2Text", "") + "</sheetData>"}};
  f.core = "<dc:title>Quarterly Figures</dc:title>";
  ConvertOptions data_only;
  data_only.sheet_names = std::vector<std::string>{"Data"};
  const auto data = convert_office_bytes(f.bytes(), Format::Xlsx, data_only);
  ASSERT_TRUE(data.ok()) << data.error().display();
  const auto data_words = render::testing::pdf_words(data.value().pdf);
  ASSERT_TRUE(data_words.has_value());
  const std::vector<std::string> lines = lines_of(*data_words);
  // Label and value are expected on one line, which also shows that a value stands in the row of
  // its own label.
  for (const char* expected : {"Amount 1,234.50", "Short date 1/1/2024", "Zero -", "Flag TRUE", "Error #DIV/0!"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << ::testing::PrintToString(lines);
  }

  // Without a choice of sheets the hidden one is left out, so three sheets give two pages.
  const auto converted = convert_office_bytes(f.bytes(), Format::Xlsx, {});
  ASSERT_TRUE(converted.ok()) << converted.error().display();
  EXPECT_EQ(converted.value().metrics.page_count, 2u);
  const auto words = render::testing::pdf_words(converted.value().pdf);
  ASSERT_TRUE(words.has_value());
  EXPECT_TRUE(has_word(*words, "Sheet2Text"));
  EXPECT_FALSE(has_word(*words, "HIDDENTEXT"));
  // The document title travels from the core properties of the workbook into the information of
  // the PDF.
  const auto info = render::testing::pdf_info(converted.value().pdf);
  ASSERT_TRUE(info.has_value());
  EXPECT_NE(info->find("Quarterly Figures"), std::string::npos);
}

// The text of each page, by `pdftotext -f i -l i`.
std::vector<std::string> page_texts(const std::vector<std::uint8_t>& pdf, std::size_t pages) {
  const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / "xlsx-wide.pdf";
  {
    // The inner block closes the stream, so the whole PDF is on disk before pdftotext opens it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
  }
  std::vector<std::string> texts;
  // pdftotext counts pages from 1, while the returned vector holds page 1 at index 0.
  for (std::size_t i = 1; i <= pages; ++i) {
    const std::string n = std::to_string(i);
    // Equal values for -f and -l pick a single page, and the final dash sends the text to standard
    // output, where it is captured.
    texts.push_back(render::testing::run_command("pdftotext -layout -f " + n + " -l " + n + " '" + path.string() + "' -").out);
  }
  std::filesystem::remove(path);
  return texts;
}

// The fonts of the wide workbook name theme colour 1 and the minor font, which are looked up here.
constexpr const char* kTheme =
    R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Office Theme"><a:themeElements>)"
    R"(<a:clrScheme name="Office"><a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1><a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1>)"
    R"(<a:dk2><a:srgbClr val="44546A"/></a:dk2><a:lt2><a:srgbClr val="E7E6E6"/></a:lt2><a:accent1><a:srgbClr val="4472C4"/></a:accent1>)"
    R"(<a:accent2><a:srgbClr val="ED7D31"/></a:accent2><a:accent3><a:srgbClr val="A5A5A5"/></a:accent3><a:accent4><a:srgbClr val="FFC000"/></a:accent4>)"
    R"(<a:accent5><a:srgbClr val="5B9BD5"/></a:accent5><a:accent6><a:srgbClr val="70AD47"/></a:accent6><a:hlink><a:srgbClr val="0563C1"/></a:hlink>)"
    R"(<a:folHlink><a:srgbClr val="954F72"/></a:folHlink></a:clrScheme><a:fontScheme name="Office"><a:majorFont><a:latin typeface="Calibri Light"/></a:majorFont>)"
    R"(<a:minorFont><a:latin typeface="Calibri"/></a:minorFont></a:fontScheme></a:themeElements></a:theme>)";

// Eight columns wider together than the page: A on every page as the print title, the
// header counting the pages and the footer naming the sheet.
Fixture wide_workbook() {
  Fixture f;
  f.theme = kTheme;
  // The cell formats are 0 for plain text, 1 for the bold headings and 2 for numbers with two
  // decimals.
  f.styles =
      R"(<fonts count="2"><font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>)"
      R"(<font><b/><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font></fonts>)"
      R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
      R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
      R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
      R"(<cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
      R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/>)"
      R"(<xf numFmtId="4" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>)";
  const std::string letters = "ABCDEFGH";
  std::string cells;
  // The headings go into the shared strings first, so the index of a heading equals that of its
  // column: ColA is 0 and ColH is 7.
  for (std::size_t c = 0; c < letters.size(); ++c) {
    f.shared.push_back(std::string("<t>Col") + letters[c] + "</t>");
    cells += std::string("<c r=\"") + letters[c] + "1\" s=\"1\" t=\"s\"><v>" + std::to_string(c) + "</v></c>";
  }
  std::string data = row(1, cells);
  for (int r = 2; r <= 6; ++r) {
    f.shared.push_back("<t>Item" + std::to_string(r) + "</t>");
    // The item name was pushed just before, so its index is the last one: Item2 follows the eight
    // headings at 8, and Item6 is at 12.
    std::string line = "<c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>" + std::to_string(f.shared.size() - 1) + "</v></c>";
    // Starts at 1 because column A holds the item name. The value encodes its place, so row 3 of
    // column C holds 302.
    for (std::size_t c = 1; c < letters.size(); ++c) {
      line += std::string("<c r=\"") + letters[c] + std::to_string(r) + "\" s=\"2\"><v>" + std::to_string(r * 100 + c) + "</v></c>";
    }
    data += row(r, line);
  }
  // In header and footer text &L and &C open the left and centre sections, &P is the page number,
  // &N the number of pages and &A the sheet name. The ampersands are escaped because the text
  // stands in XML.
  f.sheets = {{"Data", R"(<dimension ref="A1:H6"/><sheetFormatPr defaultRowHeight="15"/>)"
                       R"(<cols><col min="1" max="1" width="20" customWidth="1"/><col min="2" max="8" width="40" customWidth="1"/></cols>)"
                       "<sheetData>" + data + "</sheetData>"
                       R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)"
                       R"(<headerFooter><oddHeader>&amp;CPage &amp;P of &amp;N</oddHeader><oddFooter>&amp;L&amp;A</oddFooter></headerFooter>)"}};
  // The built-in name makes column A repeat on the pages, and localSheetId ties it to a sheet by
  // its position, counted from 0.
  f.defined_names = R"(<definedName name="_xlnm.Print_Titles" localSheetId="0">Data!$A:$A</definedName>)";
  return f;
}

TEST(XlsxConversion, WideSheetsPrintAsColumnPagesWithTheirTitleColumn) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  setup::register_office_components();
  const auto converted = convert_office_bytes(wide_workbook().bytes(), Format::Xlsx, {});
  ASSERT_TRUE(converted.ok()) << converted.error().display();
  // Letter paper, 512 pt across: A and B first, then A with one more column per page.
  ASSERT_EQ(converted.value().metrics.page_count, 7u);
  // The page count was asserted just before, so the 7 asked for here are all there.
  const std::vector<std::string> texts = page_texts(converted.value().pdf, 7);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    // The header must give both the number of this page and the total, so the total has to be
    // known when the first page is drawn.
    const std::string page = "Page " + std::to_string(i + 1) + " of 7";
    EXPECT_NE(text.find(page), std::string::npos) << text;
    EXPECT_NE(text.find("Data"), std::string::npos) << text;
    // Item2 and Item6 are the first and last names in column A, so finding both shows that the
    // title column is repeated over its full height.
    EXPECT_NE(text.find("Item2"), std::string::npos) << text;
    EXPECT_NE(text.find("Item6"), std::string::npos) << text;
    // Comparing two truth values checks both directions: ColB must be on the first page and must
    // be missing from the other six. ColH is held to the last page in the same way.
    EXPECT_EQ(text.find("ColB") != std::string::npos, i == 0) << text;
    EXPECT_EQ(text.find("ColH") != std::string::npos, i == 6) << text;
  }
}

// A footer of two sections is raised by half its own height, measured at the footer's
// width: it stays in the bottom margin, clear of the cells.
TEST(XlsxConversion, ATwoSectionFooterStaysInTheBottomMargin) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  setup::register_office_components();
  Fixture f;
  f.theme = kTheme;
  // Just the styles are borrowed; the cell names no format and so takes format 0.
  f.styles = wide_workbook().styles;
  // Paper size 9 is A4, 842 pt high. The one cell holds 1, so the words looked for below can come
  // from the footer alone.
  f.sheets = {{"Data", "<sheetData>" + row(1, R"(<c r="A1"><v>1</v></c>)") + "</sheetData>"
                       R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)"
                       R"(<pageSetup paperSize="9" orientation="portrait"/>)"
                       R"(<headerFooter><oddFooter>&amp;LConfidential&amp;CPage &amp;P of &amp;N</oddFooter></headerFooter>)"}};
  const auto converted = convert_office_bytes(f.bytes(), Format::Xlsx, {});
  ASSERT_TRUE(converted.ok()) << converted.error().display();
  const auto words = render::testing::pdf_words(converted.value().pdf);
  ASSERT_TRUE(words.has_value());
  // A4, bottom margin 54 pt: the text area ends at 788 pt.
  for (const char* footer : {"Confidential", "Page", "of"}) {
    const auto word = std::find_if(words->begin(), words->end(), [&](const auto& w) { return w.text == footer; });
    ASSERT_NE(word, words->end()) << footer;
    // Heights grow down the page, so the top of the word must lie below the text area and its
    // bottom must not pass the edge of the paper.
    EXPECT_GE(word->y_min, 788.0) << footer;
    EXPECT_LE(word->y_max, 842.0) << footer;
  }
}

}  // namespace
}  // namespace kestrevane::parser::xlsx
