// A workbook's scatter chart, converted through qv: drawn with its two value axes, its
// points, lines, trendline and legend, not listed as a table of its values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../render/test_support.h"
#include "deco_workbook.h"
#include "tests/kestrevane/charts/scatter_chart_fixture.h"
#include "xlsx_fixture.h"

namespace kestrevane::parser::xlsx {
namespace {

namespace rt = kestrevane::render::testing;

// The text goes into the XML unescaped, so it must hold no markup characters such as & or <.
std::string text_cell(const std::string& ref, const std::string& text) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// Red pixels of the page at one pixel per point: only the joined series is red.
int red_pixels(const std::filesystem::path& pdf, const rt::TempDir& dir) {
  // At 72 dots per inch one pixel is one point. With -singlefile the output is named page.ppm,
  // without a page number, which is the name read back next.
  rt::run_command("pdftoppm -f 1 -l 1 -r 72 -singlefile '" + pdf.string() + "' '" + (dir.path() / "page").string() + "'");
  const auto ppm = rt::read_bytes(dir.path() / "page.ppm");
  // P6, width, height, 255, then the pixels: count from past the four header fields.
  std::size_t at = 0;
  // Each of the four header fields ends in one blank or newline. The loop's own increment still
  // runs after the fourth, so `at` ends on the first colour byte.
  for (int fields = 0; fields < 4 && at < ppm.size(); ++at)
    if (ppm[at] == '\n' || ppm[at] == ' ') ++fields;
  int count = 0;
  // Steps through whole three-byte pixels, and the i + 2 bound drops an incomplete last one. The
  // thresholds also admit reds slightly off pure 255, 0, 0, such as those at smoothed line edges.
  for (std::size_t i = at; i + 2 < ppm.size(); i += 3) count += ppm[i] > 200 && ppm[i + 1] < 60 && ppm[i + 2] < 60;
  return count;
}

TEST(XlsxScatterChart, IsDrawnWithItsTrendlineAndLegend) {
  if (!rt::tool_available("pdftotext") || !rt::tool_available("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  testing::DecoWorkbook book;
  std::string rows = testing::row(1, text_cell("A1", "x") + text_cell("B1", "Measured") + text_cell("C1", "Model"));
  const double measured[] = {2, 4, 5, 4, 5}, model[] = {11, 9, 7, 5, 3};
  // Fills rows 2 to 6 under the header row: x runs from 1 to 5 in column A, with the two series in
  // B and C.
  for (int i = 0; i < 5; ++i) {
    const std::string r = std::to_string(i + 2);
    rows += testing::row(static_cast<std::uint32_t>(i + 2), testing::number_cell("A" + r, i + 1) +
                                                                testing::number_cell("B" + r, measured[i]) +
                                                                testing::number_cell("C" + r, model[i]));
  }
  // The sheet's drawing element refers to rId1 of the sheet, while the rId1 given to the anchor is
  // looked up in the drawing's own relationships, which lead to chart1.xml.
  book.sheets.push_back({"Sheet1",
                         R"(<sheetFormatPr defaultRowHeight="15"/><sheetData>)" + rows + "</sheetData>" +
                             R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)"
                             R"(<drawing r:id="rId1"/>)",
                         testing::chart_anchor(4, 1, 12, 18, "rId1"),
                         {{"rId1", "../charts/chart1.xml"}}});
  const std::string chart = charts::testing::scatter_chart_part();
  book.parts["xl/charts/chart1.xml"] = std::vector<std::uint8_t>(chart.begin(), chart.end());
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "book.xlsx", book.bytes());
  const auto result =
      rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "book.xlsx").string() + "' pdf 2>&1");
  // Stops here on failure, since the checks below need the PDF.
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const auto pdf = dir.path() / "book.pdf";
  const std::string text = rt::run_command("pdftotext -f 1 -l 1 '" + pdf.string() + "' - 2>&1").out;
  // These strings are in no cell: x runs from 1 to 5 and the series values from 2 to 11. Finding
  // them therefore shows that the legend and the axis labels were drawn, not just the cells
  // printed.
  for (const char* expected : {"Linear (Measured)", "12", "10"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  EXPECT_EQ(text.find("Scatter Chart"), std::string::npos) << text;
  // The text checks cannot see lines, so a minimum of red pixels stands for the joined series
  // having been drawn.
  EXPECT_GT(red_pixels(pdf, dir), 40);
}

}  // namespace
}  // namespace kestrevane::parser::xlsx
