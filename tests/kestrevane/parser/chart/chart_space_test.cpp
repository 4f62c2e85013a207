/*
 * Checks the reader that turns chart XML into the chart model. Small builders wrap series, plot
 * groups and axes in a valid frame, so each test writes out only the elements it is about, and
 * most tests are tables of fragments with the expected fields. They cover the choice of chart
 * kind, the pairing of groups with axes, point caches, series formatting, titles and colours.
 * Others feed unusable numbers, broken XML and very large inputs, where the reader is expected to
 * keep what it can and stay within fixed bounds.
 */
#include "kestrevane/parser/chart/chart_space.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace chart_space_test {
namespace {

using namespace kestrevane;
using parser::chart::ChartStyleLineDefaults;
using parser::chart::read_chart_space;

// Scheme colours outside these entries do not come from the theme, so the tests name accent1 where
// they need a known colour.
const parser::ThemeColorMap kTheme{{"accent1", {0x44, 0x72, 0xC4}}, {"dk1", {0, 0, 0}}};
const parser::ColorMap kColorMap = parser::identity_color_map();

// The second argument lands after the chart element but inside the root, where the fill, outline
// and text properties of the whole chart area stand.
std::string chart_space(const std::string& chart_body, const std::string& after_chart = "") {
  return "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart>" +
         chart_body + "</c:chart>" + after_chart + "</c:chartSpace>";
}

// The axes follow the groups inside the plot area, so a reader meets the axis ids of a group
// before the axes they point to.
std::string plot(const std::string& groups, const std::string& axes = "") {
  return chart_space("<c:plotArea><c:layout/>" + groups + axes + "</c:plotArea>");
}

// The index is 0 in each series built here, so a test that needs distinct indexes writes its
// series out by hand. The extra elements go in front of the values.
std::string ser(const std::string& values, const std::string& extra = "") {
  return "<c:ser><c:idx val=\"0\"/>" + extra + "<c:val><c:numRef><c:f>Sheet1!$B$2</c:f><c:numCache>" + values +
         "</c:numCache></c:numRef></c:val></c:ser>";
}

// The value is pasted in as it is, without trimming or escaping, which lets cases pass text that
// is not a number.
std::string pt(int idx, const std::string& v) {
  return "<c:pt idx=\"" + std::to_string(idx) + "\"><c:v>" + v + "</c:v></c:pt>";
}

// Uses the shared theme and empty line defaults, so a cap or join in the result comes from the XML
// unless a test passes its own defaults.
std::optional<model::Chart> read(const std::string& text, const ChartStyleLineDefaults& defaults = {}) {
  return read_chart_space(text, kTheme, kColorMap, defaults);
}

model::ChartKind other(const char* name) { return model::OtherChartKind{name}; }

// A line group decides the kind over a scatter group in either order. A bar group without a
// direction counts as columns. An unknown group gets its name from its element, split at capitals
// and with the first letter raised, so fooBarChart becomes "Foo Bar Chart", and this works for a
// letter outside ASCII too. A plot area without groups and an empty bar group give no chart.
TEST(ChartSpace, PlotGroupsDecideTheKind) {
  using K = model::KnownChartKind;
  const std::string one = ser(pt(0, "1"));
  struct Case {
    std::string groups;
    std::optional<model::ChartKind> kind;
  };
  const std::vector<Case> cases = {
      {"<c:catAx><c:axId val=\"1\"/></c:catAx>", std::nullopt},
      {"<c:lineChart>" + one + "</c:lineChart><c:scatterChart>" + one + "</c:scatterChart>", K::Line},
      {"<c:scatterChart>" + one + "</c:scatterChart><c:lineChart>" + one + "</c:lineChart>", K::Line},
      {"<c:bar3DChart>" + one + "</c:bar3DChart>", K::Column},
      {"<c:bar3DChart><c:barDir val=\"bar\"/>" + one + "</c:bar3DChart>", K::Bar},
      {"<c:ofPieChart><c:ofPieType val=\"bar\"/>" + one + "</c:ofPieChart>", other("Bar of Pie Chart")},
      {"<c:ofPieChart>" + one + "</c:ofPieChart>", other("Pie of Pie Chart")},
      {"<c:area3DChart>" + one + "</c:area3DChart>", other("Area Chart")},
      {"<c:fooBarChart>" + one + "</c:fooBarChart>", other("Foo Bar Chart")},
      {"<c:\xC3\xA9tudeChart></c:\xC3\xA9tudeChart>", other("\xC3\x89tude Chart")},
      {"<c:barChart/>", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.groups);
    const auto chart = read(plot(c.groups));
    // Comparing presence first stops the case here when a chart is missing or unexpected, before
    // its kind is looked at.
    ASSERT_EQ(chart.has_value(), c.kind.has_value());
    if (chart) {
      EXPECT_EQ(chart->kind, *c.kind);
    }
  }
}

TEST(ChartSpace, CombinedGroupsKeepTheirOwnKindsAndGrouping) {
  ChartStyleLineDefaults defaults{1, 0, std::nullopt};
  const std::string column = "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"stacked\"/>" +
                             ser(pt(0, "1")) + "</c:barChart>";
  const std::string line = "<c:lineChart><c:grouping val=\"standard\"/>" + ser(pt(0, "2")) + "</c:lineChart>";

  // Columns set the kind of the chart. A series of that same kind leaves its own kind unset, and
  // only the line series carries a kind and takes the line defaults.
  const auto column_first = read(plot(column + line), defaults);
  ASSERT_TRUE(column_first);
  EXPECT_EQ(column_first->kind, model::ChartKind(model::KnownChartKind::Column));
  EXPECT_EQ(column_first->grouping, model::ChartGrouping::Stacked);
  ASSERT_EQ(column_first->series.size(), 2u);
  EXPECT_EQ(column_first->series[0].kind, std::nullopt);
  EXPECT_EQ(column_first->series[0].line_cap, std::nullopt);
  EXPECT_EQ(column_first->series[1].kind, model::ChartKind(model::KnownChartKind::Line));
  EXPECT_EQ(column_first->series[1].line_cap, 1);
  EXPECT_EQ(column_first->series[1].line_join, 0);
  // A stacked chart keeps the centred label default.
  EXPECT_EQ(column_first->series[0].data_labels.position, model::DataLabelPosition::Center);

  // With the line group first the chart is still a stacked column chart, so neither kind nor
  // grouping is simply taken from the first group. The series keep the order of the document,
  // which puts the line at index 0.
  const auto line_first = read(plot(line + column), defaults);
  ASSERT_TRUE(line_first);
  EXPECT_EQ(line_first->kind, model::ChartKind(model::KnownChartKind::Column));
  EXPECT_EQ(line_first->grouping, model::ChartGrouping::Stacked);
  EXPECT_EQ(line_first->series[0].kind, model::ChartKind(model::KnownChartKind::Line));
}

TEST(ChartSpace, SecondGroupOnAnotherValueAxisGoesToTheSecondaryAxis) {
  // The axis ids make the second group secondary, not the side its axis stands on, so both sides
  // must give the same split and differ only in on_right.
  for (const std::string pos : {"r", "l"}) {
    SCOPED_TRACE(pos);
    const std::string groups =
        "<c:barChart>" + ser(pt(0, "1")) + "<c:axId val=\"10\"/><c:axId val=\"20\"/></c:barChart>"
        "<c:barChart>" + ser(pt(0, "2")) + "<c:axId val=\"30\"/><c:axId val=\"40\"/></c:barChart>";
    // The two value axes carry different settings, and the second category axis is deleted. The
    // checks below then show whether a setting of one pair leaked into the other.
    const std::string axes =
        "<c:catAx><c:axId val=\"10\"/><c:axPos val=\"b\"/></c:catAx>"
        "<c:valAx><c:axId val=\"20\"/><c:axPos val=\"l\"/><c:majorGridlines/>"
        "<c:scaling><c:max val=\"100\"/><c:min val=\"x\"/></c:scaling></c:valAx>"
        "<c:catAx><c:axId val=\"30\"/><c:delete val=\"1\"/></c:catAx>"
        "<c:valAx><c:axId val=\"40\"/><c:axPos val=\"" + pos + "\"/><c:majorUnit val=\"5\"/></c:valAx>";
    const auto chart = read(plot(groups, axes));
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->series.size(), 2u);
    EXPECT_FALSE(chart->series[0].on_secondary_axis);
    EXPECT_TRUE(chart->series[1].on_secondary_axis);
    ASSERT_TRUE(chart->secondary_value_axis);
    EXPECT_EQ(chart->secondary_value_axis->on_right, pos == "r");
    EXPECT_EQ(chart->secondary_value_axis->major_unit, 5.0);
    EXPECT_EQ(chart->value_axis_max, 100.0);
    // The minimum is not a number and stays unset, while the valid maximum beside it is kept.
    EXPECT_EQ(chart->value_axis_min, std::nullopt);
    // An empty gridlines element means lines without a given format, which differs from having no
    // gridlines.
    EXPECT_EQ(chart->gridlines, model::ChartLine(model::chart_line::Unspecified{}));
    EXPECT_FALSE(chart->category_axis_deleted);
  }
}

TEST(ChartSpace, GroupOptionsAreParsedAndClamped) {
  const std::string one = ser(pt(0, "1"));
  struct Case {
    std::string groups;
    double gap, overlap;
    std::optional<std::uint32_t> hole, angle;
  };
  auto bar = [&](const std::string& options) { return "<c:barChart>" + options + one + "</c:barChart>"; };
  // Gap widths are held to 0 through 500 and overlap to -100, so 600 becomes 500 and -150 becomes
  // -100. A gap that cannot be read leaves room for the next group's value, or for the default of
  // 150. The slice angle is held to 0 through 360 and may have spaces around it, but it must be
  // whole, so 12.5 is dropped. The hole size is stricter: "+50" is read, while a leading space or
  // a minus sign leaves it unset.
  const std::vector<Case> cases = {
      {bar("<c:gapWidth val=\"150%\"/><c:overlap val=\"-150\"/>"), 150, -100, {}, {}},
      {bar("<c:gapWidth val=\"600\"/>"), 500, 0, {}, {}},
      {bar("<c:gapWidth val=\"-20\"/>"), 0, 0, {}, {}},
      {bar("<c:gapWidth val=\"abc\"/>") + bar("<c:gapWidth val=\"80\"/>"), 80, 0, {}, {}},
      // Option elements count at any depth outside the series.
      {bar("<c:upDownBars><c:gapWidth val=\"90\"/></c:upDownBars>"), 90, 0, {}, {}},
      {bar("<c:gapWidth val=\"inf\"/>"), 150, 0, {}, {}},
      {"<c:pieChart><c:firstSliceAng val=\" 400 \"/>" + one + "</c:pieChart>", 150, 0, {}, 360},
      {"<c:pieChart><c:firstSliceAng val=\"-30\"/>" + one + "</c:pieChart>", 150, 0, {}, 0},
      {"<c:pieChart><c:firstSliceAng val=\"12.5\"/>" + one + "</c:pieChart>", 150, 0, {}, {}},
      {"<c:doughnutChart><c:holeSize val=\"+50\"/>" + one + "</c:doughnutChart>", 150, 0, 50, {}},
      {"<c:doughnutChart><c:holeSize val=\" 50\"/>" + one + "</c:doughnutChart>", 150, 0, {}, {}},
      {"<c:doughnutChart><c:holeSize val=\"-5\"/>" + one + "</c:doughnutChart>", 150, 0, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.groups);
    const auto chart = read(plot(c.groups));
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->gap_width, c.gap);
    EXPECT_EQ(chart->overlap, c.overlap);
    EXPECT_EQ(chart->doughnut_hole, c.hole);
    EXPECT_EQ(chart->first_slice_angle, c.angle);
  }
}

TEST(ChartSpace, PlotAreaManualLayoutIsCheckedWhole) {
  // Fixes the y mode, the position and the height, so each case can spoil the target, the x mode
  // or the width.
  auto layout = [](const std::string& target, const std::string& x_mode, const std::string& w) {
    return "<c:plotArea><c:layout><c:manualLayout>" + target + "<c:xMode val=\"" + x_mode +
           "\"/><c:yMode val=\"edge\"/><c:x val=\"0.1\"/><c:y val=\"0.1\"/><c:w val=\"" + w +
           "\"/><c:h val=\"1.0\"/></c:manualLayout></c:layout><c:barChart>" + ser(pt(0, "1")) +
           "</c:barChart></c:plotArea>";
  };
  const std::string inner = "<c:layoutTarget val=\"inner\"/>";
  const auto accepted = read(chart_space(layout(inner, "edge", "0.8")));
  ASSERT_TRUE(accepted);
  // The top edge at 0.1 and the height of 1.0 add up to 1.1 and are still accepted, so each number
  // is checked alone and not the sum.
  EXPECT_EQ(accepted->plot_layout, (model::PlotLayout{0.1, 0.1, 0.8, 1.0}));
  // One bad part discards the whole layout: a width above 1, a missing inner target, a mode other
  // than edge, or a NaN. The chart itself is still read.
  for (const auto& refused : {layout(inner, "edge", "1.2"), layout("", "edge", "0.8"),
                              layout(inner, "factor", "0.8"), layout(inner, "edge", "NaN")}) {
    SCOPED_TRACE(refused);
    const auto chart = read(chart_space(refused));
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->plot_layout, std::nullopt);
  }
}

// NaN marks a missing point and is not equal to itself, so it needs its own check. The size check
// must come first, as the loop indexes both lists by the expected length.
void expect_values(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (std::isnan(want[i])) EXPECT_TRUE(std::isnan(got[i])) << "at " << i;
    else EXPECT_EQ(got[i], want[i]) << "at " << i;
  }
}

TEST(ChartSpace, ValueCachesPlacePointsByIndex) {
  const double n = std::nan("");
  struct Case {
    std::string cache;
    std::vector<double> values;
  };
  // Gaps and the tail up to the point count are filled with NaN. A point without a usable index
  // goes after the last one, so 7 lands at 6 behind index 5. A later point with the same index
  // replaces the earlier, and a point without a value still lengthens the list. Text such as "1,5"
  // or an overflowing 1e999 reads as NaN. A count that is too large is ignored instead of being
  // allocated, and a point at index 1048576 is dropped.
  const std::vector<Case> cases = {
      {"<c:ptCount val=\"5\"/>" + pt(0, "1") + pt(1, "2") + pt(3, "4"), {1, 2, n, 4, n}},
      {pt(0, "1") + pt(5, "6") + "<c:pt><c:v>7</c:v></c:pt>", {1, n, n, n, n, 6, 7}},
      {pt(0, "1") + "<c:pt idx=\"-1\"><c:v>2</c:v></c:pt>", {1, 2}},
      {pt(0, "1,5") + pt(1, "inf") + pt(2, "") + pt(3, " 2.5 ") + pt(4, "+4") + pt(5, "1e3") + pt(6, "1e999"),
       {n, n, n, 2.5, 4, 1000, n}},
      {"<c:ptCount val=\"2\"/>" + pt(0, "1") + pt(1, "2") + pt(2, "3"), {1, 2, 3}},
      {pt(1, "1") + pt(1, "9") + "<c:pt idx=\"2\"/>", {n, 9, n}},
      {"<c:ptCount val=\"18446744073709551615\"/>" + pt(0, "1"), {1}},
      {"<c:ptCount val=\"4294967295\"/>" + pt(1, "1"), {n, 1}},
      {pt(1048576, "1"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cache);
    const auto chart = read(plot("<c:barChart>" + ser(c.cache) + "</c:barChart>"));
    ASSERT_TRUE(chart);
    expect_values(chart->series.at(0).values, c.values);
  }
}

// The highest index accepted is 1048575, which makes a list of 1048576 entries. The categories
// grow to the same length although the XML names none.
TEST(ChartSpace, TheLastPointIndexFillsTheWholeList) {
  const auto chart = read(plot("<c:barChart>" + ser(pt(1048575, "3")) + "</c:barChart>"));
  ASSERT_TRUE(chart);
  ASSERT_EQ(chart->series[0].values.size(), 1048576u);
  EXPECT_EQ(chart->series[0].values.back(), 3.0);
  EXPECT_EQ(chart->categories.size(), 1048576u);
}

TEST(ChartSpace, CategoryCachesAndFormatCodes) {
  // The point count of 9 stands outside the levels and pads both of them.
  const std::string multi =
      "<c:cat><c:multiLvlStrRef><c:multiLvlStrCache><c:ptCount val=\"9\"/><c:lvl>" + pt(0, "A") + pt(1, "B") +
      "</c:lvl><c:lvl>" + pt(0, "G") + pt(1, "") + "</c:lvl></c:multiLvlStrCache></c:multiLvlStrRef></c:cat>";
  // The code "general" in lower case is the default format and reads as no format at all.
  const std::string values = "<c:val><c:numRef><c:numCache><c:formatCode>general</c:formatCode>" + pt(0, "1") +
                             "</c:numCache></c:numRef></c:val>";
  // Has its only text at index 1, with spaces around it, so that its use as categories can be told
  // from the first series' names.
  const std::string second = "<c:cat><c:strRef><c:strCache><c:ptCount val=\"3\"/>" + pt(1, " x ") +
                             "</c:strCache></c:strRef></c:cat>";
  const std::string percent = "<c:val><c:numLit><c:formatCode> 0.0% </c:formatCode>" + pt(0, "1") +
                              "</c:numLit></c:val>";
  auto chart = read(plot("<c:barChart><c:ser>" + multi + values + "</c:ser><c:ser>" + second + percent +
                         "</c:ser></c:barChart>"));
  ASSERT_TRUE(chart);
  // The innermost level names the points; outer levels are kept beside them, by index.
  EXPECT_EQ(chart->categories, (std::vector<std::string>{"A", "B", "", "", "", "", "", "", ""}));
  ASSERT_EQ(chart->category_groups.size(), 1u);
  EXPECT_EQ(chart->category_groups[0], (std::vector<std::string>{"G", "", "", "", "", "", "", "", ""}));
  EXPECT_EQ(chart->series[0].number_format, std::nullopt);
  // Format codes are trimmed.
  EXPECT_EQ(chart->series[1].number_format, "0.0%");

  chart = read(plot("<c:barChart><c:ser>" + second + values + "</c:ser></c:barChart>"));
  ASSERT_TRUE(chart);
  // Category texts keep their spaces, unlike format codes, and an index without a point becomes an
  // empty name.
  EXPECT_EQ(chart->categories, (std::vector<std::string>{"", " x ", ""}));
}

TEST(ChartSpace, SeriesDetails) {
  const std::string three = ser(pt(0, "1") + pt(1, "2") + pt(2, "3"));
  // Gathers the series details in one place, with traps among them: a point format at a huge
  // index, a marker size below the allowed range, and a label setting that belongs to a single
  // point only.
  const std::string five = ser(pt(0, "1") + pt(4, "5"),
                               "<c:tx><c:strRef><c:f>S!A1</c:f><c:strCache><c:pt idx=\"0\"><c:v> North"
                               "</c:v></c:pt></c:strCache></c:strRef></c:tx>"
                               "<c:spPr><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
                               "<a:ln w=\"12700\" cap=\"rnd\"><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill>"
                               "<a:miter/></a:ln></c:spPr>"
                               "<c:dPt><c:idx val=\"4\"/><c:spPr><a:solidFill><a:schemeClr val=\"accent1\"/>"
                               "</a:solidFill></c:spPr></c:dPt>"
                               "<c:dPt><c:idx val=\"4294967295\"/><c:spPr><a:noFill/></c:spPr></c:dPt>"
                               "<c:marker><c:symbol val=\"dash\"/><c:size val=\"1\"/></c:marker>"
                               "<c:dLbls><c:dLbl><c:idx val=\"0\"/><c:showPercent/></c:dLbl><c:separator>&#10;"
                               "</c:separator><c:showVal/><c:dLblPos val=\"inEnd\"/></c:dLbls>");
  // The empty separator is followed by a line break and spaces, which must not be mistaken for its
  // text.
  const std::string four = ser(pt(3, "4"), "<c:marker><c:symbol val=\"none\"/><c:size val=\"73\"/></c:marker>"
                                           "<c:dLbls><c:separator/>\n  <c:showVal val=\"0\"/></c:dLbls>");
  const auto chart = read(plot("<c:barChart>" + three + five + four + "</c:barChart>"));
  ASSERT_TRUE(chart);
  // No series names categories, so they are numbered from 1 up to the longest series, which
  // reaches index 4 and so has five points.
  EXPECT_EQ(chart->categories, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  const auto& s = chart->series[1];
  // The space in front of the cached name is trimmed.
  EXPECT_EQ(s.name, "North");
  EXPECT_EQ(s.fill_color, (model::Rgb{255, 0, 0}));
  EXPECT_EQ(s.fill_mode, model::ChartFillMode::Solid);
  EXPECT_EQ(s.line_width, 1.0);
  EXPECT_EQ(s.line_cap, 1);
  EXPECT_EQ(s.line_join, 2);
  // A miter join without a limit gets 8.
  EXPECT_EQ(s.miter_limit, 8.0);
  // The lists cover the five points of the series. The format for index 4294967295 is ignored and
  // does not stretch them.
  ASSERT_EQ(s.point_colors.size(), 5u);
  ASSERT_EQ(s.point_fill_modes.size(), 5u);
  EXPECT_EQ(s.point_colors[4], (model::Rgb{0x44, 0x72, 0xC4}));
  EXPECT_EQ(s.point_fill_modes[4], model::ChartFillMode::Solid);
  // A point without its own format stays unset, so it can follow the series.
  EXPECT_EQ(s.point_colors[0], std::nullopt);
  EXPECT_EQ(s.marker_symbol, std::nullopt);
  // Size 1 is refused and not raised to the nearest allowed size; the 73 of the last series is
  // refused in the same way.
  EXPECT_EQ(s.marker.size, std::nullopt);
  EXPECT_EQ(s.data_labels.separator, "\n");
  // A flag element without a value counts as true.
  EXPECT_TRUE(s.data_labels.show_value);
  // The percent flag stands inside the label of one point, so it must not switch on percentages
  // for the whole series.
  EXPECT_FALSE(s.data_labels.show_percent);
  EXPECT_EQ(s.data_labels.position, model::DataLabelPosition::InsideEnd);
  const auto& last = chart->series[2];
  EXPECT_EQ(last.marker_symbol, model::MarkerSymbol::NoMarker);
  EXPECT_EQ(last.marker.size, std::nullopt);
  EXPECT_FALSE(last.data_labels.show_value);
  // An empty separator gives the default one.
  EXPECT_EQ(last.data_labels.separator, "; ");
  // Standard grouping: labels without a position go outside the end.
  EXPECT_EQ(last.data_labels.position, model::DataLabelPosition::OutsideEnd);
  EXPECT_FALSE(last.data_labels.position_given);
}

TEST(ChartSpace, TitlesLegendAndChartArea) {
  // Gives the size in four places and boldness in two, so the checks below can tell which one
  // wins.
  const std::string rich_title =
      "<c:title><c:tx><c:rich><a:bodyPr/><a:p><a:pPr><a:defRPr sz=\"1200\" b=\"1\"/></a:pPr><a:r>"
      "<a:rPr sz=\"1800\"><a:solidFill><a:srgbClr val=\"112233\"/></a:solidFill></a:rPr><a:t>Sales</a:t></a:r>"
      "</a:p><a:p><a:r><a:rPr sz=\"2400\"/><a:t>2024</a:t></a:r></a:p></c:rich></c:tx>"
      "<c:txPr><a:p><a:pPr><a:defRPr sz=\"1000\" b=\"0\"/></a:pPr></a:p></c:txPr></c:title>";
  // The plot area has a green fill of its own, which must not be reported as the fill of the chart
  // area.
  const std::string groups = "<c:plotArea><c:barChart>" + ser(pt(0, "1")) +
                             "</c:barChart><c:spPr><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></c:spPr>"
                             "</c:plotArea>";
  const std::string legend =
      "<c:legend><c:legendPos val=\"tr\"/><c:legendEntry><c:idx val=\"0\"/><c:delete val=\"1\"/></c:legendEntry>"
      "</c:legend>";
  const std::string area =
      "<c:spPr><a:solidFill><a:srgbClr val=\"FFFFFF\"/></a:solidFill><a:ln w=\"12700\"><a:solidFill>"
      "<a:srgbClr val=\"0000FF\"/><a:srgbClr val=\"FF0000\"/></a:solidFill></a:ln></c:spPr>"
      "<c:txPr><a:bodyPr/><a:p><a:pPr><a:defRPr sz=\"1e999\"/></a:pPr></a:p></c:txPr>";
  auto chart = read(chart_space(rich_title + groups + legend, area));
  ASSERT_TRUE(chart);
  // The paragraphs are joined with nothing between them.
  EXPECT_EQ(chart->title, "Sales2024");
  EXPECT_FALSE(chart->auto_title);
  // The first run's 18 points win over the paragraph default of 12, the later run's 24 and the 10
  // of the title's text properties.
  EXPECT_EQ(chart->title_style.size, 18.0);
  // The first run does not mention bold, so it comes from its paragraph's default and not from the
  // title's text properties, which switch it off.
  EXPECT_EQ(chart->title_style.bold, true);
  EXPECT_EQ(chart->title_style.color, (model::Rgb{0x11, 0x22, 0x33}));
  EXPECT_TRUE(chart->legend_visible);
  EXPECT_EQ(chart->legend_position, model::LegendPosition::TopRight);
  EXPECT_EQ(chart->chart_area_fill, (model::ChartAreaFill{model::ChartFillMode::Solid, {255, 255, 255}}));
  // The first colour inside a fill counts, so the line is blue although a red follows.
  EXPECT_EQ(chart->chart_area_line,
            model::ChartAreaLine(model::chart_area_line::Line{1.0, model::Rgb{0, 0, 255}}));
  // The size overflows a double and is left unset.
  EXPECT_EQ(chart->text_style.size, std::nullopt);

  const std::string ref_title =
      "<c:title><c:tx><c:strRef><c:f>S!A1</c:f><c:strCache><c:pt idx=\"0\"><c:v>Cached</c:v></c:pt>"
      "</c:strCache></c:strRef></c:tx></c:title>";
  chart = read(chart_space(ref_title + groups + "<c:legend><c:delete val=\"1\"/></c:legend>"));
  ASSERT_TRUE(chart);
  // A title taken from a cell leaves the text unset, even though the XML has a cached copy of it.
  // It is still not an automatic title, since the title does have a source.
  EXPECT_EQ(chart->title, std::nullopt);
  EXPECT_FALSE(chart->auto_title);
  EXPECT_FALSE(chart->legend_visible);
  EXPECT_EQ(chart->chart_area_fill.mode, model::ChartFillMode::Unspecified);

  // A title element with formatting but no text asks for the automatic title.
  chart = read(chart_space("<c:title><c:txPr><a:p/></c:txPr></c:title>" + groups));
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->title, std::nullopt);
  EXPECT_TRUE(chart->auto_title);
}

// Series fills and outlines take every colour kind, not only sRGB and scheme colours.
TEST(ChartSpace, SeriesColoursOfEveryKind) {
  struct Case {
    const char* color;
    model::Rgb expected;
  };
  // A system colour uses its stored last value. The hue is in 60000ths of a degree, so 14400000 is
  // 240 degrees, pure blue; halving its lightness from 50 to 25 percent gives a blue of 128.
  const Case cases[] = {
      {"<a:prstClr val=\"red\"/>", {255, 0, 0}},
      {"<a:sysClr val=\"windowText\" lastClr=\"000000\"/>", {0, 0, 0}},
      {"<a:scrgbClr r=\"0\" g=\"100000\" b=\"0\"/>", {0, 255, 0}},
      {"<a:hslClr hue=\"14400000\" sat=\"100000\" lum=\"50000\"><a:lumMod val=\"50000\"/></a:hslClr>", {0, 0, 128}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.color);
    // The same fill goes into the series and its outline, so both paths are tested with each kind
    // of colour.
    const std::string fill = std::string("<a:solidFill>") + c.color + "</a:solidFill>";
    const auto chart = read(plot("<c:lineChart>" +
                                 ser(pt(0, "1"), "<c:spPr>" + fill + "<a:ln w=\"12700\">" + fill + "</a:ln></c:spPr>") +
                                 "</c:lineChart>"));
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->series.size(), 1u);
    EXPECT_EQ(chart->series[0].fill_color, c.expected);
    EXPECT_EQ(chart->series[0].outline_color, c.expected);
  }
}

// For black text the lightness becomes 0 times 0.65 plus 0.35, and 0.35 of 255 is 89, or 0x59.
// Shading red by half gives 0.5 in linear light, which is about 188 when turned back to sRGB;
// halving the byte directly would give 128.
TEST(ChartSpace, TitleColourModifiersApply) {
  struct Case {
    const char* color;
    model::Rgb expected;
  };
  // Expected bytes worked out by hand: HSL for lumMod/lumOff, linear light for shade.
  const Case cases[] = {
      {"<a:schemeClr val=\"tx1\"><a:lumMod val=\"65000\"/><a:lumOff val=\"35000\"/></a:schemeClr>",
       {0x59, 0x59, 0x59}},
      {"<a:schemeClr val=\"accent1\"><a:lumMod val=\"75000\"/></a:schemeClr>", {0x2F, 0x55, 0x97}},
      {"<a:srgbClr val=\"FF0000\"><a:shade val=\"50000\"/></a:srgbClr>", {188, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.color);
    const auto chart = read(chart_space(
        std::string("<c:title><c:tx><c:rich><a:p><a:r><a:rPr><a:solidFill>") + c.color +
        "</a:solidFill></a:rPr><a:t>T</a:t></a:r></a:p></c:rich></c:tx></c:title>"
        "<c:plotArea><c:barChart>" + ser(pt(0, "1")) + "</c:barChart></c:plotArea>"));
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->title, "T");
    EXPECT_EQ(chart->title_style.color, c.expected);
  }
}

// An unusable number is dropped on its own, and the line or style around it is kept, so one bad
// width does not remove an axis line that has a valid colour.
TEST(ChartSpace, NonFiniteNumbersAreNotKept) {
  const std::string axis =
      "<c:valAx><c:axId val=\"2\"/><c:spPr><a:ln w=\"inf\"><a:solidFill><a:srgbClr val=\"000000\"/>"
      "</a:solidFill></a:ln></c:spPr><c:txPr><a:p><a:pPr><a:defRPr sz=\"1e999\"/></a:pPr></a:p></c:txPr>"
      "<c:majorUnit val=\"INF\"/></c:valAx>";
  const std::string series = ser(pt(0, "1"), "<c:spPr><a:ln w=\"1e400\"/></c:spPr>"
                                             "<c:marker><c:spPr><a:ln w=\"nan\"/></c:spPr></c:marker>");
  const auto chart = read(plot("<c:lineChart>" + series + "<c:axId val=\"2\"/></c:lineChart>", axis));
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->value_axis_line,
            model::ChartLine(model::chart_line::Line{std::nullopt, std::nullopt, model::Rgb{0, 0, 0}}));
  EXPECT_EQ(chart->value_axis_style.size, std::nullopt);
  EXPECT_EQ(chart->value_axis_major_unit, std::nullopt);
  EXPECT_EQ(chart->series[0].line_width, std::nullopt);
  // The marker line exists but has neither width nor colour, which is not the same as having no
  // line.
  EXPECT_EQ(chart->series[0].marker.line, model::ChartLine(model::chart_line::Line{}));
}

TEST(ChartSpace, HostilePartsStayBounded) {
  // 10,000 series of one point at the last index: the part's budget stores four of them,
  // then one series is all a million categories leave room for.
  std::string groups = "<c:barChart>";
  // Each series is tiny as text but asks for a full list of 1048576 values, so the memory needed
  // bears no relation to the size of the input.
  for (int i = 0; i < 10'000; ++i) groups += "<c:ser>" + std::string("<c:val><c:numLit>") + pt(1048575, "1") +
                                             "</c:numLit></c:val></c:ser>";
  groups += "</c:barChart>";
  std::size_t dropped = 0;
  const auto chart = read_chart_space(plot(groups), kTheme, kColorMap, {}, &dropped);
  ASSERT_TRUE(chart);
  ASSERT_EQ(chart->series.size(), 1u);
  // The counter reports the series that were left out, so kept and dropped add up to the 10,000
  // that were read.
  EXPECT_EQ(dropped, 9'999u);
  EXPECT_EQ(chart->series[0].values.size(), 1048576u);
  EXPECT_EQ(chart->categories.size(), 1048576u);
}

// The bound on drawn marks counts the longest series, not only the categories: a scatter
// or pie series draws every value however few categories the chart names.
TEST(ChartSpace, SeriesLongerThanTheCategoriesCountAgainstTheMarkBound) {
  // Eleven series of 95,326 values make 1,048,586 marks, ten more than 1,048,576, so the last
  // series goes and the other ten stay with 953,260. Counting only the three categories would let
  // all eleven through. The third row shows that the number of series alone is no reason to drop:
  // 10,000 times 3 is just 30,000.
  struct Case {
    const char* name;
    const char* group;
    int categories;
    int series;
    int values;
    std::size_t kept;
  };
  // Eleven series of just over a tenth of the bound: the least input that crosses it, as
  // the sanitizer build reads every point slowly.
  const Case cases[] = {
      {"scatter over three categories", "scatterChart", 3, 11, 95'326, 10},
      {"bars over three categories", "barChart", 3, 11, 95'326, 10},
      {"many short series", "barChart", 3, 10'000, 3, 10'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string cats = "<c:cat><c:strLit><c:ptCount val=\"" + std::to_string(c.categories) + "\"/>";
    for (int i = 0; i < c.categories; ++i) cats += pt(i, "c" + std::to_string(i));
    cats += "</c:strLit></c:cat>";
    // The values are the same for each series, so they are built once and pasted in repeatedly.
    std::string values;
    for (int i = 0; i < c.values; ++i) values += pt(i, "1");
    std::string groups = std::string("<c:") + c.group + ">";
    for (int i = 0; i < c.series; ++i) groups += ser(values, cats);
    groups += std::string("</c:") + c.group + ">";
    std::size_t dropped = 0;
    const auto chart = read_chart_space(plot(groups), kTheme, kColorMap, {}, &dropped);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->series.size(), c.kept);
    EXPECT_EQ(dropped, static_cast<std::size_t>(c.series) - c.kept);
  }
}

// Reaches the limits of the 10,000-series test with just six, and without asking for the count of
// dropped series.
TEST(ChartSpace, TheStoredEntryBudgetCoversAllListsOfAPart) {
  std::string groups = "<c:barChart>";
  for (int i = 0; i < 6; ++i) groups += ser(pt(1048575, "1"));
  groups += "</c:barChart>";
  const auto chart = read(plot(groups));
  ASSERT_TRUE(chart);
  // Four full lists fit; the fifth and sixth store nothing. One series survives the cell bound.
  ASSERT_EQ(chart->series.size(), 1u);
}

// Spaces and repeated percent signs around the number are passed over, and a number outside the
// range moves to its nearest end. NaN has no nearest end, so it gives nothing, like a missing
// attribute.
TEST(ChartSpace, PercentHelper) {
  using parser::chart::parse_clamped_percent;
  EXPECT_EQ(parse_clamped_percent(" 150 %% ", 0, 500), 150.0);
  EXPECT_EQ(parse_clamped_percent("1e9", 0, 500), 500.0);
  EXPECT_EQ(parse_clamped_percent("nan", 0, 500), std::nullopt);
  EXPECT_EQ(parse_clamped_percent(std::nullopt, 0, 500), std::nullopt);
}

// The end tag does not match the open line group, so parsing stops there. The series was already
// complete and is kept, and its group still decides the kind.
TEST(ChartSpace, MalformedXmlKeepsWhatWasRead) {
  const auto chart = read("<c:chartSpace><c:chart><c:plotArea><c:lineChart><c:ser><c:tx><c:v>A</c:v></c:tx>"
                          "<c:val><c:numLit><c:pt idx=\"0\"><c:v>3</c:v></c:pt></c:numLit></c:val></c:ser>"
                          "</c:barChart>");
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->kind, model::ChartKind(model::KnownChartKind::Line));
  ASSERT_EQ(chart->series.size(), 1u);
  EXPECT_EQ(chart->series[0].name, "A");
  expect_values(chart->series[0].values, {3});
}

}  // namespace
}  // namespace chart_space_test

namespace chart_space_test {
namespace {

TEST(ChartSpace, AxisElementsReadIntoTheChosenAxes) {
  struct Case {
    std::string value_axis;
    bool deleted;
    model::TickMark tick;
    std::optional<double> unit;
    std::optional<std::string> format;
    model::ChartLine line;
  };
  const model::ChartLine unspecified = model::chart_line::Unspecified{};
  // A delete element without a value deletes the axis. A negative unit is refused, "general" reads
  // as no format, and other codes are trimmed. Only the outline of the axis shapes its line: a
  // noFill there removes it, while a plain fill beside it changes nothing.
  const std::vector<Case> cases = {
      {"", false, model::TickMark::Out, {}, {}, unspecified},
      {"<c:delete/><c:majorTickMark val=\"none\"/><c:majorUnit val=\"0.5\"/>", true, model::TickMark::None, 0.5, {},
       unspecified},
      {"<c:delete val=\"0\"/><c:majorTickMark val=\"OUT\"/><c:majorUnit val=\"-5\"/><c:numFmt formatCode=\"general\"/>",
       false, model::TickMark::Out, {}, {}, unspecified},
      {"<c:numFmt formatCode=\" 0.0% \"/><c:spPr><a:ln><a:noFill/></a:ln></c:spPr>", false, model::TickMark::Out, {},
       "0.0%", model::chart_line::NoLine{}},
      {"<c:spPr><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></c:spPr>", false, model::TickMark::Out, {}, {},
       unspecified},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value_axis);
    // Both axes have the same id, so the reader has to tell them apart by element. The category
    // axis is deleted in each case, which must not carry over to the value axis.
    const auto chart = read(plot("<c:barChart>" + ser(pt(0, "1")) + "<c:axId val=\"7\"/></c:barChart>",
                                 "<c:dateAx><c:axId val=\"7\"/><c:delete val=\"1\"/></c:dateAx>"
                                 "<c:valAx><c:axId val=\"7\"/>" + c.value_axis + "</c:valAx>"));
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->value_axis_deleted, c.deleted);
    EXPECT_EQ(chart->value_axis_tick_mark, c.tick);
    EXPECT_EQ(chart->value_axis_major_unit, c.unit);
    EXPECT_EQ(chart->value_axis_number_format, c.format);
    EXPECT_EQ(chart->value_axis_line, c.line);
    EXPECT_TRUE(chart->category_axis_deleted);  // a date axis is the category axis
    // No gridlines element means no lines at all, in contrast to an empty one.
    EXPECT_EQ(chart->gridlines, model::ChartLine(model::chart_line::NoLine{}));
  }
  // Neither the group nor the axis has an id here, and the axis is still used.
  const auto titled = read(plot("<c:barChart>" + ser(pt(0, "1")) + "</c:barChart>",
                                "<c:catAx><c:title><c:tx><c:rich><a:p><a:r><a:t> Month </a:t></a:r></a:p></c:rich>"
                                "</c:tx></c:title><c:txPr><a:bodyPr vertOverflow=\"ellipsis\"/><a:p><a:pPr>"
                                "<a:defRPr><a:latin typeface=\" \"/><a:latin typeface=\"Calibri\"/></a:defRPr>"
                                "</a:pPr></a:p></c:txPr></c:catAx>"));
  ASSERT_TRUE(titled);
  EXPECT_EQ(titled->category_axis_title, "Month");
  // The blank typeface is passed over and the next one is taken.
  EXPECT_EQ(titled->category_axis_typeface, "Calibri");
  EXPECT_TRUE(titled->category_axis_style.ellipsis);
}

}  // namespace
}  // namespace chart_space_test

namespace chart_space_test {
namespace {

TEST(ChartSpace, SeriesIndexOutlineAndExplosion) {
  // The series explodes by 25 and its second point asks for 999, which is above the limit.
  const std::string outlined = ser(pt(0, "1") + pt(1, "2"),
                                   "<c:spPr><a:noFill/><a:ln w=\"12700\"><a:solidFill><a:srgbClr val=\"000000\"/>"
                                   "</a:solidFill></a:ln></c:spPr><c:explosion val=\"25\"/>"
                                   "<c:dPt><c:idx val=\"1\"/><c:explosion val=\"999\"/></c:dPt>");
  // The outline is switched off while the series has a red fill, so the noFill must act on the
  // outline alone.
  const std::string hidden_line =
      "<c:ser><c:idx val=\"5\"/><c:spPr><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:ln><a:noFill/>"
      "</a:ln></c:spPr><c:val><c:numRef><c:numCache>" + pt(0, "1") + "</c:numCache></c:numRef></c:val></c:ser>";
  const auto chart = read(plot("<c:pieChart>" + outlined + hidden_line + "</c:pieChart>"));
  ASSERT_TRUE(chart);
  const auto& a = chart->series[0];
  // The palette index comes from the index element and not from the position, so the second series
  // below has 5 instead of 1.
  EXPECT_EQ(a.palette_index, 0u);
  EXPECT_EQ(a.fill_mode, model::ChartFillMode::NoFill);
  EXPECT_EQ(a.outline_color, (model::Rgb{0, 0, 0}));
  EXPECT_EQ(a.line_width, 1.0);
  EXPECT_EQ(a.explosion, 25.0);
  // The list starts from the series value, so the first point gets 25, and the second is cut from
  // 999 to 400.
  EXPECT_EQ(a.point_explosions, (std::vector<double>{25, 400}));
  const auto& b = chart->series[1];
  EXPECT_EQ(b.palette_index, 5u);
  EXPECT_EQ(b.outline_color, std::nullopt);
  EXPECT_EQ(b.fill_color, (model::Rgb{255, 0, 0}));
  // Without an explosion the list stays empty and is not filled with zeros.
  EXPECT_TRUE(b.point_explosions.empty());
}

TEST(ChartSpace, AxisLayoutOptions) {
  struct Case {
    std::string category_axis, value_axis;
    bool category_hidden, value_hidden, reversed, on_ticks, minor;
  };
  const std::string minor = "<c:minorGridlines/><c:minorUnit val=\"0.25\"/>";
  // Only the label position "none" hides the labels; "low" does not. Reversal is reported for the
  // value axis only, so the same orientation on the category axis leaves the flag off. The midCat
  // setting on the value axis puts the points on the ticks.
  const std::vector<Case> cases = {
      {"", "", false, false, false, false, false},
      {"<c:tickLblPos val=\"none\"/>", "<c:tickLblPos val=\"low\"/>", true, false, false, false, false},
      {"", "<c:scaling><c:orientation val=\"maxMin\"/></c:scaling><c:tickLblPos val=\"none\"/>", false, true, true,
       false, false},
      {"<c:scaling><c:orientation val=\"maxMin\"/></c:scaling>", "<c:crossBetween val=\"midCat\"/>" + minor, false,
       false, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.category_axis + c.value_axis);
    const auto chart = read(plot("<c:lineChart>" + ser(pt(0, "1")) + "<c:axId val=\"1\"/><c:axId val=\"2\"/></c:lineChart>",
                                 "<c:catAx><c:axId val=\"1\"/>" + c.category_axis + "</c:catAx><c:valAx><c:axId "
                                 "val=\"2\"/>" + c.value_axis + "</c:valAx>"));
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->category_axis_labels_hidden, c.category_hidden);
    EXPECT_EQ(chart->value_axis_labels_hidden, c.value_hidden);
    EXPECT_EQ(chart->value_axis_reversed, c.reversed);
    EXPECT_EQ(chart->points_on_ticks, c.on_ticks);
    // An empty element gives lines without a set format, so the test asks only whether there are
    // lines.
    EXPECT_EQ(!std::holds_alternative<model::chart_line::NoLine>(chart->minor_gridlines), c.minor);
    EXPECT_EQ(chart->value_axis_minor_unit, c.minor ? std::optional<double>(0.25) : std::nullopt);
  }
}

TEST(ChartSpace, GroupLabelsDateCodesAndFilledRadars) {
  // The cached format code here is the one that an axis linked to its source must show.
  const std::string dates = "<c:cat><c:numRef><c:numCache><c:formatCode>m/d/yy</c:formatCode>" + pt(0, "37257") +
                            "</c:numCache></c:numRef></c:cat>";
  const std::string own_labels = "<c:dLbls><c:showVal val=\"1\"/><c:dLblPos val=\"inEnd\"/></c:dLbls>";
  const std::string series = "<c:ser><c:idx val=\"0\"/>" + dates + "<c:val><c:numRef><c:numCache>" + pt(0, "1") +
                             "</c:numCache></c:numRef></c:val></c:ser>";
  const std::string labelled = "<c:ser><c:idx val=\"1\"/>" + own_labels + "<c:val><c:numRef><c:numCache>" +
                               pt(0, "2") + "</c:numCache></c:numRef></c:val></c:ser>";
  // The group has its own label settings after its series, and one of the two series brings its
  // own, so the checks can tell which applies. The axis is linked to its source and yet names
  // another code.
  const auto chart = read(plot("<c:radarChart><c:radarStyle val=\"filled\"/>" + series + labelled +
                               "<c:dLbls><c:showCatName val=\"1\"/></c:dLbls></c:radarChart>",
                               "<c:dateAx><c:numFmt formatCode=\"yyyy\" sourceLinked=\"1\"/></c:dateAx>"));
  ASSERT_TRUE(chart);
  EXPECT_TRUE(chart->radar_filled);
  EXPECT_EQ(chart->category_axis_number_format, "m/d/yy");  // linked to the cache's code
  EXPECT_TRUE(chart->series[0].data_labels.show_category_name);
  // A series with its own labels takes nothing from the group, so the two sets are not mixed.
  EXPECT_FALSE(chart->series[1].data_labels.show_category_name);
  EXPECT_TRUE(chart->series[1].data_labels.show_value);

  // With the link switched off, the axis uses its own code although the same dated cache is
  // present.
  const auto own = read(plot("<c:lineChart>" + series + "</c:lineChart>",
                             "<c:catAx><c:numFmt formatCode=\"yyyy\" sourceLinked=\"0\"/></c:catAx>"));
  ASSERT_TRUE(own);
  EXPECT_EQ(own->category_axis_number_format, "yyyy");
  EXPECT_FALSE(own->radar_filled);
}

// Office writes its chart style twice, c14:style (the style plus 100) before c:style; what
// is not a style of 1 to 48 is none.
TEST(ChartSpace, BuiltInStyle) {
  const std::string c14 = "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
                          "<mc:Choice Requires=\"c14\" xmlns:c14=\"http://schemas.microsoft.com/office/drawing/2007/8/2/"
                          "chart\"><c14:style val=\"{}\"/></mc:Choice><mc:Fallback><c:style val=\"{}\"/></mc:Fallback>"
                          "</mc:AlternateContent>";
  struct Case {
    std::string before_chart;
    int style;
  };
  // Each replace finds the first placeholder still left, so the first argument fills the c14
  // element and the second the fallback. The order of the two lines matters for that reason.
  const auto both = [&](const std::string& first, const std::string& second) {
    std::string out = c14;
    out.replace(out.find("{}"), 2, first);
    out.replace(out.find("{}"), 2, second);
    return out;
  };
  // In the paired rows both elements stand for the same style once 100 is taken off the first. A
  // value above 48, a fraction or plain text gives 0, which is also the result when no style is
  // written.
  const Case cases[] = {
      {"", 0},
      {both("102", "2"), 2},
      {both("142", "42"), 42},
      {"<c:style val=\"26\"/>", 26},
      {"<c:style val=\"49\"/>", 0},
      {"<c:style val=\"2.5\"/>", 0},
      {"<c:style val=\"x\"/>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before_chart);
    std::string text = plot("<c:barChart><c:barDir val=\"col\"/>" + ser(pt(0, "1")) + "</c:barChart>");
    // The closing bracket in the search text keeps it from matching the root element, whose name
    // begins the same way. The style must stand before the chart but inside the root.
    text.insert(text.find("<c:chart>"), c.before_chart);
    const auto chart = read(text);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->built_in_style, c.style);
  }
}

}  // namespace
}  // namespace chart_space_test
