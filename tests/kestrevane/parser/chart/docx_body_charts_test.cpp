/*
 * Builds a small Word package in memory and checks which charts the collector finds and where it
 * files them. The helpers nest XML strings, from a drawing up to a whole chart part with one bar
 * series. The test zips these parts, reopens the archive and passes it on with a theme; the result
 * is keyed by the position of the body's child element.
 */
#include "kestrevane/parser/chart/docx_body_charts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "zip/writer.h"

namespace {

using namespace kestrevane;

std::string drawing(const std::string& uri, const std::string& inner) {
  return "<w:r><w:drawing><wp:inline><a:graphic><a:graphicData uri=\"" + uri + "\">" + inner +
         "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

std::string chart_ref(const std::string& id) {
  return drawing("http://schemas.openxmlformats.org/drawingml/2006/chart", "<c:chart r:id=\"" + id + "\"/>");
}

// The declared point count is the largest 32-bit value, yet one point follows. One value is
// expected, so the count must not decide how many are stored.
std::string chart_part(const std::string& title, const std::string& series) {
  return "<c:chartSpace><c:chart><c:title><c:tx><c:rich><a:p><a:r><a:t>" + title +
         "</a:t></a:r></a:p></c:rich></c:tx></c:title><c:plotArea><c:barChart><c:ser><c:tx><c:v>" + series +
         "</c:v></c:tx><c:val><c:numLit><c:ptCount val=\"4294967295\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt>"
         "</c:numLit></c:val></c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>";
}

TEST(DocxBodyCharts, ChartsAreFiledUnderTheirBodyElement) {
  // Positions count from 0 and include the bookmark: the picture is in 0, rId5 in 1, bookmarkStart
  // is 2, and the paragraph with three references is 3.
  const std::string document =
      "<w:document><w:body><w:p>" + drawing("http://schemas.openxmlformats.org/drawingml/2006/picture",
                                            "<pic:pic/>") +
      "</w:p><w:p>" + chart_ref("rId5") + "</w:p><w:bookmarkStart w:id=\"0\"/><w:p>" + chart_ref("rId6") +
      chart_ref("rId7") + chart_ref("rId8") + "</w:p><w:sectPr/></w:body></w:document>";
  // rId7 has no relationship and rId8 names a part that is not in the archive, so element 3 ends
  // up with one chart, from rId6.
  const std::string rels =
      "<Relationships>"
      "<Relationship Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart\""
      " Target=\"charts/chart1.xml\"/>"
      "<Relationship Id=\"rId6\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart\""
      " Target=\"/word/charts/chart2.xml\"/>"
      "<Relationship Id=\"rId8\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart\""
      " Target=\"charts/missing.xml\"/></Relationships>";
  qv::zip::Writer writer;
  // The first title closes its run and opens another, so the two texts must be joined without a
  // space.
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"word/document.xml", document},
           {"word/_rels/document.xml.rels", rels},
           {"word/charts/chart1.xml", chart_part("Sales</a:t></a:r><a:r><a:t>2024", "North")},
           {"word/charts/chart2.xml", chart_part("Other", "South")}}) {
    ASSERT_TRUE(writer.add(name, std::string_view(text), {}));
  }
  auto archive = qv::zip::Archive::open(std::move(writer.finish()).value());
  ASSERT_TRUE(archive);
  parser::chart::DocxChartTheme theme;
  theme.accents = {{1, 2, 3}};
  theme.fonts.minor = "Calibri";
  const auto charts = parser::chart::collect_docx_body_charts(*archive, theme);
  ASSERT_EQ(charts.size(), 2u);
  ASSERT_EQ(charts.at(1).size(), 1u);
  const auto& first = charts.at(1)[0];
  EXPECT_EQ(first.title, "Sales2024");
  EXPECT_EQ(first.series.at(0).name, "North");
  EXPECT_EQ(first.series.at(0).values.size(), 1u);
  EXPECT_EQ(first.palette, theme.accents);
  EXPECT_EQ(first.font_family, "Calibri");
  EXPECT_EQ(first.source_profile, 3);
  ASSERT_EQ(charts.at(3).size(), 1u);
  EXPECT_EQ(charts.at(3)[0].title, "Other");
}

}  // namespace
