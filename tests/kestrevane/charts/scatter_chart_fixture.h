// A scatter chart part as PowerPoint and Excel write one: points alone with a linear
// trendline (blue points, a green fit), and a red series joined by straight lines without
// markers; x from 1 to 5, y up to 11.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace kestrevane::charts::testing {

// Builds one c:numRef: the cell range as given, then the cached values, with idx counting from 0
// and ptCount taken from the vector's size. An empty vector gives a count of 0 and no points. ref
// is inserted as it stands, neither escaped nor compared with the values, so the caller keeps the
// two in step: A2 to A6 is five cells for five values.
inline std::string number_cache(const std::string& ref, const std::vector<double>& values) {
  std::string points;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // A stream made anew for each value starts out empty, and its default format writes 2 as "2",
    // where std::to_string would write "2.000000". It keeps six significant digits.
    std::ostringstream v;
    v << values[i];
    points += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + v.str() + "</c:v></c:pt>";
  }
  return "<c:numRef><c:f>" + ref + "</c:f><c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"" +
         std::to_string(values.size()) + "\"/>" + points + "</c:numCache></c:numRef>";
}

// Joins the pieces in the order in which the chart schema lists its elements: both series, the
// label flags and the axis ids inside c:scatterChart, then the two axes after it. A new element
// has to go in at its schema place, not at the end of a string.
inline std::string scatter_chart_part() {
  const std::string axis_text =
      "<c:txPr><a:bodyPr/><a:lstStyle/><a:p><a:pPr><a:defRPr sz=\"1197\"><a:solidFill><a:srgbClr val=\"595959\"/>"
      "</a:solidFill><a:latin typeface=\"+mn-lt\"/></a:defRPr></a:pPr><a:endParaRPr lang=\"en-US\"/></a:p></c:txPr>";
  const std::string axis_line =
      "<c:spPr><a:noFill/><a:ln w=\"9525\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill><a:srgbClr "
      "val=\"D9D9D9\"/></a:solidFill><a:round/></a:ln></c:spPr>";
  // grid falls between the axis position and the number format; an empty string leaves the
  // gridlines out. The lambda holds axis_line and axis_text by reference, so it must not outlive
  // this function.
  const auto axis = [&](const char* id, const char* position, const char* cross, const std::string& grid) {
    return std::string("<c:valAx><c:axId val=\"") + id + "\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling>"
           "<c:delete val=\"0\"/><c:axPos val=\"" + position + "\"/>" + grid +
           "<c:numFmt formatCode=\"General\" sourceLinked=\"1\"/><c:majorTickMark val=\"none\"/><c:minorTickMark "
           "val=\"none\"/><c:tickLblPos val=\"nextTo\"/>" + axis_line + axis_text + "<c:crossAx val=\"" + cross +
           "\"/><c:crosses val=\"autoZero\"/><c:crossBetween val=\"midCat\"/></c:valAx>";
  };
  // cell is the column letter alone: "B" gives the reference Sheet1!$B$1, with text as its single
  // cached value.
  const auto series_name = [](const char* cell, const char* text) {
    return std::string("<c:tx><c:strRef><c:f>Sheet1!$") + cell + "$1</c:f><c:strCache><c:ptCount val=\"1\"/><c:pt "
           "idx=\"0\"><c:v>" + text + "</c:v></c:pt></c:strCache></c:strRef></c:tx>";
  };
  // The a:noFill in the series' own line keeps the points unjoined; the trendline carries a
  // separate line of 28575 EMU, which is 2.25pt at 12700 EMU to the point. A least squares line
  // through these values is y = 2.2 + 0.6x, running from 2.8 at x = 1 to 5.2 at x = 5.
  const std::string measured =
      "<c:ser><c:idx val=\"0\"/><c:order val=\"0\"/>" + series_name("B", "Measured") +
      "<c:spPr><a:ln w=\"25400\" cap=\"rnd\"><a:noFill/><a:round/></a:ln><a:effectLst/></c:spPr><c:marker><c:symbol "
      "val=\"circle\"/><c:size val=\"7\"/><c:spPr><a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill><a:ln "
      "w=\"9525\"><a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill></a:ln></c:spPr></c:marker><c:trendline>"
      "<c:spPr><a:ln w=\"28575\" cap=\"rnd\"><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill><a:prstDash "
      "val=\"solid\"/></a:ln><a:effectLst/></c:spPr><c:trendlineType val=\"linear\"/><c:dispRSqr val=\"0\"/>"
      "<c:dispEq val=\"0\"/></c:trendline><c:xVal>" + number_cache("Sheet1!$A$2:$A$6", {1, 2, 3, 4, 5}) +
      "</c:xVal><c:yVal>" + number_cache("Sheet1!$B$2:$B$6", {2, 4, 5, 4, 5}) + "</c:yVal><c:smooth val=\"0\"/></c:ser>";
  // The values lie on y = 13 - 2x, falling from 11 to 3, so the joined line is straight
  // throughout. Its width of 38100 EMU is 3pt.
  const std::string model =
      "<c:ser><c:idx val=\"1\"/><c:order val=\"1\"/>" + series_name("C", "Model") +
      "<c:spPr><a:ln w=\"38100\" cap=\"rnd\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:round/></a:ln>"
      "</c:spPr><c:marker><c:symbol val=\"none\"/></c:marker><c:xVal>" +
      number_cache("Sheet1!$A$2:$A$6", {1, 2, 3, 4, 5}) + "</c:xVal><c:yVal>" +
      number_cache("Sheet1!$C$2:$C$6", {11, 9, 7, 5, 3}) + "</c:yVal><c:smooth val=\"0\"/></c:ser>";
  // The ids 101 and 102 inside c:scatterChart must match those of the two axes below, and each
  // axis names the other as the one it crosses. The left axis alone gets gridlines.
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><c:chartSpace "
         "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><c:date1904 val=\"0\"/>"
         "<c:lang val=\"en-US\"/><c:roundedCorners val=\"0\"/><c:chart><c:autoTitleDeleted val=\"1\"/><c:plotArea>"
         "<c:layout/><c:scatterChart><c:scatterStyle val=\"lineMarker\"/><c:varyColors val=\"0\"/>") +
         measured + model +
         "<c:dLbls><c:showLegendKey val=\"0\"/><c:showVal val=\"0\"/><c:showCatName val=\"0\"/><c:showSerName "
         "val=\"0\"/><c:showPercent val=\"0\"/><c:showBubbleSize val=\"0\"/></c:dLbls><c:axId val=\"101\"/><c:axId "
         "val=\"102\"/></c:scatterChart>" +
         axis("101", "b", "102", "") +
         axis("102", "l", "101",
              "<c:majorGridlines><c:spPr><a:ln w=\"9525\"><a:solidFill><a:srgbClr val=\"D9D9D9\"/></a:solidFill>"
              "</a:ln></c:spPr></c:majorGridlines>") +
         "<c:spPr><a:noFill/><a:ln><a:noFill/></a:ln></c:spPr></c:plotArea><c:legend><c:legendPos val=\"b\"/>"
         "<c:overlay val=\"0\"/></c:legend><c:plotVisOnly val=\"1\"/><c:dispBlanksAs val=\"gap\"/></c:chart>"
         "<c:spPr><a:solidFill><a:schemeClr val=\"bg1\"/></a:solidFill><a:ln><a:noFill/></a:ln></c:spPr>"
         "</c:chartSpace>";
}

}  // namespace kestrevane::charts::testing
