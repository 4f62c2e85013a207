// What a sheet's chart shows and where, read back from the PDF: axis titles beside the
// legend, shapes drawn over the chart, the data table under the plot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "deco_workbook.h"
#include "xlsx_fixture.h"
#include "kestrevane/convert.h"
#include "kestrevane/setup/office_components.h"
#include "tests/kestrevane/render/test_support.h"

namespace kestrevane::parser::xlsx {
namespace xlsx_chart_looks_test {
namespace {

using render::testing::Word;

constexpr const char* kUserShapesType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartUserShapes";

std::string text_cell(const std::string& ref, const std::string& text) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A sheet with its data in A1:B5 and one chart over D2:K17, the chart part given whole;
// `parts` adds the chart's own parts (relationships, drawings).
std::vector<std::uint8_t> workbook_with_chart(const std::string& chart,
                                              const std::map<std::string, std::string>& parts = {}) {
  testing::DecoWorkbook book;
  std::string rows = testing::row(1, text_cell("A1", "Quarter") + text_cell("B1", "Sales"));
  for (int i = 0; i < 4; ++i) {
    const std::string r = std::to_string(i + 2);
    rows += testing::row(static_cast<std::uint32_t>(i + 2),
                         text_cell("A" + r, "Q" + std::to_string(i + 1)) + testing::number_cell("B" + r, (i + 1) * 10));
  }
  book.sheets.push_back({"Sheet1",
                         R"(<sheetFormatPr defaultRowHeight="15"/><sheetData>)" + rows + "</sheetData>" +
                             R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)"
                             R"(<drawing r:id="rId1"/>)",
                         testing::chart_anchor(3, 1, 10, 16, "rId1"),
                         {{"rId1", "../charts/chart1.xml"}}});
  book.parts["xl/charts/chart1.xml"] = std::vector<std::uint8_t>(chart.begin(), chart.end());
  for (const auto& [name, text] : parts) book.parts[name] = std::vector<std::uint8_t>(text.begin(), text.end());
  return book.bytes();
}

std::vector<Word> printed_words(const std::vector<std::uint8_t>& bytes) {
  setup::register_office_components();
  const auto converted = convert_office_bytes(bytes, Format::Xlsx, {});
  EXPECT_TRUE(converted.ok()) << (converted.ok() ? "" : converted.error().display());
  if (!converted.ok()) return {};
  return render::testing::pdf_words(converted.value().pdf).value_or(std::vector<Word>{});
}

std::vector<Word> words_of(const std::vector<Word>& words, const std::string& text) {
  std::vector<Word> out;
  std::copy_if(words.begin(), words.end(), std::back_inserter(out), [&](const Word& w) { return w.text == text; });
  return out;
}

// The lowest of the words, the one furthest down the page.
std::optional<Word> lowest(const std::vector<Word>& words, const std::string& text) {
  const auto found = words_of(words, text);
  if (found.empty()) return std::nullopt;
  return *std::max_element(found.begin(), found.end(), [](const Word& a, const Word& b) { return a.y_min < b.y_min; });
}

double centre_x(const Word& w) { return (w.x_min + w.x_max) / 2; }

const std::string kCategoryTitle =
    "<c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>Quarters</a:t></a:r></a:p></c:rich></c:tx>"
    "<c:overlay val=\"0\"/></c:title>";

// A bottom legend stands under the category axis title, not over it.
TEST(XlsxChartLooks, CategoryAxisTitleStandsAboveABottomLegend) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  struct Case {
    const char* name;
    std::string axis_text;  // the category axis' own text properties
  };
  const Case cases[] = {
      {"default sizes", ""},
      {"sized labels", "<c:txPr><a:bodyPr/><a:lstStyle/><a:p><a:pPr><a:defRPr sz=\"900\"/></a:pPr>"
                       "<a:endParaRPr lang=\"en-US\"/></a:p></c:txPr>"},
  };
  for (const Case& c : cases) {
    const auto words = printed_words(
        workbook_with_chart(as_text(testing::bar_chart_part("T1", true, "", kCategoryTitle + c.axis_text))));
    const auto title = lowest(words, "Quarters");
    const auto legend = lowest(words, "Sales");
    ASSERT_TRUE(title && legend) << c.name;
    EXPECT_GE(legend->y_min, title->y_max - 0.5) << c.name;
    // Both still inside the chart, under its lowest category label.
    EXPECT_GT(title->y_min, lowest(words, "Q1")->y_max - 0.5) << c.name;
  }
}

std::string user_shapes_drawing(const std::string& body_properties) {
  return "<c:userShapes xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
         "xmlns:cdr=\"http://schemas.openxmlformats.org/drawingml/2006/chartDrawing\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
         "<cdr:relSizeAnchor><cdr:from><cdr:x>0.25</cdr:x><cdr:y>0.2</cdr:y></cdr:from>"
         "<cdr:to><cdr:x>0.75</cdr:x><cdr:y>0.35</cdr:y></cdr:to>"
         "<cdr:sp macro=\"\" textlink=\"\"><cdr:nvSpPr><cdr:cNvPr id=\"2\" name=\"TextBox 1\"/>"
         "<cdr:cNvSpPr txBox=\"1\"/></cdr:nvSpPr><cdr:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
         "<a:ext cx=\"0\" cy=\"0\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></cdr:spPr>"
         "<cdr:txBody>" + body_properties + "<a:lstStyle/><a:p><a:pPr algn=\"ctr\"/>"
         "<a:r><a:rPr lang=\"en-US\" sz=\"1100\"/><a:t>Peak</a:t></a:r></a:p></cdr:txBody></cdr:sp></cdr:relSizeAnchor>"
         "</c:userShapes>";
}

// Centred text in a text box drawn over the chart stands in the middle of the box, whether
// the box wraps its text or not. The box spans the middle half of the chart, whose title
// is centred too.
TEST(XlsxChartLooks, CentredTextOverAChartStandsInTheMiddleOfItsBox) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  for (const char* body : {"<a:bodyPr vertOverflow=\"clip\" wrap=\"square\" rtlCol=\"0\"/>",
                           "<a:bodyPr vertOverflow=\"clip\" wrap=\"none\" rtlCol=\"0\"><a:spAutoFit/></a:bodyPr>"}) {
    std::string chart = as_text(testing::bar_chart_part("T1"));
    chart.insert(chart.rfind("</c:chartSpace>"), "<c:userShapes r:id=\"rId1\"/>");
    const auto words = printed_words(workbook_with_chart(
        chart, {{"xl/charts/_rels/chart1.xml.rels",
                 std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                             "<Relationship Id=\"rId1\" Type=\"") +
                     kUserShapesType + "\" Target=\"../drawings/drawing2.xml\"/></Relationships>"},
                {"xl/drawings/drawing2.xml", user_shapes_drawing(body)}}));
    const auto text = lowest(words, "Peak");
    const auto title = lowest(words, "T1");
    ASSERT_TRUE(text && title) << body;
    EXPECT_NEAR(centre_x(*text), centre_x(*title), 2.0) << body;
  }
}

const std::string kValueTable =
    "<c:dTable><c:showHorzBorder val=\"1\"/><c:showVertBorder val=\"1\"/><c:showOutline val=\"1\"/>"
    "<c:showKeys val=\"1\"/><c:spPr><a:noFill/><a:ln w=\"9525\"><a:solidFill><a:schemeClr val=\"tx1\">"
    "<a:lumMod val=\"15000\"/><a:lumOff val=\"85000\"/></a:schemeClr></a:solidFill></a:ln></c:spPr>"
    "<c:txPr><a:bodyPr/><a:lstStyle/><a:p><a:pPr rtl=\"0\"><a:defRPr sz=\"900\"/></a:pPr>"
    "<a:endParaRPr lang=\"en-US\"/></a:p></c:txPr></c:dTable>";

// A data table under the plot: its header row of categories takes the place of the axis
// labels, and each series' row, led by its name, holds its values under their categories.
TEST(XlsxChartLooks, DataTableStandsUnderThePlot) {
  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  for (const char* plot : {"c:barChart", "c:lineChart"}) {
    std::string chart = as_text(testing::bar_chart_part("T1", true, kValueTable));
    for (std::size_t at = chart.find("c:barChart"); at != std::string::npos;
         at = chart.find("c:barChart", at + std::string_view(plot).size())) {
      chart.replace(at, 10, plot);
    }
    // The keys in the table stand for the legend, which Excel then leaves out.
    const std::string legend = "<c:legend><c:legendPos val=\"b\"/><c:overlay val=\"0\"/></c:legend>";
    chart.erase(chart.find(legend), legend.size());
    const auto words = printed_words(workbook_with_chart(chart));
    // The categories once in the cells and once in the table, no axis labels besides.
    EXPECT_EQ(words_of(words, "Q3").size(), 2u) << plot;
    const auto header = lowest(words, "Q3");
    const auto value = lowest(words, "30");
    const auto name = lowest(words, "Sales");
    const auto title = lowest(words, "T1");
    ASSERT_TRUE(header && value && name && title) << plot;
    EXPECT_GT(header->y_min, title->y_max) << plot;
    EXPECT_GT(value->y_min, header->y_max - 0.5) << plot;
    EXPECT_NEAR(centre_x(*value), centre_x(*header), 1.5) << plot;
    EXPECT_NEAR(name->y_min, value->y_min, 1.5) << plot;
    EXPECT_LT(name->x_max, lowest(words, "Q1")->x_min) << plot;
    // Each value under its own category.
    for (int q = 1; q <= 4; ++q) {
      const auto category = lowest(words, "Q" + std::to_string(q));
      const auto number = lowest(words, std::to_string(q * 10));
      ASSERT_TRUE(category && number) << plot << q;
      EXPECT_NEAR(centre_x(*number), centre_x(*category), 1.5) << plot << q;
    }
  }
}

}  // namespace
}  // namespace xlsx_chart_looks_test
}  // namespace kestrevane::parser::xlsx
