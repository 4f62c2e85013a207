/*
 * Builds small XLSX packages in memory and checks what becomes of their drawings: first in the
 * collectors that read pictures, charts, shapes and text boxes from the package bytes, then in the
 * sheet pages the parser makes, and last in the words and pixels of a converted PDF. A typical
 * test fills a DecoWorkbook, adds the parts its relationships name, and only then takes its bytes.
 * The collectors answer with maps keyed by sheet name, so absence is tested with contains, because
 * indexing would add the entry. Tests that convert a whole workbook register the office components
 * first, and those that count pixels skip when pdftoppm is missing.
 */
#include "kestrevane/parser/xlsx/xlsx_sheet_drawings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "image/decode.h"
#include "image/encode.h"
#include "deco_workbook.h"
#include "kestrevane/convert.h"
#include "kestrevane/parser/xlsx/xlsx_parser.h"
#include "kestrevane/parser/xlsx/xlsx_sheet_overlays.h"
#include "kestrevane/setup/office_components.h"
#include "kestrevane/xml/reader.h"
#include "tests/kestrevane/render/test_support.h"

namespace kestrevane::parser::xlsx {
namespace {

using testing::DecoSheet;
using testing::DecoWorkbook;

// A column chart with the title "Quarter" and one series whose values 1 and 2 stand in the part's
// own cache. The tests look for both: the values in the collected record and the title among the
// words of the PDF.
constexpr const char* kChartPart =
    R"(<?xml version="1.0" encoding="UTF-8"?><c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">)"
    R"(<c:chart><c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>Quarter</a:t></a:r></a:p></c:rich></c:tx></c:title><c:plotArea><c:barChart><c:barDir val="col"/><c:grouping val="clustered"/><c:ser><c:idx val="0"/><c:order val="0"/>)"
    R"(<c:val><c:numRef><c:f>Sheet1!$A$1:$A$2</c:f><c:numCache><c:ptCount val="2"/><c:pt idx="0"><c:v>1</c:v></c:pt><c:pt idx="1"><c:v>2</c:v></c:pt></c:numCache></c:numRef></c:val>)"
    R"(</c:ser><c:axId val="1"/><c:axId val="2"/></c:barChart><c:catAx><c:axId val="1"/><c:crossAx val="2"/></c:catAx><c:valAx><c:axId val="2"/><c:crossAx val="1"/></c:valAx></c:plotArea></c:chart></c:chartSpace>)";

// Gives a complete sheetData element, so callers can append whatever follows it in the worksheet.
// Row r holds the number r in column A: cells(3) puts 1, 2 and 3 in A1 to A3, and zero rows give
// an empty element.
std::string cells(int rows) {
  std::string data = "<sheetData>";
  for (int r = 1; r <= rows; ++r) {
    data += "<row r=\"" + std::to_string(r) + "\">" + testing::number_cell("A" + std::to_string(r), r) + "</row>";
  }
  return data + "</sheetData>";
}

// The rId1 written here belongs to the sheet and leads to its drawing. The ids in targets belong
// to the drawing, so an rId1 there is a different relationship. The caller still has to add the
// target parts to book.parts.
DecoWorkbook with_drawing(std::string drawing, std::map<std::string, std::string> targets = {}) {
  DecoWorkbook book;
  book.sheets.push_back({"Sheet1", cells(3) + R"(<drawing r:id="rId1"/>)", std::move(drawing), std::move(targets)});
  return book;
}

// Byte 3 of the RGBA pixels is the alpha of the top left pixel. A picture that does not decode
// records a failure and gives 0, so the test goes on to its next case; the failure still shows
// where 0 is the expected alpha.
std::uint8_t first_alpha(const std::vector<std::uint8_t>& png) {
  auto picture = qv::image::decode_image(png, qv::image::ImageFormat::Png);
  EXPECT_TRUE(picture);
  return picture ? qv::image::to_rgba(picture.value()).pixels[3] : 0;
}

// Sizes go from EMU to points at 12,700 to the point: 1,270,000 becomes 100 and 635,000 becomes
// 50. The anchor's row counts from 0 and the placed picture's anchor_row from 1, so row 2 turns
// into 3.
TEST(SheetPictures, PlacedFromTheAnchorsExtent) {
  DecoWorkbook book = with_drawing(testing::picture_anchor(1, 2, 1'270'000, 635'000, "rId1"), {{"rId1", "../media/image1.png"}});
  book.parts["xl/media/image1.png"] = testing::solid_png(4, 2, 0, 0, 255);
  std::vector<ConversionWarning> warnings;
  auto pictures = collect_sheet_pictures(book.bytes(), warnings);
  ASSERT_EQ(pictures["Sheet1"].size(), 1u);
  // A copy, because xlsx_anchor_placement is handed the anchor as an rvalue further down; the
  // anchor's own fields are checked before that.
  DrawingAnchor anchor = pictures["Sheet1"][0];
  EXPECT_EQ(anchor.from.column, 1u);
  EXPECT_EQ(anchor.from.row, 2u);
  EXPECT_EQ(anchor.format, model::ImageFormat::Png);
  const model::SheetPicture placed = xlsx_anchor_placement(std::move(anchor), workbook::Worksheet{}, SheetLayout{});
  EXPECT_DOUBLE_EQ(*placed.image.width, 100.0);
  EXPECT_DOUBLE_EQ(*placed.image.height, 50.0);
  EXPECT_EQ(placed.anchor_row, 3u);
  EXPECT_TRUE(warnings.empty());
}

// Three ways for a picture to be unusable: a PNG whose header claims 60,000 by 60,000 pixels, a
// JPEG signature with nothing valid behind it, and plain text in a part without an extension. In
// each case the picture is left out and one warning names the part.
TEST(SheetPictures, UnusablePicturesAreOmittedWithAWarning) {
  const struct {
    const char* target;
    std::vector<std::uint8_t> data;
  } cases[] = {
      {"../media/image1.png", testing::png_claiming(60'000, 60'000)},
      {"../media/image1.jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3}},
      {"../media/image1", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}},
  };
  for (const auto& c : cases) {
    DecoWorkbook book = with_drawing(testing::picture_anchor(0, 0, 12'700, 12'700, "rId1"), {{"rId1", c.target}});
    // The prefix "../media/" is nine characters long, so "../media/image1.png" leaves
    // "image1.png". The warning is expected to give this full package path and not the relative
    // target.
    const std::string path = "xl/media/" + std::string(c.target).substr(9);
    book.parts[path] = c.data;
    std::vector<ConversionWarning> warnings;
    // The sheet must have no entry at all, not an empty list.
    EXPECT_FALSE(collect_sheet_pictures(book.bytes(), warnings).contains("Sheet1")) << c.target;
    ASSERT_EQ(warnings.size(), 1u) << c.target;
    EXPECT_EQ(warnings[0].format, "XLSX");
    EXPECT_EQ(warnings[0].first, "image omitted: " + path);
  }
}

// The extension in the target must not decide the format. PNG bytes named .webp stay PNG and JPEG
// bytes named .png are reported as JPEG, while TIFF and BMP data come out as PNG, since the model
// is given a converted picture for them.
TEST(SheetPictures, PicturesAreRecognisedByTheirContent) {
  namespace img = qv::image;
  // Two by two pixels of three bytes each, hence twelve bytes, all of them blue.
  const img::Picture blue{2, 2, img::Layout::Rgb, {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255}};
  const struct {
    const char* target;
    std::vector<std::uint8_t> data;
    model::ImageFormat format;
  } cases[] = {
      {"../media/image1.tiff", img::encode_other_image(blue, "tiff").value(), model::ImageFormat::Png},
      {"../media/image1.bmp", img::encode_other_image(blue, "bmp").value(), model::ImageFormat::Png},
      {"../media/image1.webp", testing::solid_png(2, 2, 0, 0, 255), model::ImageFormat::Png},
      {"../media/image1.png", img::encode_jpeg(blue, 90).value(), model::ImageFormat::Jpeg},
  };
  for (const auto& c : cases) {
    DecoWorkbook book = with_drawing(testing::picture_anchor(0, 0, 12'700, 12'700, "rId1"), {{"rId1", c.target}});
    book.parts["xl/media/" + std::string(c.target).substr(9)] = c.data;
    std::vector<ConversionWarning> warnings;
    auto pictures = collect_sheet_pictures(book.bytes(), warnings);
    ASSERT_EQ(pictures["Sheet1"].size(), 1u) << c.target;
    // Checked on the collected anchor, so the format here is that of the bytes it carries and not
    // that of the part in the package.
    EXPECT_EQ(pictures["Sheet1"][0].format, c.format) << c.target;
    EXPECT_TRUE(warnings.empty()) << c.target;
  }
}

// The amount is in thousandths of a percent and multiplies the alpha the picture already has,
// which is 200 here: 50000 is one half and gives 100. An element inside the extension list does
// not count, a negative amount is held at 0, and a missing amount means fully opaque, so the 200
// stays.
TEST(SheetPictures, OpacityComesFromTheBlipOnly) {
  const struct {
    const char* blip;
    std::uint8_t alpha;
  } cases[] = {
      {R"(<a:alphaModFix amt="50000"/>)", 100},
      {R"(<a:extLst><a:ext uri="x"><a:alphaModFix amt="50000"/></a:ext></a:extLst>)", 200},
      {R"(<a:alphaModFix amt="-1"/>)", 0},
      {R"(<a:alphaModFix/>)", 200},
  };
  for (const auto& c : cases) {
    DecoWorkbook book = with_drawing(testing::picture_anchor(0, 0, 12'700, 12'700, "rId1", c.blip), {{"rId1", "../media/a.png"}});
    // The last argument is the alpha of the whole picture. A value below 255 lets the test tell an
    // opacity that was multiplied in from one that replaced the picture's own.
    book.parts["xl/media/a.png"] = testing::solid_png(2, 2, 10, 20, 30, 200);
    std::vector<ConversionWarning> warnings;
    auto pictures = collect_sheet_pictures(book.bytes(), warnings);
    ASSERT_EQ(pictures["Sheet1"].size(), 1u) << c.blip;
    EXPECT_EQ(first_alpha(pictures["Sheet1"][0].picture), c.alpha) << c.blip;
  }
}

// Both anchors name the same part, but only the first one fades it. A result remembered by part
// name alone would give the second anchor the faded picture, or the first one the plain picture.
TEST(SheetPictures, AnchorsSharingAMediaPartEachKeepTheirOwnOpacity) {
  DecoWorkbook book = with_drawing(testing::picture_anchor(0, 0, 12'700, 12'700, "rId1", R"(<a:alphaModFix amt="50000"/>)") +
                                       testing::picture_anchor(0, 4, 12'700, 12'700, "rId1"),
                                   {{"rId1", "../media/a.png"}});
  book.parts["xl/media/a.png"] = testing::solid_png(2, 2, 10, 20, 30, 200);
  std::vector<ConversionWarning> warnings;
  auto pictures = collect_sheet_pictures(book.bytes(), warnings);
  ASSERT_EQ(pictures["Sheet1"].size(), 2u);
  EXPECT_EQ(first_alpha(pictures["Sheet1"][0].picture), 100);
  // Compared byte for byte with the part: a picture without an opacity change is passed on as
  // stored, with no decoding and encoding on the way.
  EXPECT_EQ(pictures["Sheet1"][1].picture, book.parts["xl/media/a.png"]);
}

// Two chart parts, but the drawing refers to chart1 only. The chart that no drawing reaches is
// still reported: it goes to the first sheet, after the framed one, with an anchor of kind None.
TEST(SheetCharts, FramesAndChartsNoDrawingReaches) {
  // The frame spans columns 1 to 6 and rows 1 to 12. Its own transform is zero in size, so the
  // position has to come from the from and to markers.
  const std::string frame =
      R"(<xdr:twoCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>)"
      R"(<xdr:to><xdr:col>6</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>12</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>)"
      R"(<xdr:graphicFrame macro=""><xdr:nvGraphicFramePr><xdr:cNvPr id="2" name="Chart 1"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr>)"
      R"(<xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/></xdr:xfrm><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">)"
      R"(<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" r:id="rId1"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor>)";
  DecoWorkbook book = with_drawing(frame, {{"rId1", "../charts/chart1.xml"}});
  book.sheets.push_back({"Second", cells(1), "", {}});
  // The string_view supplies the length, so the terminating null of the literal does not get into
  // the part.
  book.parts["xl/charts/chart1.xml"] = std::vector<std::uint8_t>(kChartPart, kChartPart + std::string_view(kChartPart).size());
  book.parts["xl/charts/chart2.xml"] = book.parts["xl/charts/chart1.xml"];
  auto charts = collect_sheet_charts(book.bytes());
  ASSERT_EQ(charts["Sheet1"].size(), 2u);
  const SheetChartRecord& framed = charts["Sheet1"][0];
  EXPECT_EQ(framed.anchor.kind, AnchorKind::TwoCell);
  EXPECT_EQ(framed.anchor.to.column, 6u);
  // A chart on a worksheet carries profile 0; the chartsheet test further down expects 1 for the
  // same chart part.
  EXPECT_EQ(framed.chart.source_profile, 0);
  EXPECT_EQ(framed.chart.palette.size(), 6u);
  ASSERT_EQ(framed.chart.series.size(), 1u);
  EXPECT_EQ(framed.chart.series[0].values, (std::vector<double>{1, 2}));
  EXPECT_EQ(charts["Sheet1"][1].anchor.kind, AnchorKind::None);
  // The second sheet has no drawing and must not be given the unreached chart either.
  EXPECT_FALSE(charts.contains("Second"));
}

// Four connectors go in and three lines come out. A line's own properties win over the style's
// reference to the theme: the one with noFill disappears although its style names a line, and the
// one without any line properties takes colour, width, join and cap through the style.
TEST(SheetShapes, StraightLinesTakeTheirStrokeAndTheThemesLineStyle) {
  // The line properties go inside spPr, after the geometry, and the style follows spPr. Either may
  // be empty, which is how the cases differ; anchor and horizontal flip are the same in each.
  auto connector = [](const std::string& line, const std::string& style) {
    return R"(<xdr:twoCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>0</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>)"
           R"(<xdr:to><xdr:col>2</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>3</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>)"
           R"(<xdr:cxnSp macro=""><xdr:nvCxnSpPr><xdr:cNvPr id="4" name="Straight Connector 3"/><xdr:cNvCxnSpPr/></xdr:nvCxnSpPr>)"
           R"(<xdr:spPr><a:xfrm flipH="1"><a:off x="0" y="0"/><a:ext cx="1" cy="1"/></a:xfrm><a:prstGeom prst="straightConnector1"><a:avLst/></a:prstGeom>)" +
           line + "</xdr:spPr>" + style + "</xdr:cxnSp><xdr:clientData/></xdr:twoCellAnchor>";
  };
  const std::string lnref = R"(<xdr:style><a:lnRef idx="1"><a:schemeClr val="accent1"/></a:lnRef><a:fillRef idx="0"><a:schemeClr val="accent1"/></a:fillRef></xdr:style>)";
  DecoWorkbook book = with_drawing(
      connector(R"(<a:ln w="25400"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></a:ln>)", "") +
      connector("", lnref) +
      connector(R"(<a:ln><a:noFill/></a:ln>)", lnref) +
      connector(R"(<a:ln w="-25400"><a:solidFill><a:srgbClr val="0000FF"/></a:solidFill></a:ln>)", ""));
  auto shapes = collect_sheet_shapes(book.bytes());
  ASSERT_EQ(shapes["Sheet1"].size(), 3u);
  // With the noFill connector gone, index 2 is the fourth connector. Its negative width is not
  // used, and the line gets 0.75 pt, which is 9,525 EMU.
  EXPECT_DOUBLE_EQ(shapes["Sheet1"][2].stroke->width, 0.75);
  const DrawingAnchor& red = shapes["Sheet1"][0];
  ASSERT_TRUE(red.stroke);
  // 25,400 EMU divided by 12,700 is 2 pt.
  EXPECT_DOUBLE_EQ(red.stroke->width, 2.0);
  EXPECT_EQ(red.stroke->color, (model::Rgb{255, 0, 0}));
  EXPECT_TRUE(red.flip_horizontal);
  const DrawingAnchor& themed = shapes["Sheet1"][1];
  ASSERT_TRUE(themed.stroke);
  // No colour is written in this connector: accent1 is looked up in the workbook's theme and gives
  // 4472C4.
  EXPECT_EQ(themed.stroke->color, (model::Rgb{0x44, 0x72, 0xC4}));
  EXPECT_EQ(themed.stroke->join, 1);  // bevel
  EXPECT_EQ(themed.stroke->cap, 1);   // round
  EXPECT_DOUBLE_EQ(themed.stroke->width, 0.75);
}

// Follows one box from its XML to the model: run text with its entity decoded and its trailing
// space kept, run style, fill and outline. The second paragraph has only end properties and must
// survive as an empty paragraph, as dropping it would lose a blank line.
TEST(SheetTextBoxes, ParagraphsRunsAndOutline) {
  const std::string paragraphs =
      R"(<a:p><a:pPr algn="ctr"/><a:r><a:rPr lang="en-US" sz="1400" b="1"><a:solidFill><a:srgbClr val="0000FF"/></a:solidFill></a:rPr><a:t>Tom &amp; Jerry </a:t></a:r></a:p><a:p><a:endParaRPr/></a:p>)";
  // bg1 is a theme colour that must resolve to white. The outline's 9,525 EMU make 0.75 pt.
  const std::string props = R"(<a:solidFill><a:schemeClr val="bg1"/></a:solidFill><a:ln w="9525"><a:solidFill><a:srgbClr val="00FF00"/></a:solidFill></a:ln>)";
  DecoWorkbook book = with_drawing(testing::text_box_anchor(3, 6, 7, 11, paragraphs, props));
  auto boxes = collect_sheet_text_boxes(book.bytes());
  ASSERT_EQ(boxes["Sheet1"].size(), 1u);
  const model::SheetTextBox& box = boxes["Sheet1"][0].box;
  ASSERT_EQ(box.paragraphs.size(), 2u);
  EXPECT_EQ(box.paragraphs[0].style.alignment, 1);
  ASSERT_EQ(box.paragraphs[0].runs.size(), 1u);
  const model::Run& run = box.paragraphs[0].runs[0];
  EXPECT_EQ(run.text, "Tom & Jerry ");
  EXPECT_EQ(run.style.bold, model::TriState::On);
  // Font sizes are written in hundredths of a point, so 1400 is 14 pt.
  EXPECT_EQ(run.style.size, 14.0);
  // The run names no typeface, so the family is the one the reader falls back to.
  EXPECT_EQ(run.style.font_family, "Calibri");
  EXPECT_EQ(run.style.color, (model::Rgb{0, 0, 255}));
  EXPECT_TRUE(box.paragraphs[1].runs.empty());
  EXPECT_EQ(box.fill, (model::Rgb{255, 255, 255}));
  ASSERT_TRUE(box.outline);
  EXPECT_EQ(box.outline->color, (model::Rgb{0, 255, 0}));
  EXPECT_DOUBLE_EQ(box.outline->width, 0.75);
  // The helper's four numbers are first column, first row, last column and last row, so 3, 6, 7,
  // 11 ends in row 11.
  EXPECT_EQ(boxes["Sheet1"][0].anchor.to.row, 11u);
}

// A text box's run, fill and outline colours given by name, in linear light or by hue.
TEST(SheetTextBoxes, ColoursOfEveryKind) {
  const std::string paragraphs =
      R"(<a:p><a:r><a:rPr lang="en-US" sz="1100"><a:solidFill><a:prstClr val="white"/></a:solidFill></a:rPr><a:t>Label</a:t></a:r></a:p>)";
  // Hue is in 60,000ths of a degree: 14,400,000 is 240 degrees, which at full saturation and half
  // luminance is pure blue. The outline's channels are percentages of linear light, where 100000
  // is 100 percent and becomes 255.
  const std::string props =
      R"(<a:solidFill><a:hslClr hue="14400000" sat="100000" lum="50000"/></a:solidFill><a:ln w="9525"><a:solidFill><a:scrgbClr r="100000" g="0" b="0"/></a:solidFill></a:ln>)";
  DecoWorkbook book = with_drawing(testing::text_box_anchor(3, 6, 7, 11, paragraphs, props));
  auto boxes = collect_sheet_text_boxes(book.bytes());
  ASSERT_EQ(boxes["Sheet1"].size(), 1u);
  const model::SheetTextBox& box = boxes["Sheet1"][0].box;
  ASSERT_FALSE(box.paragraphs.empty());
  ASSERT_FALSE(box.paragraphs[0].runs.empty());
  EXPECT_EQ(box.paragraphs[0].runs[0].style.color, (model::Rgb{255, 255, 255}));
  EXPECT_EQ(box.fill, (model::Rgb{0, 0, 255}));
  ASSERT_TRUE(box.outline);
  EXPECT_EQ(box.outline->color, (model::Rgb{255, 0, 0}));
}

// Tells which marker texts count as a number. Surrounding blanks and a plus sign are accepted. A
// decimal point, a lone sign, empty text and a number too large to hold leave the previous value
// alone, and -1 wraps round to the largest 32-bit value.
TEST(SheetDrawingAnchors, MarkerText) {
  const struct {
    const char* text;
    std::uint32_t row;
  } cases[] = {{" 7 ", 7}, {"+7", 7}, {"7.0", 4}, {"-", 4}, {"", 4}, {"99999999999999999999", 4}, {"-1", 4'294'967'295u}};
  for (const auto& c : cases) {
    // The row is given twice on purpose. The first sets 4, so a second one that cannot be read
    // shows up as 4 and not as the default 0. The extent has an unreadable width as well, which
    // must become 0 without losing the height or the extent itself.
    const std::string text = std::string("<xdr:oneCellAnchor><xdr:from><xdr:row>4</xdr:row><xdr:row>") + c.text +
                             "</xdr:row></xdr:from><xdr:ext cx=\"abc\" cy=\"5\"/></xdr:oneCellAnchor>";
    xml::Reader reader(text);
    AnchorReader anchors;
    // Filled when the reader reports the end of an anchor. If that step never came, the extent
    // would stay unset and the assertion below would stop the test.
    DrawingAnchor seen;
    while (true) {
      auto e = reader.next();
      // A read error ends the loop just as the end of the text does, so malformed input cannot
      // keep it running.
      if (!e || e->is(xml::EventKind::Eof)) break;
      if (anchors.on_event(*e, false) == AnchorReader::Step::AnchorEnd) seen = anchors.anchor();
    }
    EXPECT_EQ(seen.from.row, c.row) << c.text;
    ASSERT_TRUE(seen.extent);
    EXPECT_EQ(seen.extent->cx, 0);
    EXPECT_EQ(seen.extent->cy, 5);
  }
}

// Part names in the workbook's relationships may be relative to xl/ or start at the package root
// with a slash; both forms must lead to the same folder.
TEST(SheetDrawingRoad, Helpers) {
  EXPECT_EQ(xl_part_folder("worksheets/sheet1.xml"), "xl/worksheets");
  EXPECT_EQ(xl_part_folder("/xl/worksheets/sheet1.xml"), "xl/worksheets");
  EXPECT_EQ(xl_part_rels_path("worksheets/sheet1.xml"), "xl/worksheets/_rels/sheet1.xml.rels");
  // Only drawing elements count. rId2 is skipped because it hangs on a legacyDrawing, and rId9
  // because no relationship has that id. The target is returned as written, still relative to the
  // sheet's folder.
  EXPECT_EQ(sheet_drawing_targets(R"(<worksheet><legacyDrawing r:id="rId2"/><drawing r:id="rId1"/><drawing r:id="rId9"/></worksheet>)",
                                  R"(<Relationships><Relationship Id="rId1" Target="../drawings/drawing1.xml"/><Relationship Id="rId2" Target="../drawings/vml.vml"/></Relationships>)"),
            std::vector<std::string>{"../drawings/drawing1.xml"});
}

// The pixels of a rendered page as (r, g, b) triples.
std::vector<std::uint8_t> render_page(const std::vector<std::uint8_t>& pdf, const std::filesystem::path& dir) {
  // The directory must hold no earlier .ppm file, since the loop below returns the first one it
  // meets. Giving each call a fresh directory takes care of that.
  render::testing::write_bytes(dir / "page.pdf", pdf);
  // Only the first page is drawn, at 40 dots per inch, so a point covers 40/72 of a pixel. The
  // pixel counts in the tests rest on this resolution.
  render::testing::run_command("pdftoppm -r 40 -f 1 -l 1 '" + (dir / "page.pdf").string() + "' '" + (dir / "p").string() + "'");
  // The page number that pdftoppm adds to the name can be padded with zeros, so the file is found
  // by its extension and not by a fixed name.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".ppm") continue;
    const std::vector<std::uint8_t> ppm = render::testing::read_bytes(entry.path());
    // Header: "P6\n<w> <h>\n255\n".
    std::size_t newlines = 0, at = 0;
    while (at < ppm.size() && newlines < 3) newlines += ppm[at++] == '\n';
    // After the third newline the index stands on the first pixel byte. Counting newlines works
    // without reading the width and height, which the tests don't need.
    return std::vector<std::uint8_t>(ppm.begin() + static_cast<std::ptrdiff_t>(at), ppm.end());
  }
  // No picture was written. An empty result makes each pixel count 0, so the caller's lower limits
  // fail and the problem is noticed.
  return {};
}

// Counts exact matches only, so edge pixels blended with their surroundings are left out; the
// tests ask for lower limits well under the drawn area for that reason. The bound i + 2 keeps an
// incomplete last triple from being read.
std::size_t pixels_of(const std::vector<std::uint8_t>& rgb, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) n += rgb[i] == r && rgb[i + 1] == g && rgb[i + 2] == b;
  return n;
}

// A scratch directory that lives as long as the object, and so is removed even when a failed
// ASSERT leaves the test early. The name depends on the process id alone: two objects alive at
// once in one process would share the directory, and the first to go would delete it for both.
struct TempDir {
  std::filesystem::path path = std::filesystem::temp_directory_path() / ("xlsxcf-" + std::to_string(::getpid()));
  TempDir() { std::filesystem::create_directories(path); }
  ~TempDir() { std::filesystem::remove_all(path); }
};

// Both markers stand in row 12, so the line is horizontal, from column 0 to column 4. Its 76,200
// EMU are 6 pt, a little over 3 pixels at 40 dpi, thick enough to leave some pixels in pure green.
constexpr const char* kConnector =
    R"(<xdr:twoCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>12</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>)"
    R"(<xdr:to><xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>12</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>)"
    R"(<xdr:cxnSp macro=""><xdr:nvCxnSpPr><xdr:cNvPr id="4" name="Straight Connector 3"/><xdr:cNvCxnSpPr/></xdr:nvCxnSpPr>)"
    R"(<xdr:spPr><a:prstGeom prst="line"><a:avLst/></a:prstGeom><a:ln w="76200"><a:solidFill><a:srgbClr val="00FF00"/></a:solidFill></a:ln></xdr:spPr>)"
    R"(</xdr:cxnSp><xdr:clientData/></xdr:twoCellAnchor>)";

// Refers to the chart as rId2, because rId1 is the picture in the drawing this is joined to. Rows
// 16 to 30 keep it clear of the connector in row 12.
constexpr const char* kChartFrame =
    R"(<xdr:twoCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>16</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>)"
    R"(<xdr:to><xdr:col>6</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>30</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>)"
    R"(<xdr:graphicFrame macro=""><xdr:nvGraphicFramePr><xdr:cNvPr id="5" name="Chart 4"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr>)"
    R"(<xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/></xdr:xfrm><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">)"
    R"(<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" r:id="rId2"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor>)";

// Sends a conditional fill, a picture, a text box, a connector and a chart through the whole
// conversion. Each drawn thing has its own pure colour or its own words, so the result can be
// checked on the page without comparing images.
TEST(XlsxDecoConversion, RuleFillsPictureAndTextBoxReachThePage) {
  if (!render::testing::tool_available("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  // Has to come before the conversion, which relies on the registered components.
  setup::register_office_components();
  DecoWorkbook book;
  std::string data = "<sheetData>";
  for (int r = 1; r <= 10; ++r) {
    data += "<row r=\"" + std::to_string(r) + "\">" + testing::number_cell("A" + std::to_string(r), r) +
            testing::number_cell("B" + std::to_string(r), r * 10) + "</row>";
  }
  data += "</sheetData>";
  // The rule below picks this format by its position: dxfId 0 is the first dxf. MOD(ROW(),2)=0
  // holds in rows 2, 4, 6, 8 and 10, so five cells of column B turn red.
  book.dxfs = R"(<dxf><fill><patternFill><bgColor rgb="FFFF0000"/></patternFill></fill></dxf>)";
  // The drawings are stacked down the sheet so that none hides another: the picture starts in row
  // 0, the text box fills rows 6 to 11, and the connector and chart come below.
  book.sheets.push_back(
      {"Deco",
       data + R"(<conditionalFormatting sqref="B1:B10"><cfRule type="expression" dxfId="0" priority="1"><formula>MOD(ROW(),2)=0</formula></cfRule></conditionalFormatting>)"
              R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/><drawing r:id="rId1"/>)",
       testing::picture_anchor(3, 0, 1'270'000, 635'000, "rId1") +
           testing::text_box_anchor(3, 6, 7, 11, R"(<a:p><a:r><a:rPr lang="en-US" sz="1100"/><a:t>Boxed note</a:t></a:r></a:p>)",
                                    R"(<a:ln w="9525"><a:solidFill><a:srgbClr val="000000"/></a:solidFill></a:ln>)") +
           kConnector + kChartFrame,
       {{"rId1", "../media/image1.png"}, {"rId2", "../charts/chart1.xml"}}});
  book.parts["xl/media/image1.png"] = testing::solid_png(40, 20, 0, 0, 255);
  book.parts["xl/charts/chart1.xml"] = std::vector<std::uint8_t>(kChartPart, kChartPart + std::string_view(kChartPart).size());
  const auto converted = convert_office_bytes(book.bytes(), Format::Xlsx, {});
  ASSERT_TRUE(converted.ok()) << converted.error().display();
  const auto words = render::testing::pdf_words(converted.value().pdf);
  ASSERT_TRUE(words);
  std::string text;
  // Words are joined with a blank so that a phrase of two words such as "Boxed note" can be
  // searched for.
  for (const auto& w : *words) text += w.text + " ";
  EXPECT_NE(text.find("Boxed note"), std::string::npos) << text;
  TempDir dir;
  const auto rgb = render_page(converted.value().pdf, dir.path);
  EXPECT_GT(pixels_of(rgb, 255, 0, 0), 20u);
  // The picture is 100 by 50 pt, about 55 by 28 pixels or some 1,500 in all, so 200 leaves ample
  // room for blended edges.
  EXPECT_GT(pixels_of(rgb, 0, 0, 255), 200u);
  EXPECT_GT(pixels_of(rgb, 0, 255, 0), 50u);  // the thick connector
  EXPECT_NE(text.find("Quarter"), std::string::npos) << text;  // the placed chart's title
}

// An embedded object as Excel writes it: the object's own part, a preview picture and the
// cells its frame spans, given in the object's properties or, in older files, only in the
// sheet's legacy drawing.
std::string object_sheet_body(const std::string& object_properties, bool legacy) {
  // Ten numbered rows give the sheet cells of its own, so the object's frame lies over a printed
  // table.
  std::string data = "<sheetData>";
  for (int r = 1; r <= 10; ++r) data += "<row r=\"" + std::to_string(r) + "\">" + testing::number_cell("A" + std::to_string(r), r) + "</row>";
  data += "</sheetData>"
          R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)";
  // The legacy drawing comes before the embedded objects, as the worksheet schema orders them.
  if (legacy) data += R"(<legacyDrawing r:id="rId3"/>)";
  // Older form: the object has no properties, so its frame and preview can be found only by
  // matching shapeId 1025 to the shape in the legacy drawing.
  if (object_properties.empty()) {
    return data + R"(<oleObjects><oleObject progId="Word.Document.12" shapeId="1025" r:id="rId1"/></oleObjects>)";
  }
  // The same object is written twice, with its properties under Choice and bare under Fallback. A
  // reader that took both branches would report it twice; the test expects one picture.
  return data +
         R"(<oleObjects><mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">)"
         R"(<mc:Choice Requires="x14"><oleObject progId="Word.Document.12" shapeId="1025" r:id="rId1">)" +
         object_properties +
         R"(</oleObject></mc:Choice><mc:Fallback><oleObject progId="Word.Document.12" shapeId="1025" r:id="rId1"/>)"
         R"(</mc:Fallback></mc:AlternateContent></oleObjects>)";
}

// The frame runs from column 3, row 1 to 127,000 EMU, or 10 pt, into column 6 at row 8. Its rId2
// is the preview picture, whereas the object element's rId1 is the embedded document.
constexpr const char* kObjectProperties =
    R"(<objectPr defaultSize="0" r:id="rId2"><anchor moveWithCells="1"><from><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff>)"
    R"(<xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></from><to><xdr:col>6</xdr:col><xdr:colOff>127000</xdr:colOff>)"
    R"(<xdr:row>8</xdr:row><xdr:rowOff>0</xdr:rowOff></to></anchor></objectPr>)";

// The x:Anchor text holds four pairs of cell and offset: left column 3, top row 1, right column 6
// and bottom row 8. Offsets are in pixels, so the 13 in column 6 is 13 × 9,525 = 123,825 EMU. The
// shape's id ends in 1025, which ties it to the object, and its rId1 is looked up in the
// relationships of the VML part.
constexpr const char* kLegacyDrawing =
    R"(<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" )"
    R"(xmlns:x="urn:schemas-microsoft-com:office:excel"><o:shapelayout v:ext="edit"><o:idmap v:ext="edit" data="1"/>)"
    R"(</o:shapelayout><v:shapetype id="_x0000_t75" coordsize="21600,21600" o:spt="75" o:preferrelative="t" )"
    R"(path="m@4@5l@4@11@9@11@9@5xe" filled="f" stroked="f"><v:stroke joinstyle="miter"/></v:shapetype>)"
    R"(<v:shape id="_x0000_s1025" type="#_x0000_t75" style="position:absolute;margin-left:144pt;margin-top:15pt;)"
    R"(width:154pt;height:105pt;z-index:1" filled="t" fillcolor="window [65]" stroked="t" strokecolor="windowText [64]" )"
    R"(o:insetmode="auto"><v:fill color2="window [65]"/><v:imagedata o:relid="rId1" o:title=""/><x:ClientData )"
    R"(ObjectType="Pict"><x:SizeWithCells/><x:Anchor>3, 0, 1, 0, 6, 13, 8, 0</x:Anchor><x:CF>Pict</x:CF>)"
    R"(<x:AutoPict/></x:ClientData></v:shape></xml>)";

// Puts the parts around the object: rId1 is the document, rId2 the preview, and rId3 the legacy
// drawing when asked for. Both routes to the preview end at the same blue picture, so only the
// frame shows which one was taken.
DecoWorkbook object_workbook(const std::string& object_properties, bool legacy = false) {
  DecoWorkbook book;
  std::string relationships = std::string("<Relationship Id=\"rId1\" Type=\"") + testing::kRel +
                              "/package\" Target=\"../embeddings/Document1.docx\"/><Relationship Id=\"rId2\" Type=\"" +
                              testing::kRel + "/image\" Target=\"../media/image1.png\"/>";
  if (legacy) {
    relationships += std::string("<Relationship Id=\"rId3\" Type=\"") + testing::kRel +
                     "/vmlDrawing\" Target=\"../drawings/vmlDrawing1.vml\"/>";
    const std::string vml = kLegacyDrawing;
    book.parts["xl/drawings/vmlDrawing1.vml"] = std::vector<std::uint8_t>(vml.begin(), vml.end());
    const std::string rels = std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                         "relationships\"><Relationship Id=\"rId1\" Type=\"") +
                             testing::kRel + "/image\" Target=\"../media/image1.png\"/></Relationships>";
    // The legacy drawing needs its own relationships part. There rId1 means the picture, while in
    // the sheet's relationships rId1 means the embedded document, so looking the id up in the
    // wrong part would miss the preview.
    book.parts["xl/drawings/_rels/vmlDrawing1.vml.rels"] = std::vector<std::uint8_t>(rels.begin(), rels.end());
  }
  book.sheets.push_back({"Objects", object_sheet_body(object_properties, legacy), "", {}, relationships});
  book.parts["xl/media/image1.png"] = testing::solid_png(40, 20, 0, 0, 255);
  // Two bytes are not a readable document. The preview therefore has to come from the picture, and
  // the embedded part need not be opened to get it.
  book.parts["xl/embeddings/Document1.docx"] = {'P', 'K'};
  return book;
}

// The frame's last offset tells the sources apart: 127,000 EMU from the object's properties and
// 123,825 from the legacy drawing. With both present the properties must win.
TEST(SheetPictures, EmbeddedObjectsGiveTheirPreviewAtTheirFrame) {
  const struct {
    const char* name;
    DecoWorkbook book;
    std::int64_t end_offset;  // EMU into the frame's last column
  } cases[] = {
      {"object properties", object_workbook(kObjectProperties), 127000},
      {"object properties beside a legacy drawing", object_workbook(kObjectProperties, true), 127000},
      {"legacy drawing only", object_workbook("", true), 13 * 9525},
  };
  for (const auto& c : cases) {
    std::vector<ConversionWarning> warnings;
    auto pictures = collect_sheet_pictures(c.book.bytes(), warnings);
    ASSERT_EQ(pictures["Objects"].size(), 1u) << c.name;
    const DrawingAnchor& anchor = pictures["Objects"][0];
    EXPECT_EQ(anchor.kind, AnchorKind::TwoCell) << c.name;
    EXPECT_EQ(anchor.from.column, 3u) << c.name;
    EXPECT_EQ(anchor.from.row, 1u) << c.name;
    EXPECT_EQ(anchor.to.column, 6u) << c.name;
    EXPECT_EQ(anchor.to.col_off, c.end_offset) << c.name;
    EXPECT_EQ(anchor.to.row, 8u) << c.name;
    EXPECT_FALSE(anchor.picture.empty()) << c.name;
    EXPECT_TRUE(warnings.empty()) << c.name;
  }
  // Neither properties nor a legacy drawing, or a preview that names no picture: nothing.
  std::vector<ConversionWarning> warnings;
  EXPECT_FALSE(collect_sheet_pictures(object_workbook("").bytes(), warnings).contains("Objects"));
  std::string unnamed = kObjectProperties;
  // No relationship of the sheet has the id rId7, so the properties still give a frame but lead to
  // no picture.
  unnamed.replace(unnamed.find("rId2"), 4, "rId7");
  EXPECT_FALSE(collect_sheet_pictures(object_workbook(unnamed).bytes(), warnings).contains("Objects"));
}

// The same workbook taken as far as the page. The blue area can come only from the preview, as
// nothing else in this sheet is blue.
TEST(XlsxDecoConversion, EmbeddedObjectPrintsItsPreview) {
  if (!render::testing::tool_available("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  setup::register_office_components();
  const auto converted = convert_office_bytes(object_workbook(kObjectProperties).bytes(), Format::Xlsx, {});
  ASSERT_TRUE(converted.ok()) << converted.error().display();
  TempDir dir;
  const auto rgb = render_page(converted.value().pdf, dir.path);
  // Three columns and a little over seven rows at 40 dpi: about 80 by 58 pixels.
  EXPECT_GT(pixels_of(rgb, 0, 0, 255), 3000u);
}

// Input whose plain evaluation would not end in reasonable time or memory: nested names, very deep
// parentheses, a rule over a whole sheet and a picture with a huge claimed size. The conversion
// must still succeed, drop what it cannot handle and print the cells.
TEST(XlsxDecoConversion, HostileSheetConvertsInBoundedWork) {
  setup::register_office_components();
  DecoWorkbook book;
  book.dxfs = R"(<dxf><fill><patternFill><bgColor rgb="FFFF0000"/></patternFill></fill></dxf>)";
  std::string names;
  // Each name from DEEPA to DEEPG is a sum of fifty uses of the next, and DEEPH is a sum of fifty
  // ones. Expanding DEEPA in full would mean adding 50 to the eighth power ones, roughly 39
  // million million.
  for (char i = 'A'; i <= 'H'; ++i) {
    std::string body;
    for (int k = 0; k < 50; ++k) body += (k ? "+" : "") + (i < 'H' ? std::string("DEEP") + static_cast<char>(i + 1) : std::string("1"));
    names += std::string("<definedName name=\"DEEP") + i + "\">" + body + "</definedName>";
  }
  book.defined_names = names;
  // One hundred thousand nested parentheses: a parser that calls itself for each level without a
  // limit would run out of stack.
  const std::string deep = std::string(100'000, '(') + "1" + std::string(100'000, ')');
  // The rules cover A1:XFD1048576, which is 16,384 columns by 1,048,576 rows or about 17 thousand
  // million cells, while only three cells hold a value. Work has to follow the cells in use and
  // not the range.
  book.sheets.push_back(
      {"Sheet1",
       cells(3) + R"(<conditionalFormatting sqref="A1:XFD1048576"><cfRule type="expression" dxfId="0" priority="1"><formula>A1=0</formula></cfRule>)"
                  R"(<cfRule type="expression" dxfId="0" priority="2"><formula>DEEPA&gt;0</formula></cfRule>)"
                  R"(<cfRule type="expression" dxfId="0" priority="3"><formula>)" + deep + R"(</formula></cfRule></conditionalFormatting><drawing r:id="rId1"/>)",
       testing::picture_anchor(1, 1, 12'700, 12'700, "rId1"),
       {{"rId1", "../media/image1.png"}}});
  book.parts["xl/media/image1.png"] = testing::png_claiming(60'000, 60'000);
  const auto converted = convert_office_bytes(book.bytes(), Format::Xlsx, {});
  ASSERT_TRUE(converted.ok()) << converted.error().display();
  const auto& warnings = converted.value().warnings;
  // Other warnings may stand beside this one, so it is searched for and neither its place nor the
  // number of warnings is fixed.
  EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(),
                          [](const ConversionWarning& w) { return w.first == "image omitted: xl/media/image1.png"; }));
  // Returns without marking the test as skipped, because the checks above have already run and do
  // not need the tool.
  if (!render::testing::tool_available("pdftotext")) return;
  const auto words = render::testing::pdf_words(converted.value().pdf);
  ASSERT_TRUE(words);
  // The cell values must still reach the page, so giving up on the rules must not cost the sheet
  // its contents.
  for (const char* v : {"1", "2", "3"}) {
    EXPECT_TRUE(std::any_of(words->begin(), words->end(), [&](const auto& w) { return w.text == v; })) << v;
  }
}

// Stops after parsing, so the tests below see the page model before any layout. A failed parse
// records a failure, returns no pages and leaves warnings as it was. The sheets are copied because
// the parsed document ends with this function.
std::vector<model::SheetPage> sheet_pages(const std::vector<std::uint8_t>& bytes, std::vector<ConversionWarning>* warnings = nullptr) {
  auto parsed = parse_xlsx(bytes, {});
  EXPECT_TRUE(parsed.ok());
  std::vector<model::SheetPage> pages;
  if (!parsed.ok()) return pages;
  for (const model::Page& page : parsed.value().document.pages) {
    if (const auto* sheet = std::get_if<model::SheetPage>(&page.kind)) pages.push_back(*sheet);
  }
  if (warnings) *warnings = parsed.value().warnings;
  return pages;
}

// A sheet with no cells is still printed when it has pictures, cut into bands one printable width
// wide. A right edge at 1,200 pt needs three bands of 400 to 600 pt. One at 20,000 pt would need
// more than thirty, but the count stops at twelve.
TEST(XlsxSheetDrawingPages, PicturesOfAnEmptySheetSpreadOverBands) {
  const struct {
    long right_edge_pt;
    std::size_t pages;
  } cases[] = {{400, 1}, {1200, 3}, {20'000, 12}};  // printable widths lie between 400 and 600 pt
  for (const auto& c : cases) {
    DecoWorkbook book;
    book.sheets.push_back({"Empty", R"(<sheetData/><drawing r:id="rId1"/>)",
                           testing::picture_anchor(0, 0, c.right_edge_pt * 12'700, 12'700, "rId1"),
                           {{"rId1", "../media/image1.png"}}});
    // A sheet with neither cells nor drawings gives no page, which is why each page below must be
    // named "Empty".
    book.sheets.push_back({"Nothing", "<sheetData/>", "", {}});
    book.parts["xl/media/image1.png"] = testing::solid_png(2, 2, 0, 0, 255);
    const auto pages = sheet_pages(book.bytes());
    ASSERT_EQ(pages.size(), c.pages) << c.right_edge_pt;
    const double printable = pages[0].width - pages[0].margins.left - pages[0].margins.right;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      EXPECT_EQ(pages[i].name, "Empty");
      ASSERT_EQ(pages[i].pictures.size(), 1u);
      if (c.pages > 1) {
        // Each band holds the whole picture, moved left by the widths already printed: 0 on the
        // first page, minus one printable width on the second, minus two on the third.
        EXPECT_NEAR(pages[i].pictures[0].x, -printable * static_cast<double>(i), 1e-6);
      }
    }
  }
}

// A bubble chart is kept as a placed chart, yet it brings a warning that a data table stands in
// for it. The warning names the chart by its title, which is why the part has one.
TEST(XlsxSheetDrawingPages, DrawingsAreSortedByTheirFirstRowAndChartsAsTablesWarn) {
  const std::string bubbles =
      R"(<?xml version="1.0" encoding="UTF-8"?><c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">)"
      R"(<c:chart><c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>Sales</a:t></a:r></a:p></c:rich></c:tx></c:title><c:plotArea><c:bubbleChart><c:varyColors val="0"/><c:ser><c:idx val="0"/><c:order val="0"/>)"
      R"(<c:xVal><c:numRef><c:numCache><c:ptCount val="2"/><c:pt idx="0"><c:v>1</c:v></c:pt><c:pt idx="1"><c:v>2</c:v></c:pt></c:numCache></c:numRef></c:xVal>)"
      R"(<c:yVal><c:numRef><c:numCache><c:ptCount val="2"/><c:pt idx="0"><c:v>3</c:v></c:pt><c:pt idx="1"><c:v>4</c:v></c:pt></c:numCache></c:numRef></c:yVal>)"
      R"(</c:ser><c:axId val="1"/><c:axId val="2"/></c:bubbleChart><c:valAx><c:axId val="1"/><c:crossAx val="2"/></c:valAx><c:valAx><c:axId val="2"/><c:crossAx val="1"/></c:valAx></c:plotArea></c:chart></c:chartSpace>)";
  // A one-cell anchor has no end marker, so the chart's width comes from the extent: 3,000,000 /
  // 12,700 is about 236.2 pt.
  const std::string frame =
      R"(<xdr:oneCellAnchor><xdr:from><xdr:col>2</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>0</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx="3000000" cy="2000000"/>)"
      R"(<xdr:graphicFrame macro=""><xdr:nvGraphicFramePr><xdr:cNvPr id="2" name="Chart 1"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/></xdr:xfrm>)"
      R"(<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart"><c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" r:id="rId2"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:oneCellAnchor>)";
  // The picture in row 8 is written before the one in row 2. The page must list them the other way
  // round, as anchor rows 3 and 9 counted from 1.
  DecoWorkbook book = with_drawing(testing::picture_anchor(0, 8, 12'700, 12'700, "rId1") +
                                       testing::picture_anchor(1, 2, 12'700, 12'700, "rId1") + frame,
                                   {{"rId1", "../media/image1.png"}, {"rId2", "../charts/chart1.xml"}});
  book.parts["xl/media/image1.png"] = testing::solid_png(2, 2, 0, 0, 255);
  book.parts["xl/charts/chart1.xml"] = std::vector<std::uint8_t>(bubbles.begin(), bubbles.end());
  std::vector<ConversionWarning> warnings;
  const auto pages = sheet_pages(book.bytes(), &warnings);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].pictures.size(), 2u);
  EXPECT_EQ(pages[0].pictures[0].anchor_row, 3u);
  EXPECT_EQ(pages[0].pictures[1].anchor_row, 9u);
  ASSERT_EQ(pages[0].charts.size(), 1u);
  EXPECT_EQ(pages[0].charts[0].placement, model::SheetChartPlacement::Placed);
  EXPECT_NEAR(pages[0].charts[0].width, 3'000'000 / 12'700.0, 1e-9);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].kind, ConversionWarning::Kind::Fallback);
  EXPECT_EQ(warnings[0].first, "chart (Sales)");
  EXPECT_EQ(warnings[0].second, "data table");
}

// These collectors have no way to return an error, so a package they cannot open has to look like
// one without drawings. The picture collector must not add a warning for it either.
TEST(XlsxSheetDrawingPages, UnreadablePackagesGiveNoDrawings) {
  // Starts with the signature of a zip entry and then breaks off, so a check of the first bytes
  // alone would take it for a package.
  const std::vector<std::uint8_t> junk = {'P', 'K', 3, 4, 0, 0};
  std::vector<ConversionWarning> warnings;
  EXPECT_TRUE(collect_sheet_pictures(junk, warnings).empty());
  EXPECT_TRUE(collect_sheet_charts(junk).empty());
  EXPECT_TRUE(collect_sheet_shapes(junk).empty());
  EXPECT_TRUE(collect_sheet_text_boxes(junk).empty());
  EXPECT_TRUE(warnings.empty());
  // A drawing element without the sheet's relationships part reaches nothing.
  DecoWorkbook book;
  book.sheets.push_back({"S", cells(1) + R"(<drawing r:id="rId1"/>)", "", {}});
  EXPECT_TRUE(collect_sheet_text_boxes(book.bytes()).empty());
}


// The braces choose the constructor that takes two iterators, since an iterator does not convert
// to a byte.
std::vector<std::uint8_t> text_bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Writes a package with one worksheet and one chartsheet. Both parts are called sheet1.xml and
// differ only in their folder, so relationships must be looked up by full path. The caller's
// elements go in ahead of the drawing element, where page setup belongs.
std::vector<std::uint8_t> chartsheet_workbook(const std::string& chartsheet_children) {
  const std::string rel = testing::kRel;
  const std::string pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
  qv::zip::Writer zip;
  (void)zip.add("xl/workbook.xml", std::string("<workbook xmlns=\"") + testing::kMain + "\" xmlns:r=\"" + rel +
                                       "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Chart1\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>");
  (void)zip.add("xl/_rels/workbook.xml.rels",
                "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                    "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel +
                    "/chartsheet\" Target=\"chartsheets/sheet1.xml\"/></Relationships>");
  (void)zip.add("xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + testing::kMain + "\">" + cells(2) + "</worksheet>");
  (void)zip.add("xl/chartsheets/sheet1.xml", std::string("<chartsheet xmlns=\"") + testing::kMain + "\" xmlns:r=\"" + rel + "\">" +
                                                 chartsheet_children + "<drawing r:id=\"rId1\"/></chartsheet>");
  (void)zip.add("xl/chartsheets/_rels/sheet1.xml.rels", "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                                                            "/drawing\" Target=\"../drawings/drawing1.xml\"/></Relationships>");
  (void)zip.add("xl/drawings/drawing1.xml",
                std::string("<xdr:wsDr xmlns:xdr=\"") + testing::kXdr + "\" xmlns:a=\"" + testing::kA + "\" xmlns:r=\"" + rel +
                    R"("><xdr:absoluteAnchor><xdr:pos x="0" y="0"/><xdr:ext cx="8670000" cy="6300000"/><xdr:graphicFrame macro="">)"
                    R"(<xdr:nvGraphicFramePr><xdr:cNvPr id="2" name="Chart 1"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/></xdr:xfrm>)"
                    R"(<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart"><c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" r:id="rId1"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:absoluteAnchor></xdr:wsDr>)");
  (void)zip.add("xl/drawings/_rels/drawing1.xml.rels", "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                                                           "/chart\" Target=\"../charts/chart1.xml\"/></Relationships>");
  (void)zip.add("xl/charts/chart1.xml", std::string_view(kChartPart));
  // If the archive cannot be finished the result is empty, and the caller's check for two pages
  // stops the test.
  auto out = zip.finish();
  return out ? std::vector<std::uint8_t>(out->begin(), out->end()) : std::vector<std::uint8_t>{};
}

// The drawing gives the same absolute extent in each case, so the different chart sizes can come
// only from the page. Without page setup the page is Letter in landscape; "portrait" swaps the
// sides, and "default" keeps landscape, here on A4 paper.
TEST(XlsxChartsheets, OneFrameInsideTheMargins) {
  const struct {
    const char* children;
    double width, height, chart_x, chart_width, chart_height;
  } cases[] = {
      {"", 792, 612, 3.6, 683, 496},
      {R"(<pageSetup orientation="portrait"/>)", 612, 792, 3.6, 503, 676},
      {R"(<pageSetup paperSize="9" orientation="default"/>)", 841.92, 595.32, 3.6, 733, 479},
  };
  for (const auto& c : cases) {
    const auto pages = sheet_pages(chartsheet_workbook(c.children));
    ASSERT_EQ(pages.size(), 2u) << c.children;
    // The worksheet "Data" comes first in the workbook, so the chartsheet is the second page.
    const model::SheetPage& page = pages[1];
    EXPECT_EQ(page.name, "Chart1");
    EXPECT_DOUBLE_EQ(page.width, c.width);
    EXPECT_DOUBLE_EQ(page.height, c.height);
    // 0.7 inch at 72 pt to the inch.
    EXPECT_DOUBLE_EQ(page.margins.left, 50.4);
    ASSERT_EQ(page.charts.size(), 1u) << c.children;
    const model::SheetChart& chart = page.charts[0];
    EXPECT_NEAR(chart.x, c.chart_x, 1e-9);
    EXPECT_DOUBLE_EQ(chart.y, 4.0);
    EXPECT_DOUBLE_EQ(chart.width, c.chart_width);
    EXPECT_DOUBLE_EQ(chart.height, c.chart_height);
    EXPECT_EQ(chart.chart.source_profile, 1);
    EXPECT_TRUE(page.table.rows.empty());
  }
}

// Reads rules and tables straight from the package, then checks that both reach the cells of the
// parsed page. The sheet "Plain" has neither and must not appear in either map.
TEST(XlsxSheetOverlays, TablesAndRulesAreFoundPerSheet) {
  DecoWorkbook book;
  book.dxfs = R"(<dxf><font><b/></font></dxf>)";
  book.sheets.push_back({"Data", cells(3) + R"(<conditionalFormatting sqref="A1:A3"><cfRule type="cellIs" dxfId="0" priority="1" operator="greaterThan"><formula>1</formula></cfRule></conditionalFormatting><tableParts count="1"><tablePart r:id="rId1"/></tableParts>)", "", {}});
  book.sheets.push_back({"Plain", cells(1), "", {}});
  // The table is reached through the sheet's own relationships. The part has to be named after
  // sheet1.xml, the file of the first sheet added, or the tablePart's rId1 would lead nowhere.
  book.parts["xl/worksheets/_rels/sheet1.xml.rels"] = text_bytes(
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/table" Target="../tables/table1.xml"/></Relationships>)");
  book.parts["xl/tables/table1.xml"] = text_bytes(
      R"(<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" id="1" name="T" ref="A1:A3"><tableStyleInfo name="TableStyleMedium2" showRowStripes="1"/></table>)");
  const auto bytes = book.bytes();

  const auto rules = read_workbook_conditional_rules(bytes);
  ASSERT_EQ(rules.size(), 1u);
  ASSERT_EQ(rules.at("Data").blocks.size(), 1u);
  EXPECT_EQ(rules.at("Data").blocks[0].rules[0].format->bold, true);

  // Only the first accent is set, as it is the one the header of TableStyleMedium2 takes its fill
  // from.
  TableStyleColors colors;
  colors.accents = {model::Rgb{0x44, 0x72, 0xC4}};
  const auto tables = scan_sheet_tables(bytes, colors);
  ASSERT_EQ(tables.size(), 1u);
  ASSERT_EQ(tables.at("Data").size(), 1u);
  EXPECT_EQ(tables.at("Data")[0].header_colors->first, colors.accents[0]);
  // Rows count from 1 here: the table covers A1:A3 and row 1 is its header, so the data starts in
  // row 2.
  EXPECT_EQ(tables.at("Data")[0].first_data_row, 2u);

  // The results reach the grid's cells: A1 is the table's header row (bold from the table
  // style), A2 and A3 are bold from the rule.
  const auto pages = sheet_pages(bytes);
  ASSERT_FALSE(pages.empty());
  const auto& rows = pages[0].table.rows;
  ASSERT_EQ(rows.size(), 3u);
  // A cell with no blocks, with something other than a paragraph first, or with no runs counts as
  // not bold, so a missing piece fails the check instead of reading past the end.
  auto bold = [&](std::size_t r) {
    const auto& blocks = rows[r].cells[0].blocks;
    const auto* p = blocks.empty() ? nullptr : std::get_if<model::Paragraph>(&blocks[0].kind);
    return p && !p->runs.empty() && p->runs[0].style.bold == model::TriState::On;
  };
  // A1 holds 1, and the rule asks for more than 1, so this bold can come only from the table's
  // header style. A2 and A3 hold 2 and 3 and do meet the rule.
  EXPECT_TRUE(bold(0));
  EXPECT_TRUE(bold(1));
  EXPECT_TRUE(bold(2));
}

}  // namespace
}  // namespace kestrevane::parser::xlsx
