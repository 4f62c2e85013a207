/*
 * Checks what loading a chart takes from the parts around it in the package. The first half
 * follows the relationship to a chart style part and looks for the line defaults that its line
 * series should receive. The second half follows the relationship to a drawing part and turns its
 * anchors into shapes with position, insets, line and text. Packages are built in memory, so each
 * case can vary a single part, and the two readers are also called directly on short XML strings.
 */
#include "kestrevane/parser/chart/chart_part.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zip/writer.h"

namespace {

using namespace kestrevane;
using parser::chart::ChartStyleLineDefaults;
using parser::chart::ThemeLineStyle;

// Only accent2 resolves here, which lets the tests see what happens to tx1 and accent1 when the
// theme lacks them.
const parser::ThemeColorMap kTheme{{"accent2", {0xED, 0x7D, 0x31}}};
const parser::ColorMap kColorMap = parser::identity_color_map();

// Holds one line series and one bar series, so a style default that reaches the wrong kind is
// noticed. The user shapes element at the end names the relationship that leads to the drawing.
const std::string kChart =
    "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><c:chart><c:plotArea>"
    "<c:lineChart><c:ser><c:val><c:numLit><c:pt idx=\"0\"><c:v>1</c:v></c:pt></c:numLit></c:val></c:ser>"
    "</c:lineChart><c:barChart><c:ser><c:val><c:numLit><c:pt idx=\"0\"><c:v>2</c:v></c:pt></c:numLit>"
    "</c:val></c:ser></c:barChart></c:plotArea></c:chart><c:userShapes r:id=\"rId9\"/></c:chartSpace>";

// Two outlines are decoys: the one of the axis title, and the one that stands directly in the data
// point line element. Only the outline inside that element's cs:spPr may be read, which gives a
// round cap and a round join.
const std::string kStyle =
    "<cs:chartStyle xmlns:cs=\"http://schemas.microsoft.com/office/drawing/2012/chartStyle\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
    "<cs:axisTitle><cs:spPr><a:ln cap=\"sq\"><a:bevel/></a:ln></cs:spPr></cs:axisTitle>"
    "<cs:dataPointLine><cs:lnRef idx=\"0\"/><a:ln cap=\"flat\"/><cs:spPr><a:ln w=\"28575\" cap=\"rnd\">"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:round/></a:ln></cs:spPr></cs:dataPointLine>"
    "</cs:chartStyle>";

// The mode is pasted in as raw attribute text, so it must begin with a space or be empty. The
// colour style relationship comes first and has a similar type, so taking the first near match
// would lead to the wrong part.
std::string rels(const std::string& style_type, const std::string& mode) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId2\" Type=\"http://schemas.microsoft.com/office/2011/relationships/chartColorStyle\""
         " Target=\"colors1.xml\"/>"
         "<Relationship Id=\"rId1\" Type=\"" + style_type + "\" Target=\"style1.xml\"" + mode + "/>"
         "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "chartUserShapes\" Target=\"../drawings/drawing1.xml\"/></Relationships>";
}

const std::string kStyleType = "http://schemas.microsoft.com/office/2011/relationships/chartStyle";

struct Package {
  qv::zip::Bytes bytes;
  qv::zip::Archive archive;
};

// Stores the entries uncompressed and opens the result as an archive. The finished bytes are moved
// into the archive. A failure to finish or open has no value to take, so a test cannot go on with
// a broken package.
Package package(const std::vector<std::pair<std::string, std::string>>& entries) {
  qv::zip::Writer writer;
  const qv::zip::WriteOptions stored{.method = qv::zip::Method::Stored, .level = 0};
  for (const auto& [name, text] : entries) EXPECT_TRUE(writer.add(name, std::string_view(text), stored));
  auto bytes = std::move(writer.finish()).value();
  auto archive = qv::zip::Archive::open(std::move(bytes));
  return {{}, std::move(archive).value()};
}

// The defaults are used only when an internal relationship of the exact type leads to a complete
// style part. An external target, a type that differs in one letter's case, or a part cut off
// before its end leaves the series without them, but the chart still loads.
TEST(LoadChartPart, StyleLineDefaultsReachTheLineSeries) {
  struct Case {
    std::string rels;
    std::string style;
    std::optional<std::uint8_t> cap, join;
  };
  const std::vector<Case> cases = {
      {rels(kStyleType, ""), kStyle, 1, 0},
      {rels(kStyleType, " TargetMode=\"External\""), kStyle, {}, {}},
      {rels("http://schemas.microsoft.com/office/2011/relationships/chartstyle", ""), kStyle, {}, {}},
      // Ends before its root is closed.
      {rels(kStyleType, ""), kStyle.substr(0, kStyle.size() - std::string("</cs:chartStyle>").size()), {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rels + c.style);
    auto pkg = package({{"word/charts/chart1.xml", kChart},
                        {"word/charts/_rels/chart1.xml.rels", c.rels},
                        {"word/charts/style1.xml", c.style}});
    const auto chart = parser::chart::load_chart_part(pkg.archive, "word/charts/chart1.xml", kChart, kTheme, kColorMap);
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->series.size(), 2u);
    // Cap 1 is "rnd" and join 0 is a:round.
    EXPECT_EQ(chart->series[0].line_cap, c.cap);
    EXPECT_EQ(chart->series[0].line_join, c.join);
    // The bar series gets no cap from the line defaults, even in the case where the line series
    // does.
    EXPECT_EQ(chart->series[1].line_cap, std::nullopt);
  }
  // With no relationships part at all the chart still loads.
  auto bare = package({{"word/charts/chart1.xml", kChart}});
  const auto chart = parser::chart::load_chart_part(bare.archive, "word/charts/chart1.xml", kChart, kTheme, kColorMap);
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->series[0].line_cap, std::nullopt);
}

TEST(LoadChartPart, StyleScanLooksOnlyInsideTheDataPointLineShape) {
  using parser::chart::read_chart_style_line_defaults;
  // The closing half is kept apart so that a case can end the XML differently.
  const std::string head = "<cs:chartStyle><cs:dataPointLine><cs:spPr>";
  const std::string tail = "</cs:spPr></cs:dataPointLine></cs:chartStyle>";
  // The miter limit is given in thousandths of a percent, so 400000 becomes 4.0. The dash element
  // is passed over.
  EXPECT_EQ(read_chart_style_line_defaults(head + "<a:ln><a:prstDash val=\"dash\"/><a:miter lim=\"400000\"/></a:ln>" + tail),
            (ChartStyleLineDefaults{std::nullopt, 2, 4.0}));
  // A second outline adds what the first left open: the join comes from the first and the square
  // cap from the second.
  EXPECT_EQ(read_chart_style_line_defaults(head + "<a:ln><a:prstDash/><a:bevel/></a:ln><a:ln cap=\"sq\"/>" + tail),
            (ChartStyleLineDefaults{2, 1, std::nullopt}));
  // The shape element is not closed before its parent ends, so the XML is malformed and even the
  // cap already seen is dropped.
  EXPECT_EQ(read_chart_style_line_defaults(head + "<a:ln cap=\"sq\"><a:round/></a:ln></cs:dataPointLine>"),
            ChartStyleLineDefaults{});
  // Office's line styles give their series 2.25 pt.
  EXPECT_EQ(read_chart_style_line_defaults(head + "<a:ln w=\"28575\" cap=\"rnd\"><a:solidFill><a:schemeClr "
                                                  "val=\"phClr\"/></a:solidFill><a:round/></a:ln>" + tail),
            (ChartStyleLineDefaults{1, 0, std::nullopt, 2.25}));
  // A negative width is not kept.
  EXPECT_EQ(read_chart_style_line_defaults(head + "<a:ln w=\"-5\"/>" + tail).line_width, std::nullopt);
}

// The first anchor has a padded number and a NaN followed by a usable value. The second has a NaN
// with nothing after it, an infinite width and an inset too large for a double. The third breaks
// off, and the root is never closed.
const std::string kDrawing =
    "<c:userShapes xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
    "xmlns:cdr=\"http://schemas.openxmlformats.org/drawingml/2006/chartDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
    "<cdr:relSizeAnchor><cdr:from><cdr:x> 0.1 </cdr:x><cdr:y>0.2</cdr:y></cdr:from>"
    "<cdr:to><cdr:x>0.6</cdr:x><cdr:y>NaN</cdr:y><cdr:y>0.5</cdr:y></cdr:to>"
    "<cdr:sp><cdr:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"5\" cy=\"5\"/></a:xfrm>"
    "<a:solidFill><a:srgbClr val=\"FFFF00\"/></a:solidFill>"
    "<a:ln w=\"25400\"><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill></a:ln></cdr:spPr>"
    "<cdr:txBody><a:bodyPr/><a:p><a:r><a:rPr sz=\"1800\" b=\"1\"/><a:t>A &amp; B</a:t></a:r></a:p><a:p/>"
    "</cdr:txBody></cdr:sp></cdr:relSizeAnchor>"
    "<cdr:absSizeAnchor><cdr:from><cdr:x>NaN</cdr:x><cdr:y>0.3</cdr:y></cdr:from>"
    "<cdr:ext cx=\"1270000\" cy=\"635000\"/><cdr:sp><cdr:spPr><a:ln w=\"inf\" cap=\"rnd\"><a:solidFill>"
    "<a:srgbClr val=\"00FF00\"/></a:solidFill></a:ln></cdr:spPr><cdr:style><a:lnRef idx=\"1\">"
    "<a:schemeClr val=\"accent2\"/></a:lnRef></cdr:style>"
    "<cdr:txBody><a:bodyPr wrap=\"none\" lIns=\"0\" tIns=\"1e999\"/></cdr:txBody></cdr:sp></cdr:absSizeAnchor>"
    "<cdr:relSizeAnchor><cdr:from/><cdr:sp/>";

TEST(ChartUserShapes, AnchorsBecomeShapes) {
  auto pkg = package({{"word/charts/chart1.xml", kChart},
                      {"word/charts/_rels/chart1.xml.rels", rels(kStyleType, "")},
                      {"word/drawings/drawing1.xml", kDrawing}});
  const parser::ThemeFonts fonts{"Major", "Minor"};
  // Line style references count from one, so the reference with index 1 in the drawing picks this
  // entry.
  const std::vector<ThemeLineStyle> line_styles{{2, 2}};
  const auto shapes = parser::chart::parse_chart_user_shapes(pkg.archive, "word/charts/chart1.xml", kChart,
                                                             kTheme, kColorMap, fonts, line_styles);
  // The unfinished third anchor gives no shape, and the two complete ones before it survive the
  // broken end.
  ASSERT_EQ(shapes.size(), 2u);

  const auto& corner = shapes[0];
  EXPECT_EQ(corner.size_mode, model::UserShapeSizeMode::ToCorner);
  EXPECT_EQ(corner.from_x, 0.1);
  EXPECT_EQ(corner.from_y, 0.2);
  // In this mode the size fields hold the far corner itself, 0.6, not the distance of 0.5 from the
  // near corner.
  EXPECT_EQ(corner.size_x, 0.6);
  // The NaN before it is passed over.
  EXPECT_EQ(corner.size_y, 0.5);
  // The body properties give no insets, so these are the defaults in points.
  EXPECT_EQ(corner.inset_top, 3.6);
  EXPECT_EQ(corner.inset_right, 7.2);
  EXPECT_EQ(corner.inset_bottom, 3.6);
  EXPECT_EQ(corner.inset_left, 7.2);
  EXPECT_EQ(corner.fill, (model::Rgb{255, 255, 0}));
  // An unresolved tx1 falls back to black.
  ASSERT_TRUE(corner.line);
  EXPECT_EQ(corner.line->color, (model::Rgb{0, 0, 0}));
  // Widths are in EMU, 12700 to the point, so 25400 is 2.
  EXPECT_EQ(corner.line->width, 2.0);
  // The empty second paragraph is not kept.
  ASSERT_EQ(corner.paragraphs.size(), 1u);
  ASSERT_EQ(corner.paragraphs[0].runs.size(), 1u);
  EXPECT_EQ(corner.paragraphs[0].runs[0].text, "A & B");
  EXPECT_EQ(corner.paragraphs[0].runs[0].style.size, 18.0);
  EXPECT_EQ(corner.paragraphs[0].runs[0].style.bold, model::TriState::On);
  // The run names no typeface, so it takes the minor font of the theme.
  EXPECT_EQ(corner.paragraphs[0].runs[0].style.font_family, "Minor");

  const auto& extent = shapes[1];
  EXPECT_EQ(extent.size_mode, model::UserShapeSizeMode::Extent);
  // 1270000 EMU at 12700 to the point is 100, and 635000 is 50.
  EXPECT_EQ(extent.size_x, 100.0);
  EXPECT_EQ(extent.size_y, 50.0);
  // No usable x follows the NaN, so the start value of zero stays.
  EXPECT_EQ(extent.from_x, 0.0);
  EXPECT_EQ(extent.from_y, 0.3);
  EXPECT_TRUE(extent.no_wrap);
  EXPECT_EQ(extent.inset_left, 0.0);
  // The overflowing top inset leaves the default, while the zero left inset is a real setting.
  EXPECT_EQ(extent.inset_top, 3.6);
  // An unusable width leaves the shape's 0.75; the join comes from the theme's line style.
  ASSERT_TRUE(extent.line);
  EXPECT_EQ(extent.line->color, (model::Rgb{0, 255, 0}));
  EXPECT_EQ(extent.line->width, 0.75);
  // The shape's own round cap wins over the cap of the theme's line style, which fills only what
  // the shape leaves open.
  EXPECT_EQ(extent.line->cap, 1);
  EXPECT_EQ(extent.line->join, 2);
}

// A missing accent has no fallback colour, unlike tx1, so the line is dropped although its width
// is valid.
TEST(ChartUserShapes, UnresolvedAccentGivesNoLine) {
  const std::string drawing =
      "<c:userShapes><cdr:relSizeAnchor><cdr:from><cdr:x>0</cdr:x><cdr:y>0</cdr:y></cdr:from><cdr:to>"
      "<cdr:x>1</cdr:x><cdr:y>1</cdr:y></cdr:to><cdr:sp><cdr:spPr><a:ln w=\"12700\"><a:solidFill>"
      "<a:schemeClr val=\"accent1\"/></a:solidFill></a:ln></cdr:spPr></cdr:sp></cdr:relSizeAnchor></c:userShapes>";
  const auto shapes = parser::chart::read_chart_user_shapes(drawing, {}, kColorMap, {}, {});
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0].line, std::nullopt);
  // An anchor that breaks off before its end gives nothing.
  EXPECT_TRUE(parser::chart::read_chart_user_shapes("<c:userShapes><cdr:relSizeAnchor><cdr:sp/>", {}, kColorMap, {}, {})
                  .empty());
}

}  // namespace
