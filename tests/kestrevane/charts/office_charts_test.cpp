// Chart parts shaped as PowerPoint writes them, read and drawn.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "kestrevane/charts/render_chart.h"
#include "kestrevane/parser/chart/chart_space.h"
#include "tests/kestrevane/charts/chart_fixtures.h"
#include "tests/kestrevane/markup/typeset.h"

namespace kestrevane::charts {
namespace office_charts_test {
namespace {

using testing::count_of;

// The colours the parts name by scheme. Automatic series colours come from the accents, so tests
// look for them in decimal: accent1 is rgb(68, 114, 196), accent2 rgb(237, 125, 49) and accent3
// rgb(165, 165, 165).
const parser::ThemeColorMap kTheme{{"accent1", {0x44, 0x72, 0xC4}}, {"accent2", {0xED, 0x7D, 0x31}},
                                   {"accent3", {0xA5, 0xA5, 0xA5}}, {"tx1", {0, 0, 0}},
                                   {"dk1", {0, 0, 0}},              {"lt1", {255, 255, 255}}};

// One series of a chart part. shape and extra are pasted in as raw XML, so they must be well
// formed and hold elements that may stand at that place.
struct Series {
  std::string name;
  std::vector<double> values;
  std::string shape = "";  // the c:spPr, whole
  std::string extra = "";  // elements after c:tx and c:spPr, before c:cat
  int idx = -1;            // the c:idx written; -1 for the series' place
};

// std::to_string writes six decimals, so 4.5 comes out as 4.500000 and is cut back to 4.5. The
// decimal point stops the loop: 43000.000000 loses the zeros after the point but none of its own.
// Digits past the sixth decimal are lost.
std::string number_text(double v) {
  std::string s = std::to_string(v);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// Names go in unescaped, so they must not hold characters special to XML. The cell range is fixed
// text; the number of points follows the list.
std::string category_xml(const std::vector<std::string>& categories) {
  std::string pts;
  for (std::size_t i = 0; i < categories.size(); ++i) {
    pts += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + categories[i] + "</c:v></c:pt>";
  }
  return "<c:cat><c:strRef><c:f>Sheet1!$A$2:$A$5</c:f><c:strCache><c:ptCount val=\"" +
         std::to_string(categories.size()) + "\"/>" + pts + "</c:strCache></c:strRef></c:cat>";
}

// Every series gets the same categories. The children are written in the order the chart schema
// asks for: index, order, name, shape, extras, categories, values. Keep that order when adding an
// element.
std::string series_xml(const std::vector<Series>& list, const std::string& categories) {
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Series& s = list[i];
    // An index set by hand also becomes the order. It lets a test leave a hole in the numbering,
    // as a file does after a series was deleted.
    const std::string idx = std::to_string(s.idx < 0 ? static_cast<int>(i) : s.idx);
    std::string vals;
    for (std::size_t j = 0; j < s.values.size(); ++j) {
      vals += "<c:pt idx=\"" + std::to_string(j) + "\"><c:v>" + number_text(s.values[j]) + "</c:v></c:pt>";
    }
    out += "<c:ser><c:idx val=\"" + idx + "\"/><c:order val=\"" + idx +
           "\"/><c:tx><c:strRef><c:f>Sheet1!$B$1</c:f><c:strCache><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>" +
           s.name + "</c:v></c:pt></c:strCache></c:strRef></c:tx>" + s.shape + s.extra + categories +
           "<c:val><c:numRef><c:f>Sheet1!$B$2:$B$5</c:f><c:numCache><c:formatCode>General</c:formatCode><c:ptCount "
           "val=\"" +
           std::to_string(s.values.size()) + "\"/>" + vals + "</c:numCache></c:numRef></c:val></c:ser>";
  }
  return out;
}

// Sizes are in hundredths of a point, so this is 11.97pt. The test of the reversed axis works out
// its label height from this number.
const std::string kAxisText =
    "<c:txPr><a:bodyPr/><a:lstStyle/><a:p><a:pPr><a:defRPr sz=\"1197\"><a:solidFill><a:schemeClr val=\"tx1\"/>"
    "</a:solidFill><a:latin typeface=\"+mn-lt\"/></a:defRPr></a:pPr><a:endParaRPr lang=\"en-US\"/></a:p></c:txPr>";

// inside lands between the axis position and the tick marks, where a title or a number format
// belongs. The axis ids 100 and 200 must match those in value_axis and in the plot groups, as they
// tie the axes to each other and to the series.
std::string category_axis(const std::string& inside = "", const std::string& scaling = "minMax",
                          const std::string& element = "catAx", const std::string& label_position = "nextTo") {
  return "<c:" + element + "><c:axId val=\"100\"/><c:scaling><c:orientation val=\"" + scaling +
         "\"/></c:scaling><c:delete val=\"0\"/><c:axPos val=\"b\"/>" + inside +
         "<c:majorTickMark val=\"none\"/><c:minorTickMark val=\"none\"/><c:tickLblPos val=\"" + label_position +
         "\"/>" + kAxisText + "<c:crossAx val=\"200\"/><c:crosses val=\"autoZero\"/><c:auto val=\"1\"/>" +
         "<c:lblOffset val=\"100\"/></c:" + element + ">";
}

// inside follows the major gridlines, so it can hold minor gridlines or a title. Those gridlines
// are black with 15% of its luminance kept and 85% added, which gives 0.85 * 255, or rgb(217, 217,
// 217), and 9525 EMU is 0.75pt. AxisOptions counts lines by exactly this stroke.
std::string value_axis(const std::string& inside = "", const std::string& scaling = "minMax",
                       const std::string& label_position = "nextTo", const std::string& cross = "between") {
  return "<c:valAx><c:axId val=\"200\"/><c:scaling><c:orientation val=\"" + scaling +
         "\"/></c:scaling><c:delete val=\"0\"/><c:axPos val=\"l\"/><c:majorGridlines><c:spPr><a:ln w=\"9525\">"
         "<a:solidFill><a:schemeClr val=\"tx1\"><a:lumMod val=\"15000\"/><a:lumOff val=\"85000\"/></a:schemeClr>"
         "</a:solidFill></a:ln></c:spPr></c:majorGridlines>" +
         inside + "<c:numFmt formatCode=\"General\" sourceLinked=\"1\"/><c:majorTickMark val=\"none\"/>" +
         "<c:minorTickMark val=\"none\"/><c:tickLblPos val=\"" + label_position + "\"/>" + kAxisText +
         "<c:crossAx val=\"100\"/><c:crosses val=\"autoZero\"/><c:crossBetween val=\"" + cross +
         "\"/></c:valAx>";
}

// What varies between chart parts. The default title is present but has no text, which asks for an
// automatic title; setting auto_title_deleted to 1 takes that back.
struct Part {
  std::string group;                  // the plot group, with its series
  std::string axes;                   // axes after the group
  std::string title = "<c:title><c:overlay val=\"0\"/></c:title>";  // an empty automatic title
  std::string auto_title_deleted = "0";
  std::string legend = "b";
};

// Axes stand after the plot group inside the plot area. Round charts leave p.axes empty. The 1904
// date system is switched off, which the serial numbers of the date test depend on.
std::string chart_part(const Part& p) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
         "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><c:date1904 val=\"0\"/>"
         "<c:lang val=\"en-US\"/><c:roundedCorners val=\"0\"/><c:chart>" +
         p.title + "<c:autoTitleDeleted val=\"" + p.auto_title_deleted + "\"/><c:plotArea><c:layout/>" + p.group +
         p.axes + "<c:spPr><a:noFill/><a:ln><a:noFill/></a:ln></c:spPr></c:plotArea><c:legend><c:legendPos val=\"" +
         p.legend +
         "\"/><c:overlay val=\"0\"/></c:legend><c:plotVisOnly val=\"1\"/><c:dispBlanksAs val=\"gap\"/></c:chart>"
         "<c:spPr><a:noFill/><a:ln><a:noFill/></a:ln></c:spPr><c:txPr><a:bodyPr/><a:lstStyle/><a:p><a:pPr>"
         "<a:defRPr/></a:pPr><a:endParaRPr lang=\"en-US\"/></a:p></c:txPr></c:chartSpace>";
}

const std::vector<std::string> kRegions = {"East", "West", "North", "South"};

std::string bar_group(const std::string& direction, const std::string& grouping, const std::vector<Series>& list,
                      const std::string& categories = category_xml(kRegions)) {
  // Stacked bars need an overlap of 100 to lie on top of each other; -27 leaves a gap between the
  // bars of a cluster.
  const std::string overlap = grouping == "clustered" ? "-27" : "100";
  return "<c:barChart><c:barDir val=\"" + direction + "\"/><c:grouping val=\"" + grouping +
         "\"/><c:varyColors val=\"0\"/>" + series_xml(list, categories) + "<c:gapWidth val=\"219\"/><c:overlap val=\"" +
         overlap + "\"/><c:axId val=\"100\"/><c:axId val=\"200\"/></c:barChart>";
}

// options come before the grouping, where the radar style belongs. A radar chart has no grouping,
// so an empty string leaves the element out.
std::string group(const std::string& element, const std::string& grouping, const std::vector<Series>& list,
                  const std::string& options = "", const std::string& categories = category_xml(kRegions)) {
  const std::string g = grouping.empty() ? "" : "<c:grouping val=\"" + grouping + "\"/>";
  return "<c:" + element + ">" + options + g + "<c:varyColors val=\"0\"/>" + series_xml(list, categories) +
         "<c:axId val=\"100\"/><c:axId val=\"200\"/></c:" + element + ">";
}

// Colours vary by point, so each slice gets its own. tail follows the first slice's angle, which
// is the place of a doughnut's hole size.
std::string pie_group(const std::string& element, const std::vector<Series>& list, const std::string& tail = "") {
  return "<c:" + element + "><c:varyColors val=\"1\"/>" + series_xml(list, category_xml(kRegions)) +
         "<c:firstSliceAng val=\"0\"/>" + tail + "</c:" + element + ">";
}

// Reads a part with the fixed theme. A part that cannot be read fails the test but returns an
// empty chart, so the caller goes on and may report more failures that follow from the first.
model::Chart read(const std::string& part, const parser::chart::ChartStyleLineDefaults& defaults = {}) {
  auto chart = parser::chart::read_chart_space(part, kTheme, parser::identity_color_map(), defaults);
  EXPECT_TRUE(chart.has_value()) << part;
  if (!chart) return {};
  chart->source_profile = 2;
  return std::move(*chart);
}

// Draws in one fixed frame, so coordinates from different charts can be compared, and checks every
// drawing for numbers that are not finite.
std::string draw(const model::Chart& chart) {
  std::string out;
  render_chart(out, chart, FrameSize{480, 300}, std::nullopt);
  EXPECT_FALSE(testing::has_non_finite(out)) << out;
  return out;
}

std::string draw(const Part& p) { return draw(read(chart_part(p))); }

bool has(const std::string& text, std::string_view needle) { return text.find(needle) != std::string::npos; }

// Counting lines counts drawn elements only as long as each element stands on a line of its own. A
// last line without a line end is searched too.
std::vector<std::string> lines_with(const std::string& text, std::string_view needle) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (line.find(needle) != std::string::npos) out.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// The points of a curve or polygon line, in order.
std::vector<std::pair<double, double>> points_of(const std::string& line) {
  // Both numbers of the pair must end in pt, so colours such as rgb(68, 114, 196) are passed over.
  static const std::regex kPoint(R"(\((-?[0-9.]+)pt, (-?[0-9.]+)pt\))");
  std::vector<std::pair<double, double>> out;
  for (auto it = std::sregex_iterator(line.begin(), line.end(), kPoint); it != std::sregex_iterator(); ++it) {
    out.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  }
  return out;
}

// The texts of the value-axis labels, top to bottom as written.
std::vector<std::string> value_labels(const std::string& text) {
  // Labels of the axis on the left are aligned to the right, against the plot; this alignment is
  // what sets them apart from other text. Labels of a second axis are aligned to the left and are
  // not matched.
  static const std::regex kLabel(R"(#align\(right \+ horizon\)\[#text\([^\]]*\)\[([^\]]*)\]\]\]\))");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kLabel); it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

void expect_typesets(const std::string& text) {
  const auto typeset = markup::testing::typeset_text(text);
  EXPECT_TRUE(typeset.ok()) << typeset.error() << "\n" << text;
}

// The largest single value is 5 and the category sums are 6, 6, 4 and 8. Clustered bars therefore
// get a scale from 0 to 6, which the counts in AxisOptions rely on.
const std::vector<Series> kTwo = {{"Sales", {4, 2, 3, 5}}, {"Costs", {2, 4, 1, 3}}};

TEST(OfficeCharts, AreasAreFilledAndStackedSeriesStack) {
  struct Case {
    const char* name;
    std::string element, grouping;
    std::size_t filled;       // filled curves
    // Only the value 100 is tested directly, to pick the percent case; for the others the heights
    // of the two series are compared.
    double second_top_value;  // what the second series reaches at the first category
  };
  const Case cases[] = {
      {"area", "areaChart", "standard", 2, 2},
      {"stacked area", "areaChart", "stacked", 2, 6},
      {"stacked line", "lineChart", "stacked", 0, 6},
      {"percent line", "lineChart", "percentStacked", 0, 100},
  };
  for (const Case& c : cases) {
    Part p{group(c.element, c.grouping, kTwo), category_axis() + value_axis()};
    const model::Chart chart = read(chart_part(p));
    const std::string text = draw(chart);
    SCOPED_TRACE(c.name);
    const auto filled = lines_with(text, "curve(fill: rgb(");
    EXPECT_EQ(filled.size(), c.filled) << text;
    // The second series' first point, from the area outline or the line.
    const auto paths = c.filled ? filled : lines_with(text, "curve(stroke:");
    // One path for each series, in the order of the series, so the first points can be compared
    // below.
    ASSERT_EQ(paths.size(), 2u) << text;
    const auto first = points_of(paths[0]);
    const auto second = points_of(paths[1]);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    // The value labels give the scale: the top label is the axis maximum.
    const auto labels = value_labels(text);
    ASSERT_GE(labels.size(), 2u) << text;
    const auto grid = lines_with(text, "line(end: (");
    ASSERT_FALSE(grid.empty());
    if (c.second_top_value == 100) {
      // The last label written is the axis maximum. At the first category the series make 4 / 6
      // and 2 / 6 of the sum, so the second reaches 100% and stands above the first.
      EXPECT_EQ(labels.back(), "100%") << text;
      // Both percentages reach the top of the plot at the last series.
      EXPECT_LT(second[0].second, first[0].second);
    } else if (c.grouping == "stacked") {
      // 4 + 2 stacks above the first series' 4.
      EXPECT_LT(second[0].second, first[0].second) << text;
    } else {
      // Coordinates grow downwards: unstacked, the second series' 2 lies below the first's 4 and
      // has the larger y.
      EXPECT_GT(second[0].second, first[0].second) << text;
    }
    expect_typesets(text);
  }
}

TEST(OfficeCharts, PercentStackedAxesRunToAHundredPercent) {
  struct Case {
    std::string group, axes;
  };
  // The 20 characters replaced are formatCode="General" whole. The position is found in a second,
  // equal string, so it holds for the first.
  const std::string percent_axis =
      value_axis().replace(value_axis().find("formatCode=\"General\""), 20, "formatCode=\"0%\"");
  const Case cases[] = {
      {bar_group("col", "percentStacked", kTwo), category_axis() + percent_axis},
      {bar_group("bar", "percentStacked", kTwo), category_axis() + value_axis()},
      {group("lineChart", "percentStacked", kTwo), category_axis() + percent_axis},
      {group("areaChart", "percentStacked", kTwo), category_axis() + value_axis()},
  };
  // Labels must read as percentages under both number formats. A scale kept as 0 to 100 and then
  // formatted with 0% would print 10000%, and a maximum rounded up past the full stack would print
  // 120%.
  for (const Case& c : cases) {
    const std::string text = draw(Part{c.group, c.axes});
    EXPECT_TRUE(has(text, "[100%]")) << text;
    EXPECT_TRUE(has(text, "[0%]")) << text;
    EXPECT_FALSE(has(text, "[120%]")) << text;
    EXPECT_FALSE(has(text, "[10000%]")) << text;
    EXPECT_FALSE(has(text, "[12000%]")) << text;
  }
}

TEST(OfficeCharts, DateCategoriesAreFormatted) {
  // Days are stored as serial numbers: 37257 is 1 January 2002, and 37288 and 37316 are the first
  // days of February and March. The expected texts hold backslashes because slashes are escaped in
  // the markup.
  const std::string dates =
      "<c:cat><c:numRef><c:f>Sheet1!$A$2:$A$4</c:f><c:numCache><c:formatCode>m/d/yy</c:formatCode><c:ptCount "
      "val=\"3\"/><c:pt idx=\"0\"><c:v>37257</c:v></c:pt><c:pt idx=\"1\"><c:v>37288</c:v></c:pt><c:pt "
      "idx=\"2\"><c:v>37316</c:v></c:pt></c:numCache></c:numRef></c:cat>";
  const std::vector<Series> one = {{"Sales", {1, 3, 2}}};
  struct Case {
    std::string group, axis;
  };
  const std::string linked = "<c:numFmt formatCode=\"m/d/yy\" sourceLinked=\"1\"/>";
  // The second and fourth cases give the axis no number format, so it has to come from the
  // category cache. The fourth also uses a plain category axis in place of a date axis.
  const Case cases[] = {
      {group("lineChart", "standard", one, "", dates), category_axis(linked, "minMax", "dateAx")},
      {group("lineChart", "standard", one, "", dates), category_axis("", "minMax", "dateAx")},
      {bar_group("col", "clustered", one, dates), category_axis(linked, "minMax", "dateAx")},
      {bar_group("col", "clustered", one, dates), category_axis()},
  };
  for (const Case& c : cases) {
    const std::string text = draw(Part{c.group, c.axis + value_axis()});
    EXPECT_TRUE(has(text, R"([1\/1\/02])")) << text;
    EXPECT_TRUE(has(text, R"([2\/1\/02])")) << text;
    EXPECT_FALSE(has(text, "37257")) << text;
  }
}

TEST(OfficeCharts, AnEmptyTitleShowsTheOnlySeriesName) {
  const std::vector<Series> one = {{"Revenue", {4, 2, 3, 5}}};
  const std::string xy = category_axis() + value_axis();
  struct Case {
    const char* name;
    std::string group, axes;
  };
  const Case cases[] = {
      {"pie", pie_group("pieChart", one), ""},
      {"doughnut", pie_group("doughnutChart", one, "<c:holeSize val=\"75\"/>"), ""},
      {"line", group("lineChart", "standard", one), xy},
      {"area", group("areaChart", "standard", one), xy},
      {"column", bar_group("col", "clustered", one), xy},
      {"radar", group("radarChart", "", one, "<c:radarStyle val=\"marker\"/>"), xy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Part shown{c.group, c.axes};
    // The two parts differ only in this flag, so names shown elsewhere in the chart cancel out of
    // the comparison.
    Part deleted = shown;
    deleted.auto_title_deleted = "1";
    const std::string with = draw(shown);
    const std::string without = draw(deleted);
    // The legend may name the series too; the title adds one more.
    EXPECT_EQ(count_of(with, "[Revenue]"), count_of(without, "[Revenue]") + 1) << with;
  }
}

TEST(OfficeCharts, SeriesOutlinesAndColoursByIndex) {
  // A width of 12700 EMU is one point, hence the 1pt stroke looked for below.
  const std::string outline_only =
      "<c:spPr><a:noFill/><a:ln w=\"12700\"><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></a:ln></c:spPr>";
  // The second series skips index 1. Its colour is counted five times, for four bars and one
  // legend key.
  const std::vector<Series> list = {{"Plan", {4, 2, 3, 5}, outline_only}, {"Actual", {3, 3, 2, 4}, "", "", 2}};
  const std::string text = draw(Part{bar_group("col", "clustered", list), category_axis() + value_axis()});
  // Every bar of the outlined series, and its legend key, keep the black outline.
  std::size_t bars = 0, keys = 0;
  // The outline alone does not tell bars from legend keys. Bars are written as rect, so a matching
  // line without one is counted as a key.
  for (const auto& line : lines_with(text, "fill: none, stroke: 1pt + rgb(0, 0, 0)")) {
    (has(line, "rect(") ? bars : keys) += 1;
  }
  EXPECT_EQ(bars, 4u) << text;
  EXPECT_EQ(keys, 1u) << text;
  // The second series is c:idx 2: the third automatic colour, not the second.
  EXPECT_EQ(count_of(text, "fill: rgb(165, 165, 165)"), 5u) << text;
  EXPECT_FALSE(has(text, "rgb(237, 125, 49)")) << text;
  expect_typesets(text);

  // A pie of outlines only: every slice and legend key keeps the line.
  const std::vector<Series> ring = {{"Plan", {4, 2, 3, 5}, outline_only}};
  const std::string pie = draw(Part{pie_group("pieChart", ring), ""});
  // Four slices and four legend keys; the 9pt height singles out the keys.
  EXPECT_EQ(count_of(pie, "curve(fill: none, stroke: 1pt + rgb(0, 0, 0)"), 4u) << pie;
  EXPECT_EQ(count_of(pie, "height: 9pt, fill: none, stroke: 1pt + rgb(0, 0, 0))"), 4u) << pie;
  expect_typesets(pie);
}

TEST(OfficeCharts, AxisOptions) {
  struct Case {
    const char* name;
    std::string axes;
    std::size_t value_labels;
    std::size_t gridlines;
    std::size_t minor_gridlines;
  };
  // The colour F2F2F2 is rgb(242, 242, 242), different from the major gridlines, so the two kinds
  // can be counted apart.
  const std::string minor =
      "<c:minorGridlines><c:spPr><a:ln w=\"9525\"><a:solidFill><a:srgbClr val=\"F2F2F2\"/></a:solidFill></a:ln>"
      "</c:spPr></c:minorGridlines>";
  // The scale from 0 to 6 in steps of 1 gives seven labels and seven gridlines. Minor lines split
  // each of the six steps in five, which takes four lines a step. Hiding the labels must not
  // remove gridlines.
  const Case cases[] = {
      {"plain", category_axis() + value_axis(), 7, 7, 0},
      {"no labels", category_axis("", "minMax", "catAx", "none") + value_axis("", "minMax", "none"), 0, 7, 0},
      {"reversed", category_axis() + value_axis("", "maxMin"), 7, 7, 0},
      {"minor gridlines", category_axis() + value_axis(minor), 7, 7, 6 * 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = draw(Part{bar_group("col", "clustered", kTwo), c.axes});
    const auto labels = value_labels(text);
    EXPECT_EQ(labels.size(), c.value_labels) << text;
    EXPECT_EQ(lines_with(text, "stroke: 0.75pt + rgb(217, 217, 217)").size(), c.gridlines) << text;
    EXPECT_EQ(lines_with(text, "stroke: 0.75pt + rgb(242, 242, 242)").size(), c.minor_gridlines) << text;
    // The one case that hides value labels hides the category labels as well, so both must vanish
    // together.
    EXPECT_EQ(has(text, "[East]"), c.value_labels != 0) << text;
  }
  // Reversed, the 0 label sits at the top of the plot and the bars hang from it.
  const std::string reversed = draw(Part{bar_group("col", "clustered", kTwo), category_axis() + value_axis("", "maxMin")});
  // The brackets on both sides pin the whole text of the label, so a 0 inside a longer number does
  // not match.
  const auto zero = lines_with(reversed, ")[0]]])");
  const auto six = lines_with(reversed, ")[6]]])");
  ASSERT_EQ(zero.size(), 1u) << reversed;
  ASSERT_EQ(six.size(), 1u) << reversed;
  const auto dy = [](const std::string& line) {
    // The 4 skips the characters of the key and its space; std::stod then stops at the unit.
    return std::stod(line.substr(line.find("dy: ") + 4));
  };
  EXPECT_LT(dy(zero[0]), dy(six[0]));
  const auto bars = testing::rects_in(reversed);
  ASSERT_FALSE(bars.empty());
  // A label box is 1.25 times the text size high and centred on its gridline. Half of that, 0.625
  // * 11.97 or about 7.48pt, added to the box's top gives the zero line, from which the first bar
  // starts.
  EXPECT_NEAR(bars[0].y, dy(zero[0]) + 0.625 * 11.97, 0.6);
}

TEST(OfficeCharts, ValueAxisTitleStandsUprightBesideTheLabels) {
  // The rotation is in 60000ths of a degree, so -5400000 is -90 degrees, and the size 1330 is
  // 13.3pt.
  const std::string title =
      "<c:title><c:tx><c:rich><a:bodyPr rot=\"-5400000\" vert=\"horz\"/><a:lstStyle/><a:p><a:pPr><a:defRPr "
      "sz=\"1330\" b=\"0\"/></a:pPr><a:r><a:rPr lang=\"en-US\"/><a:t>Units sold</a:t></a:r></a:p></c:rich></c:tx>"
      "<c:overlay val=\"0\"/></c:title>";
  for (const std::string direction : {"col", "bar"}) {
    const bool column = direction == "col";
    // The upright title stands at the left, where horizontal bars have their category axis; the
    // title goes to that axis then.
    const std::string axes = column ? category_axis() + value_axis(title) : category_axis(title) + value_axis();
    const std::string text = draw(Part{bar_group(direction, "clustered", kTwo), axes});
    const auto lines = lines_with(text, "[Units sold]");
    ASSERT_EQ(lines.size(), 1u) << text;
    EXPECT_TRUE(has(lines[0], "rotate(-90deg")) << lines[0];
    EXPECT_TRUE(has(lines[0], "size: 13.3pt")) << lines[0];
    EXPECT_FALSE(has(lines[0], "weight: \"bold\"")) << lines[0];
    // The title band lies left of every tick or category label.
    const double band = 1.25 * 13.3 + 4;
    const auto labels = lines_with(text, column ? "#align(right + horizon)" : "[East]");
    ASSERT_FALSE(labels.empty());
    for (const auto& label : labels) {
      EXPECT_GE(std::stod(label.substr(label.find("dx: ") + 4)), band - 1e-6) << label;
    }
    expect_typesets(text);
  }
}

TEST(OfficeCharts, HorizontalBarsPutTheFirstSeriesAtTheBottomOfEachCluster) {
  const std::string text = draw(Part{bar_group("bar", "clustered", kTwo), category_axis() + value_axis()});
  const auto bars = testing::rects_in(text);
  // Four categories by two series. Coordinates grow downwards, so the larger y is the lower bar:
  // bars 0 and 1 belong to the first category, bar 2 to the second.
  ASSERT_EQ(bars.size(), 8u) << text;
  // In the order written: category by category, series by series.
  EXPECT_GT(bars[0].y, bars[1].y);
  // The first category is the lowest cluster.
  EXPECT_GT(bars[1].y, bars[2].y);
}

TEST(OfficeCharts, MultiLevelCategoriesKeepTheirInnerLabels) {
  // The inner level comes first in the XML. The outer one has points only at 0 and 2, each
  // standing for the categories up to the next.
  const std::string cats =
      "<c:cat><c:multiLvlStrRef><c:f>Sheet1!$A$2:$B$5</c:f><c:multiLvlStrCache><c:ptCount val=\"4\"/>"
      "<c:lvl><c:pt idx=\"0\"><c:v>Q1</c:v></c:pt><c:pt idx=\"1\"><c:v>Q2</c:v></c:pt><c:pt idx=\"2\"><c:v>Q1</c:v>"
      "</c:pt><c:pt idx=\"3\"><c:v>Q2</c:v></c:pt></c:lvl><c:lvl><c:pt idx=\"0\"><c:v>2023</c:v></c:pt>"
      "<c:pt idx=\"2\"><c:v>2024</c:v></c:pt></c:lvl></c:multiLvlStrCache></c:multiLvlStrRef></c:cat>";
  const std::vector<Series> one = {{"Sales", {1, 2, 3, 4}}};
  const model::Chart chart =
      read(chart_part(Part{bar_group("col", "clustered", one, cats), category_axis() + value_axis()}));
  EXPECT_EQ(chart.categories, (std::vector<std::string>{"Q1", "Q2", "Q1", "Q2"}));
  ASSERT_EQ(chart.category_groups.size(), 1u);
  // Places without a point stay as empty strings, so the group list keeps the length of the
  // categories and the position of each group.
  EXPECT_EQ(chart.category_groups[0], (std::vector<std::string>{"2023", "", "2024", ""}));
  const std::string text = draw(chart);
  EXPECT_EQ(count_of(text, "[Q1]"), 2u) << text;
  EXPECT_EQ(count_of(text, "[2023]"), 1u) << text;
  // Each group label is drawn once for its whole span, while the inner labels repeat.
  EXPECT_EQ(count_of(text, "[2024]"), 1u) << text;
  expect_typesets(text);
}

TEST(OfficeCharts, BarLabelsShowBesideTheirBars) {
  const std::string group_labels =
      "<c:dLbls><c:spPr><a:noFill/><a:ln><a:noFill/></a:ln></c:spPr><c:dLblPos val=\"outEnd\"/>"
      "<c:showLegendKey val=\"0\"/><c:showVal val=\"1\"/><c:showCatName val=\"0\"/><c:showSerName val=\"0\"/>"
      "<c:showPercent val=\"0\"/><c:showBubbleSize val=\"0\"/></c:dLbls>";
  const std::vector<Series> wide = {{"Sales", {43000, 25000, 35000, 45000}}, {"Costs", {24000, 44000, 18000, 28000}}};
  for (const std::string direction : {"col", "bar"}) {
    SCOPED_TRACE(direction);
    std::string g = bar_group(direction, "clustered", wide);
    // The labels belong to the whole group and must stand after its series, just before the gap
    // width.
    g.insert(g.find("<c:gapWidth"), group_labels);
    const std::string text = draw(Part{g, category_axis() + value_axis()});
    const auto labels = lines_with(text, "weight: \"bold\", fill: rgb(64, 64, 64))[");
    EXPECT_EQ(labels.size(), 8u) << text;
    EXPECT_TRUE(has(text, "[43000]")) << text;
    EXPECT_FALSE(has(text, "fill: white)[")) << text;
    // Only upright bars are compared by width, as the width of a horizontal bar is its value.
    if (direction == "col") {
      // Five digits do not fit a bar a sixth of the slot wide: the label takes the slot.
      const auto bars = testing::rects_in(text);
      ASSERT_FALSE(bars.empty());
      for (const auto& label : labels) {
        EXPECT_GT(std::stod(label.substr(label.find("width: ") + 7)), 2 * bars[0].width) << label;
      }
    }
    expect_typesets(text);
  }
}

TEST(OfficeCharts, RoundCharts) {
  const std::vector<Series> exploded = {{"Share", {4, 2, 3, 5}, "", "<c:explosion val=\"20\"/>"}};
  // Moves out the slice at index 1 alone, in contrast to the series' own setting above, which
  // moves them all.
  const std::string point =
      "<c:dPt><c:idx val=\"1\"/><c:bubble3D val=\"0\"/><c:explosion val=\"30\"/></c:dPt>";
  const std::vector<Series> one_out = {{"Share", {4, 2, 3, 5}, "", point}};
  const std::vector<Series> whole = {{"Share", {4, 2, 3, 5}}};
  // The apex of each slice (its first point) for a pie in a 480 x 300 frame.
  const auto apexes = [](const std::string& text) {
    std::vector<std::pair<double, double>> out;
    // The path of a slice begins at its apex. front() needs a point on every line matched, so this
    // works only while each filled curve is a slice.
    for (const auto& line : lines_with(text, "curve(fill:")) out.push_back(points_of(line).front());
    return out;
  };
  const auto plain = apexes(draw(Part{pie_group("pieChart", whole), ""}));
  const auto all = apexes(draw(Part{pie_group("pieChart", exploded), ""}));
  const auto single = apexes(draw(Part{pie_group("pieChart", one_out), ""}));
  ASSERT_EQ(plain.size(), 4u);
  ASSERT_EQ(all.size(), 4u);
  ASSERT_EQ(single.size(), 4u);
  for (std::size_t j = 0; j < 4; ++j) {
    EXPECT_NE(all[j], plain[0]) << j;  // every slice leaves the centre
    EXPECT_EQ(plain[j], plain[0]);
  }
  // Slices that stay in place share their apex exactly, which is why the points are compared
  // without a tolerance.
  EXPECT_EQ(single[0], single[2]);
  EXPECT_NE(single[1], single[0]);

  // A filled radar fills its series; a marker radar draws outlines.
  const std::string xy = category_axis() + value_axis();
  const std::string filled = draw(Part{group("radarChart", "", kTwo, "<c:radarStyle val=\"filled\"/>"), xy});
  const std::string marked = draw(Part{group("radarChart", "", kTwo, "<c:radarStyle val=\"marker\"/>"), xy});
  EXPECT_EQ(count_of(filled, "#place(top + left, polygon(fill: rgb(68, 114, 196), stroke: none"), 1u) << filled;
  EXPECT_EQ(count_of(marked, "#place(top + left, polygon(fill: rgb(68, 114, 196)"), 0u) << marked;
  // An outline may be written as a dictionary or in the short form of width and colour. Either
  // will do, but the two counts must add up to one.
  EXPECT_EQ(count_of(marked, "#place(top + left, polygon(stroke: (paint: rgb(68, 114, 196)") +
                count_of(marked, "#place(top + left, polygon(stroke: 2pt + rgb(68, 114, 196)"),
            1u)
      << marked;
  expect_typesets(filled);
}

TEST(OfficeCharts, RadarRingsStayReadable) {
  struct Case {
    std::vector<double> values;
    std::size_t rings;
  };
  // 4.5 would take rings every 0.5; labels 15 pt apart need whole steps.
  const Case cases[] = {{{4.5, 2, 3, 1}, 5}, {{8, 2, 3, 1}, 5}, {{0.9, 0.2, 0.3, 0.1}, 5}};
  for (const Case& c : cases) {
    const std::vector<Series> one = {{"Score", c.values}};
    const std::string text =
        draw(Part{group("radarChart", "", one, "<c:radarStyle val=\"marker\"/>"), category_axis() + value_axis()});
    EXPECT_EQ(count_of(text, "polygon(stroke: 0.75pt + rgb(134, 134, 134)"), c.rings) << text;
  }
}

TEST(OfficeCharts, LinesTakeTheChartStyleWidth) {
  parser::chart::ChartStyleLineDefaults style;
  // The series has no line of its own, so this width applies. It is handed to the reader, not to
  // the renderer, and so must already be in the chart that is drawn.
  style.line_width = 2.25;
  const std::vector<Series> one = {{"Sales", {4, 2, 3, 5}}};
  const model::Chart chart = read(chart_part(Part{group("lineChart", "standard", one), category_axis() + value_axis()}), style);
  const std::string text = draw(chart);
  EXPECT_TRUE(has(text, "thickness: 2.25pt") || has(text, "curve(stroke: 2.25pt")) << text;
}

}  // namespace
}  // namespace office_charts_test
}  // namespace kestrevane::charts
