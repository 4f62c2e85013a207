// Word documents with charts, converted by the built qv.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/kestrevane/parser/docx/docx_fixture.h"
#include "tests/kestrevane/render/test_support.h"

namespace kestrevane::charts {
namespace {

namespace fs = std::filesystem;
namespace rt = kestrevane::render::testing;
namespace docx = kestrevane::parser::docx::testing;

// Writes one c:ser element with its names and numbers as cached points. values must be at least as
// long as categories, since the loop indexes both with i. Strings go in without XML escaping, so
// they must not hold characters such as & or <. labels is a finished c:dLbls element or empty, and
// stands between c:tx and c:cat because the schema fixes that order.
std::string series_xml(int index, const std::string& name, const std::vector<std::string>& categories,
                       const std::vector<double>& values, const std::string& labels) {
  std::string cats;
  std::string vals;
  for (std::size_t i = 0; i < categories.size(); ++i) {
    cats += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + categories[i] + "</c:v></c:pt>";
    // to_string writes six decimals, so 10 becomes 10.000000; the short numbers expected in the
    // PDF have to come from the converter's own formatting.
    vals += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + std::to_string(values[i]) + "</c:v></c:pt>";
  }
  const std::string n = std::to_string(categories.size());
  return "<c:ser><c:idx val=\"" + std::to_string(index) + "\"/><c:order val=\"" + std::to_string(index) +
         "\"/><c:tx><c:strRef><c:f>Sheet1!$B$1</c:f><c:strCache><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>" + name +
         "</c:v></c:pt></c:strCache></c:strRef></c:tx>" + labels +
         "<c:cat><c:strRef><c:f>Sheet1!$A$2</c:f><c:strCache><c:ptCount val=\"" + n + "\"/>" + cats +
         "</c:strCache></c:strRef></c:cat><c:val><c:numRef><c:f>Sheet1!$B$2</c:f><c:numCache><c:formatCode>General"
         "</c:formatCode><c:ptCount val=\"" + n + "\"/>" + vals + "</c:numCache></c:numRef></c:val></c:ser>";
}

// Wraps a finished plot into a whole chart part with a title and a legend. plot holds the chart
// element with its series and, where needed, the axes; the empty c:layout gives no position, so
// the plot is placed automatically.
std::string chart_space(const std::string& title, const std::string& plot, const std::string& legend_position) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
         "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><c:chart><c:title><c:tx>"
         "<c:rich><a:bodyPr/><a:p><a:r><a:t>" + title + "</a:t></a:r></a:p></c:rich></c:tx><c:overlay val=\"0\"/>"
         "</c:title><c:autoTitleDeleted val=\"0\"/><c:plotArea><c:layout/>" + plot +
         "</c:plotArea><c:legend><c:legendPos val=\"" + legend_position +
         "\"/><c:overlay val=\"0\"/></c:legend><c:plotVisOnly val=\"1\"/></c:chart></c:chartSpace>";
}

// The text of the PDF that qv makes of a document holding the chart part.
std::string converted_text(const std::string& chart) {
  // The extent is in EMU, 12700 to the point, so 5486400 by 3200400 is 432 by 252 pt. The r:id
  // must equal the Id of the relationship added below, which is what leads from the drawing to the
  // chart part.
  const std::string body =
      "<w:p><w:r><w:drawing><wp:inline xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
      "<wp:extent cx=\"5486400\" cy=\"3200400\"/><wp:docPr id=\"1\" name=\"Chart 1\"/><a:graphic "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData "
      "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
      "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:id=\"rId20\"/>"
      "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p><w:sectPr/>";
  docx::Parts parts = docx::word_package(body);
  std::string& rels = parts["word/_rels/document.xml.rels"];
  // Inserted before the closing tag. The target is relative to the word folder, so it means
  // /word/charts/chart1.xml, the name used for the content type and the part itself.
  rels.insert(rels.rfind("</Relationships>"),
              "<Relationship Id=\"rId20\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart\" "
              "Target=\"charts/chart1.xml\"/>");
  std::string& types = parts["[Content_Types].xml"];
  types.insert(types.rfind("</Types>"),
               "<Override PartName=\"/word/charts/chart1.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.drawingml.chart+xml\"/>");
  parts["word/charts/chart1.xml"] = chart;
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "chart.docx", docx::zip_parts(parts));
  // Standard error is merged in, so a failed run's message appears in the test output. The PDF is
  // expected beside the document under the same base name.
  const auto result =
      rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "chart.docx").string() + "' pdf 2>&1");
  // ASSERT_EQ cannot be used in a function that returns a value, so a failed conversion is
  // recorded and the function goes on to return whatever pdftotext prints.
  EXPECT_EQ(result.exit_code, 0) << result.out;
  // The dash sends the extracted text to standard output instead of a file.
  return rt::run_command("pdftotext '" + (dir.path() / "chart.pdf").string() + "' - 2>&1").out;
}

TEST(ChartsConvert, ColumnAndPieChartsReachThePdfAsPlots) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  const std::vector<std::string> quarters = {"Q1", "Q2", "Q3", "Q4"};
  // The bar chart and its axes are tied together by id: 1 is the category axis, 2 the value axis,
  // and each names the other in c:crossAx.
  const std::string column = chart_space(
      "Quarterly Sales",
      "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/><c:varyColors val=\"0\"/>" +
          series_xml(0, "North", quarters, {10, 20, 30, 40}, "") +
          series_xml(1, "South", quarters, {5, 15, 25, 35}, "") +
          "<c:gapWidth val=\"150\"/><c:axId val=\"1\"/><c:axId val=\"2\"/></c:barChart><c:catAx><c:axId val=\"1\"/>"
          "<c:delete val=\"0\"/><c:axPos val=\"b\"/><c:crossAx val=\"2\"/></c:catAx><c:valAx><c:axId val=\"2\"/>"
          "<c:delete val=\"0\"/><c:axPos val=\"l\"/><c:majorGridlines/><c:crossAx val=\"1\"/></c:valAx>",
      "b");
  const std::string sales = converted_text(column);
  // No series holds 45; it comes from the scale above the largest value, 40, so it shows that an
  // axis was drawn.
  for (const char* word : {"Quarterly Sales", "Q1", "Q4", "North", "South", "45"}) {
    EXPECT_NE(sales.find(word), std::string::npos) << word << "\n" << sales;
  }
  EXPECT_EQ(sales.find("Column Chart"), std::string::npos) << sales;

  // Only the percentage is switched on, so the values 1 and 3 out of 4 must appear as 25% and 75%.
  const std::string labels =
      "<c:dLbls><c:showLegendKey val=\"0\"/><c:showVal val=\"0\"/><c:showCatName val=\"0\"/><c:showSerName "
      "val=\"0\"/><c:showPercent val=\"1\"/></c:dLbls>";
  const std::string pie = chart_space(
      "Fruit",
      "<c:pieChart><c:varyColors val=\"1\"/>" + series_xml(0, "Count", {"Apples", "Pears"}, {1, 3}, labels) +
          "<c:firstSliceAng val=\"0\"/></c:pieChart>",
      "r");
  const std::string fruit = converted_text(pie);
  for (const char* word : {"Apples", "Pears", "25%", "75%"}) {
    EXPECT_NE(fruit.find(word), std::string::npos) << word << "\n" << fruit;
  }
  EXPECT_EQ(fruit.find("Pie Chart"), std::string::npos) << fruit;
  // Whole percentages are expected without a decimal place.
  EXPECT_EQ(fruit.find("25.0%"), std::string::npos) << fruit;
}

}  // namespace
}  // namespace kestrevane::charts
