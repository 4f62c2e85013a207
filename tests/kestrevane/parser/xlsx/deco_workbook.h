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

inline constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* kXdr = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
inline constexpr const char* kA = "http://schemas.openxmlformats.org/drawingml/2006/main";

inline std::vector<std::uint8_t> solid_png(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                                           std::uint8_t b, std::uint8_t a = 255) {
  auto picture = qv::image::blank_picture(width, height, qv::image::Layout::Rgba);
  for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
    picture.pixels[i] = r;
    picture.pixels[i + 1] = g;
    picture.pixels[i + 2] = b;
    picture.pixels[i + 3] = a;
  }
  return qv::image::encode_png(picture).value();
}

inline std::uint32_t crc32_of(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A valid small PNG whose header claims other dimensions (CRC fixed up).
inline std::vector<std::uint8_t> png_claiming(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> png = solid_png(2, 2, 0, 0, 255);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  put32(16, width);
  put32(20, height);
  put32(29, crc32_of(png.data() + 12, 17));
  return png;
}

struct DecoSheet {
  std::string name;
  std::string body;     // children of `worksheet`, `drawing` element included when wanted
  std::string drawing;  // children of `wsDr`; empty: no drawing part
  std::map<std::string, std::string> drawing_targets;  // rId -> target from the drawing
};

struct DecoWorkbook {
  std::vector<DecoSheet> sheets;
  std::string dxfs;           // `dxf` elements
  std::string defined_names;  // `definedName` elements
  std::map<std::string, std::vector<std::uint8_t>> parts;  // extra parts (media, charts)
  bool theme = true;

  std::vector<std::uint8_t> bytes() const {
    qv::zip::Writer zip;
    std::string workbook = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><workbook xmlns=\"") +
                           kMain + "\" xmlns:r=\"" + kRel + "\"><sheets>";
    std::string rels = R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      workbook += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
      rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + kRel + "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
      (void)zip.add("xl/worksheets/sheet" + n + ".xml",
                    std::string("<worksheet xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel + "\">" + sheets[i].body +
                        "</worksheet>");
      if (sheets[i].drawing.empty()) continue;
      (void)zip.add("xl/worksheets/_rels/sheet" + n + ".xml.rels",
                    std::string(R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)") +
                        "<Relationship Id=\"rId1\" Type=\"" + kRel + "/drawing\" Target=\"../drawings/drawing" + n +
                        ".xml\"/></Relationships>");
      (void)zip.add("xl/drawings/drawing" + n + ".xml", std::string("<xdr:wsDr xmlns:xdr=\"") + kXdr +
                                                             "\" xmlns:a=\"" + kA + "\" xmlns:r=\"" + kRel + "\">" +
                                                             sheets[i].drawing + "</xdr:wsDr>");
      std::string drawing_rels = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
      for (const auto& [id, target] : sheets[i].drawing_targets) {
        const bool chart = target.find("chart") != std::string::npos;
        drawing_rels += "<Relationship Id=\"" + id + "\" Type=\"" + kRel + (chart ? "/chart" : "/image") +
                        "\" Target=\"" + target + "\"/>";
      }
      (void)zip.add("xl/drawings/_rels/drawing" + n + ".xml.rels", drawing_rels + "</Relationships>");
    }
    workbook += "</sheets>";
    if (!defined_names.empty()) workbook += "<definedNames>" + defined_names + "</definedNames>";
    workbook += "</workbook>";
    const std::size_t n = sheets.size();
    rels += "<Relationship Id=\"rId" + std::to_string(n + 1) + "\" Type=\"" + kRel + "/styles\" Target=\"styles.xml\"/>";
    if (theme) {
      rels += "<Relationship Id=\"rId" + std::to_string(n + 2) + "\" Type=\"" + kRel +
              "/theme\" Target=\"theme/theme1.xml\"/>";
    }
    rels += "</Relationships>";
    (void)zip.add("xl/workbook.xml", workbook);
    (void)zip.add("xl/_rels/workbook.xml.rels", rels);
    (void)zip.add("xl/styles.xml",
                  std::string("<styleSheet xmlns=\"") + kMain +
                      R"("><fonts count="1"><font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font></fonts>)"
                      R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
                      R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
                      R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
                      R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
                      R"(<dxfs count="4">)" + dxfs + "</dxfs></styleSheet>");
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
                        R"(<a:fontScheme name="Office"><a:majorFont><a:latin typeface="Calibri Light"/></a:majorFont>)"
                        R"(<a:minorFont><a:latin typeface="Calibri"/></a:minorFont></a:fontScheme>)"
                        R"(<a:fmtScheme name="Office"><a:lnStyleLst><a:ln w="6350" cap="rnd"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:bevel/></a:ln>)"
                        R"(<a:ln w="12700"><a:miter lim="800000"/></a:ln><a:ln w="19050"/></a:lnStyleLst></a:fmtScheme>)"
                        R"(</a:themeElements></a:theme>)");
    }
    for (const auto& [name, data] : parts) (void)zip.add(name, data);
    auto out = zip.finish();
    return out ? std::vector<std::uint8_t>(out->begin(), out->end()) : std::vector<std::uint8_t>{};
  }
};

inline std::string number_cell(const std::string& ref, double v) {
  return "<c r=\"" + ref + "\"><v>" + std::to_string(v) + "</v></c>";
}

// A one-cell anchored picture at 0-based (column, row), size in EMU.
inline std::string picture_anchor(int column, int row, long cx, long cy, const std::string& id,
                                  const std::string& blip_children = "") {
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
  auto marker = [](const char* tag, int c, int r) {
    return std::string("<xdr:") + tag + "><xdr:col>" + std::to_string(c) + "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" +
           std::to_string(r) + "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:" + tag + ">";
  };
  return "<xdr:twoCellAnchor>" + marker("from", c0, r0) + marker("to", c1, r1) +
         "<xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"3\" name=\"TextBox 2\"/><xdr:cNvSpPr txBox=\"1\"/></xdr:nvSpPr>"
         "<xdr:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1\" cy=\"1\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>" +
         shape_props + "</xdr:spPr><xdr:txBody><a:bodyPr vertOverflow=\"clip\" rtlCol=\"0\" anchor=\"t\"/><a:lstStyle/>" + paragraphs +
         "</xdr:txBody></xdr:sp><xdr:clientData/></xdr:twoCellAnchor>";
}

}  // namespace kestrevane::parser::xlsx::testing
