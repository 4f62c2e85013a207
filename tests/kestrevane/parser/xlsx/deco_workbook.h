// A workbook the way a spreadsheet application writes one: styles with differential
// formats, a theme, a sheet with conditional formatting and a drawing part with its
// relationships and media.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "image/encode.h"
#include "image/picture.h"
#include "zip/writer.h"

namespace kestrevane::parser::xlsx::testing {

// These go into xmlns attributes. kRel has a second use: with a suffix such as "/worksheet" or
// "/chart" it forms the Type of a relationship.
inline constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* kXdr = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
inline constexpr const char* kA = "http://schemas.openxmlformats.org/drawingml/2006/main";

inline std::vector<std::uint8_t> solid_png(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                                           std::uint8_t b, std::uint8_t a = 255) {
  auto picture = qv::image::blank_picture(width, height, qv::image::Layout::Rgba);
  // Steps by four because the RGBA layout keeps one byte for each of the four channels of a pixel.
  for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
    picture.pixels[i] = r;
    picture.pixels[i + 1] = g;
    picture.pixels[i + 2] = b;
    picture.pixels[i + 3] = a;
  }
  return qv::image::encode_png(picture).value();
}

// The bitwise CRC-32 that PNG chunks carry, so a patched header can be given a matching checksum.
// It starts from all ones and inverts the result, which makes the CRC of empty input 0.
inline std::uint32_t crc32_of(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // The mask 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
    // polynomial is applied exactly when a one is shifted out, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A valid small PNG whose header claims other dimensions (CRC fixed up).
inline std::vector<std::uint8_t> png_claiming(std::uint32_t width, std::uint32_t height) {
  // The compressed pixels stay those of a 2 by 2 image; just the header fields patched below
  // change.
  std::vector<std::uint8_t> png = solid_png(2, 2, 0, 0, 255);
  // PNG integers are big-endian, so the highest byte goes first: 258 is written as 0, 0, 1, 2.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  // The width stands after the 8-byte signature and the header chunk's 4-byte length and 4-byte
  // type, at 16; the height follows at 20.
  put32(16, width);
  put32(20, height);
  // This has to come after both writes, since it reads the patched bytes. The CRC covers the
  // chunk's type and its 13 data bytes, 17 from offset 12, and is stored right behind them at 12 +
  // 17 = 29.
  put32(29, crc32_of(png.data() + 12, 17));
  return png;
}

// One worksheet as XML fragments that bytes() pastes in as they are. The caller therefore writes
// well-formed elements in schema order and escapes characters such as & in text and in the name.
struct DecoSheet {
  std::string name;
  std::string body;     // children of `worksheet`, `drawing` element included when wanted
  std::string drawing;  // children of `wsDr`; empty: no drawing part
  // The ids are those the anchors in `drawing` refer to. Targets are relative to the drawing's
  // folder, as in "../charts/chart1.xml".
  std::map<std::string, std::string> drawing_targets;  // rId -> target from the drawing
  // With a drawing present, rId1 is already taken by it, so these elements need other ids.
  std::string relationships;  // more `Relationship` elements of the sheet's own
};

// Collects the pieces of a workbook and puts them together in bytes(). Style fragments are
// referred to by position, and the fixed records written before them shift the count: the first
// entry of `fonts`, `borders` or `xfs` has index 1, the first of `fills` index 2, and the first of
// `dxfs` index 0.
struct DecoWorkbook {
  std::vector<DecoSheet> sheets;
  std::string dxfs;           // `dxf` elements
  std::string defined_names;  // `definedName` elements
  // Keyed by the full path in the package, such as "xl/charts/chart1.xml". Adding a part here
  // creates no relationship to it; a drawing reaches it through `drawing_targets`.
  std::map<std::string, std::vector<std::uint8_t>> parts;  // extra parts (media, charts)
  // When false, both the theme part and its relationship are left out, so theme colours and theme
  // fonts in the styles have no theme to refer to.
  bool theme = true;
  std::vector<std::string> shared;  // `si` contents; empty: no shared strings part
  std::string num_formats;          // `numFmt` elements
  // More styles after the standard first records: `font`, `fill`, `border` and `xf` elements, and
  // the children of `colors`.
  std::string fonts;
  // The workbook's default font, the first of `fonts`.
  std::string default_font =
      R"(<font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>)";
  // Counted from fillId 2, because the "none" and "gray125" patterns are written first.
  std::string fills;
  std::string borders;  // `border` elements after the empty first one
  // A cell selects the first of these with s="1"; style 0 is the plain record written before them.
  std::string xfs;
  std::string colors;

  // Builds the package in one pass over the sheets. The text of workbook.xml and of its
  // relationships grows alongside and is added once the loop is done, because both list all the
  // sheets. The object is not changed, so a test can call this again after altering a field.
  std::vector<std::uint8_t> bytes() const {
    qv::zip::Writer zip;
    std::string workbook = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><workbook xmlns=\"") +
                           kMain + "\" xmlns:r=\"" + kRel + "\"><sheets>";
    std::string rels = R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      // The same 1-based number serves as sheetId, relationship id and file name, which keeps the
      // three in step: the second sheet is rId2 in sheet2.xml.
      const std::string n = std::to_string(i + 1);
      workbook += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
      rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + kRel + "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
      (void)zip.add("xl/worksheets/sheet" + n + ".xml",
                    std::string("<worksheet xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel + "\">" + sheets[i].body +
                        "</worksheet>");
      // A sheet that refers to nothing gets no relationships part.
      if (sheets[i].drawing.empty() && sheets[i].relationships.empty()) continue;
      (void)zip.add("xl/worksheets/_rels/sheet" + n + ".xml.rels",
                    std::string(R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)") +
                        (sheets[i].drawing.empty() ? std::string()
                                                   : "<Relationship Id=\"rId1\" Type=\"" + std::string(kRel) +
                                                         "/drawing\" Target=\"../drawings/drawing" + n + ".xml\"/>") +
                        sheets[i].relationships + "</Relationships>");
      // Reached with relationships of the sheet's own but no drawing: its relationships part is
      // written by now, and there is no drawing part to add.
      if (sheets[i].drawing.empty()) continue;
      (void)zip.add("xl/drawings/drawing" + n + ".xml", std::string("<xdr:wsDr xmlns:xdr=\"") + kXdr +
                                                             "\" xmlns:a=\"" + kA + "\" xmlns:r=\"" + kRel + "\">" +
                                                             sheets[i].drawing + "</xdr:wsDr>");
      std::string drawing_rels = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
      for (const auto& [id, target] : sheets[i].drawing_targets) {
        // The relationship type is read off the target's path: "../charts/chart1.xml" becomes a
        // chart, "../media/image1.png" an image. An image whose path contains "chart" would be
        // declared as a chart.
        const bool chart = target.find("chart") != std::string::npos;
        drawing_rels += "<Relationship Id=\"" + id + "\" Type=\"" + kRel + (chart ? "/chart" : "/image") +
                        "\" Target=\"" + target + "\"/>";
      }
      (void)zip.add("xl/drawings/_rels/drawing" + n + ".xml.rels", drawing_rels + "</Relationships>");
    }
    workbook += "</sheets>";
    // Defined names come after the sheets in the schema's order, and the element is left out when
    // there are none.
    if (!defined_names.empty()) workbook += "<definedNames>" + defined_names + "</definedNames>";
    workbook += "</workbook>";
    // The ids after the sheets' own are fixed offsets: with two sheets, styles take rId3, the
    // theme rId4 and the shared strings rId5. Leaving out the theme or the strings leaves a gap,
    // which does no harm because ids need only be unique.
    const std::size_t n = sheets.size();
    rels += "<Relationship Id=\"rId" + std::to_string(n + 1) + "\" Type=\"" + kRel + "/styles\" Target=\"styles.xml\"/>";
    if (!shared.empty()) {
      rels += "<Relationship Id=\"rId" + std::to_string(n + 3) + "\" Type=\"" + kRel +
              "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
      std::string sst = std::string("<sst xmlns=\"") + kMain + "\" count=\"" + std::to_string(shared.size()) +
                        "\" uniqueCount=\"" + std::to_string(shared.size()) + "\">";
      // The position in `shared` is the 0-based index that a cell of type "s" holds as its value.
      for (const std::string& si : shared) sst += "<si>" + si + "</si>";
      (void)zip.add("xl/sharedStrings.xml", sst + "</sst>");
    }
    // The relationship has to be added before the list is closed below; the part itself follows
    // under the same condition, and the two must stay together.
    if (theme) {
      rels += "<Relationship Id=\"rId" + std::to_string(n + 2) + "\" Type=\"" + kRel +
              "/theme\" Target=\"theme/theme1.xml\"/>";
    }
    rels += "</Relationships>";
    (void)zip.add("xl/workbook.xml", workbook);
    (void)zip.add("xl/_rels/workbook.xml.rels", rels);
    (void)zip.add("xl/styles.xml",
                  std::string("<styleSheet xmlns=\"") + kMain +
                      "\">" + (num_formats.empty() ? std::string() : "<numFmts>" + num_formats + "</numFmts>") +
                      "<fonts>" + default_font + fonts + R"(</fonts><fills><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>)" +
                      fills + "</fills>" +
                      R"(<borders><border><left/><right/><top/><bottom/><diagonal/></border>)" + borders + "</borders>" +
                      R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
                      R"(<cellXfs><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)" + xfs +
                      R"(</cellXfs><dxfs count="4">)" + dxfs + "</dxfs>" +
                      (colors.empty() ? std::string() : "<colors>" + colors + "</colors>") + "</styleSheet>");
    if (theme) {
      (void)zip.add("xl/theme/theme1.xml",
                    std::string("<a:theme xmlns:a=\"") + kA +
                        R"(" name="Office Theme"><a:themeElements><a:clrScheme name="Office">)"
                        R"(<a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1><a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1>)"
                        R"(<a:dk2><a:srgbClr val="44546A"/></a:dk2><a:lt2><a:srgbClr val="E7E6E6"/></a:lt2>)"
                        R"(<a:accent1><a:srgbClr val="4472C4"/></a:accent1><a:accent2><a:srgbClr val="ED7D31"/></a:accent2>)"
                        R"(<a:accent3><a:srgbClr val="A5A5A5"/></a:accent3><a:accent4><a:srgbClr val="FFC000"/></a:accent4>)"
                        R"(<a:accent5><a:srgbClr val="5B9BD5"/></a:accent5><a:accent6><a:srgbClr val="70AD47"/></a:accent6>)"
                        R"(<a:hlink><a:srgbClr val="0563C1"/></a:hlink><a:folHlink><a:srgbClr val="954F72"/></a:folHlink></a:clrScheme>)"
                        R"(<a:fontScheme name="Office"><a:majorFont><a:latin typeface="Calibri Light"/><a:ea typeface=""/><a:cs typeface=""/>)"
                        "<a:font script=\"Hang\" typeface=\"\xEB\xA7\x91\xEC\x9D\x80 \xEA\xB3\xA0\xEB\x94\x95\"/></a:majorFont>"
                        R"(<a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/>)"
                        "<a:font script=\"Hang\" typeface=\"\xEB\xA7\x91\xEC\x9D\x80 \xEA\xB3\xA0\xEB\x94\x95\"/></a:minorFont></a:fontScheme>"
                        R"(<a:fmtScheme name="Office"><a:lnStyleLst><a:ln w="6350" cap="rnd"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:bevel/></a:ln>)"
                        R"(<a:ln w="12700"><a:miter lim="800000"/></a:ln><a:ln w="19050"/></a:lnStyleLst></a:fmtScheme>)"
                        R"(</a:themeElements></a:theme>)");
    }
    for (const auto& [name, data] : parts) (void)zip.add(name, data);
    // The archive is complete only after this call. If it fails, the caller receives an empty
    // vector instead of an error.
    auto out = zip.finish();
    return out ? std::vector<std::uint8_t>(out->begin(), out->end()) : std::vector<std::uint8_t>{};
  }
};

// std::to_string writes six decimals, so 12.5 is stored as 12.500000 and 0.1234567 as 0.123457.
// The cell has no style attribute and takes style 0.
inline std::string number_cell(const std::string& ref, double v) {
  return "<c r=\"" + ref + "\"><v>" + std::to_string(v) + "</v></c>";
}

// A one-cell anchored picture at 0-based (column, row), size in EMU.
inline std::string picture_anchor(int column, int row, long cx, long cy, const std::string& id,
                                  const std::string& blip_children = "") {
  // The real place and size are in the anchor's `from` and `ext`; the shape's own transform is a
  // nominal 1 by 1. An inch is 914400 EMU. `id` must be a key of the sheet's `drawing_targets`,
  // and `blip_children` lands inside the blip, where image effects belong.
  return "<xdr:oneCellAnchor><xdr:from><xdr:col>" + std::to_string(column) + "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" +
         std::to_string(row) + "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"" + std::to_string(cx) +
         "\" cy=\"" + std::to_string(cy) +
         "\"/><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"Picture 1\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"" +
         id + "\">" + blip_children +
         "</a:blip><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1\" cy=\"1\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/></xdr:oneCellAnchor>";
}

// A two-cell anchored rectangle holding text, from (c0, r0) to (c1, r1), 0-based.
inline std::string text_box_anchor(int c0, int r0, int c1, int r1, const std::string& paragraphs,
                                   const std::string& shape_props = "") {
  // Both offsets are zero, so each corner falls on a cell's top left corner: (1, 2) is the corner
  // of B3.
  auto marker = [](const char* tag, int c, int r) {
    return std::string("<xdr:") + tag + "><xdr:col>" + std::to_string(c) + "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" +
           std::to_string(r) + "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:" + tag + ">";
  };
  // `paragraphs` takes whole `a:p` elements. `shape_props` follows the geometry, the place for a
  // fill or an outline.
  return "<xdr:twoCellAnchor>" + marker("from", c0, r0) + marker("to", c1, r1) +
         "<xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"3\" name=\"TextBox 2\"/><xdr:cNvSpPr txBox=\"1\"/></xdr:nvSpPr>"
         "<xdr:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1\" cy=\"1\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>" +
         shape_props + "</xdr:spPr><xdr:txBody><a:bodyPr vertOverflow=\"clip\" rtlCol=\"0\" anchor=\"t\"/><a:lstStyle/>" + paragraphs +
         "</xdr:txBody></xdr:sp><xdr:clientData/></xdr:twoCellAnchor>";
}

// A two-cell anchored chart frame from (c0, r0) to (c1, r1), 0-based, showing the chart
// of relationship `id`.
inline std::string chart_anchor(int c0, int r0, int c1, int r1, const std::string& id) {
  // The end marker names the first cell outside the frame: from (0, 20) to (6, 30) the chart
  // covers columns A to F and rows 21 to 30.
  auto marker = [](const char* tag, int c, int r) {
    return std::string("<xdr:") + tag + "><xdr:col>" + std::to_string(c) + "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" +
           std::to_string(r) + "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:" + tag + ">";
  };
  // `id` is used twice, as the frame's name and as the relationship of the chart, so it must match
  // a key in `drawing_targets`.
  return "<xdr:twoCellAnchor>" + marker("from", c0, r0) + marker("to", c1, r1) +
         "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" name=\"" + id +
         "\"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm>"
         "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
         "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"" + id +
         "\"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor>";
}

// A column chart titled `title` of Sheet1!A2:A5 against B2:B5, with its caches (Q1..Q4;
// 10, 20, 30, 40) unless `cached` is false; `plot_extra` goes at the plot area's end and
// `category_axis_extra` into the category axis.
inline std::vector<std::uint8_t> bar_chart_part(const std::string& title, bool cached = true,
                                                const std::string& plot_extra = "",
                                                const std::string& category_axis_extra = "") {
  std::string categories, values;
  // Point indexes count from 0 while labels and values count from 1: i = 0 gives Q1 and 10, i = 3
  // gives Q4 and 40. The ptCount of 4 in the caches below must match this loop.
  for (int i = 0; i < 4; ++i) {
    categories += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>Q" + std::to_string(i + 1) + "</c:v></c:pt>";
    values += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + std::to_string((i + 1) * 10) + "</c:v></c:pt>";
  }
  // Without `cached` the three caches drop out together and just the cell references remain, so
  // the series name, categories and values can come only from Sheet1. Axis ids 1 and 2 tie the
  // bars to the category and value axes, which also name each other as crossing; changing one id
  // means changing all its uses.
  const std::string xml =
      std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><c:chart>)") +
      "<c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>" + title +
      "</a:t></a:r></a:p></c:rich></c:tx><c:overlay val=\"0\"/></c:title><c:autoTitleDeleted val=\"0\"/>"
      R"(<c:plotArea><c:layout/><c:barChart><c:barDir val="col"/><c:grouping val="clustered"/><c:varyColors val="0"/><c:ser><c:idx val="0"/><c:order val="0"/>)"
      "<c:tx><c:strRef><c:f>Sheet1!$B$1</c:f>" +
      (cached ? R"(<c:strCache><c:ptCount val="1"/><c:pt idx="0"><c:v>Sales</c:v></c:pt></c:strCache>)" : "") +
      "</c:strRef></c:tx><c:cat><c:strRef><c:f>Sheet1!$A$2:$A$5</c:f>" +
      (cached ? "<c:strCache><c:ptCount val=\"4\"/>" + categories + "</c:strCache>" : "") +
      "</c:strRef></c:cat><c:val><c:numRef><c:f>Sheet1!$B$2:$B$5</c:f>" +
      (cached ? "<c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"4\"/>" + values + "</c:numCache>" : "") +
      R"(</c:numRef></c:val></c:ser><c:gapWidth val="150"/><c:axId val="1"/><c:axId val="2"/></c:barChart>)"
      R"(<c:catAx><c:axId val="1"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/><c:axPos val="b"/>)" +
      category_axis_extra +
      R"(<c:crossAx val="2"/></c:catAx><c:valAx><c:axId val="2"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/><c:axPos val="l"/><c:majorGridlines/>)"
      R"(<c:numFmt formatCode="General" sourceLinked="1"/><c:crossAx val="1"/></c:valAx>)" +
      plot_extra +
      R"(</c:plotArea><c:legend><c:legendPos val="b"/><c:overlay val="0"/></c:legend><c:plotVisOnly val="1"/></c:chart></c:chartSpace>)";
  // Returned as bytes so that it can be stored directly in DecoWorkbook::parts.
  return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

}  // namespace kestrevane::parser::xlsx::testing
