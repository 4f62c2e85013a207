/*
 * Builds run markup for floating drawings and footnote references, and the package that makes it
 * readable. The drawing builders describe one object twice, as DrawingML in mc:Choice and as VML
 * in mc:Fallback, so a reader that takes both branches meets any text in it twice. The fragments
 * use prefixes they do not declare; drawing_package() puts the namespaces on the document root and
 * adds the styles, theme, footnotes and relationships that go with them. Text is pasted in as it
 * is, so callers must escape it.
 */
#include "drawings_fixture.h"

namespace kestrevane::parser::docx::testing {

namespace {

// Pasted straight after the root element's name, so the string has to begin with white space; kA
// is placed after a space and needs none.
constexpr const char* kRootNamespaces = kDrawingRootNamespaces;
constexpr const char* kA = kDrawingMainNamespace;

// Opens a wp:anchor and leaves it open: the caller adds a:graphic and then the closing tag.
// Positions and sizes are in EMU, with offsets measured from the column and the paragraph. `wrap`
// and `extra` go between the effect extent and wp:docPr, since the schema fixes the order of these
// children.
std::string anchor_open(int id, const char* name, long x, long y, long cx, long cy, const std::string& wrap,
                        const std::string& extra = "") {
  // The id is joined on as digits, not added: 217 gives a relativeHeight of 25165217, and 5 gives
  // 251655.
  return "<wp:anchor distT=\"45720\" distB=\"45720\" distL=\"114300\" distR=\"114300\" simplePos=\"0\" "
         "relativeHeight=\"25165" + std::to_string(id) + "\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" "
         "allowOverlap=\"1\"><wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\"><wp:posOffset>" +
         std::to_string(x) + "</wp:posOffset></wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>" +
         std::to_string(y) + "</wp:posOffset></wp:positionV><wp:extent cx=\"" + std::to_string(cx) + "\" cy=\"" +
         std::to_string(cy) + "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>" + wrap + extra +
         "<wp:docPr id=\"" + std::to_string(id) + "\" name=\"" + name + "\"/><wp:cNvGraphicFramePr/>";
}

// Word's default shape style: outline and fill from accent 1, text in light 1.
constexpr const char* kShapeStyle =
    "<wps:style><a:lnRef idx=\"2\"><a:schemeClr val=\"accent1\"><a:shade val=\"50000\"/></a:schemeClr></a:lnRef>"
    "<a:fillRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:fillRef><a:effectRef idx=\"0\"><a:schemeClr "
    "val=\"accent1\"/></a:effectRef><a:fontRef idx=\"minor\"><a:schemeClr val=\"lt1\"/></a:fontRef></wps:style>";

}  // namespace

std::string text_run(const std::string& text, const std::string& rpr) {
  // An empty `rpr` leaves w:rPr out altogether. xml:space keeps the spaces at either end of the
  // text, which could otherwise be lost where runs meet.
  return "<w:r>" + (rpr.empty() ? std::string() : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t xml:space=\"preserve\">" +
         text + "</w:t></w:r>";
}

// The numbers of the two branches agree: 3200400 / 12700 = 252 pt from the left, 2360930 / 12700 =
// 185.9 pt wide and 1404620 / 12700 = 110.6 pt high. A change of size has to be made in the
// anchor's extent, in a:ext and in the VML style together.
std::string anchored_text_box(const std::string& paragraphs, const std::string& wrap, const std::string& extra_anchor) {
  return "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing>" +
         anchor_open(217, "Text Box 2", 3200400, 0, 2360930, 1404620, wrap, extra_anchor) +
         "<a:graphic " + kA + "><a:graphicData uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\">"
         "<wps:wsp><wps:cNvSpPr txBox=\"1\"><a:spLocks noChangeArrowheads=\"1\"/></wps:cNvSpPr><wps:spPr bwMode=\"auto\">"
         "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"2360930\" cy=\"1404620\"/></a:xfrm><a:prstGeom prst=\"rect\">"
         "<a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val=\"FFF2CC\"/></a:solidFill><a:ln w=\"9525\"><a:solidFill>"
         "<a:srgbClr val=\"000000\"/></a:solidFill><a:miter lim=\"800000\"/><a:headEnd/><a:tailEnd/></a:ln></wps:spPr>"
         "<wps:txbx><w:txbxContent>" + paragraphs + "</w:txbxContent></wps:txbx><wps:bodyPr rot=\"0\" vert=\"horz\" "
         "wrap=\"square\" lIns=\"91440\" tIns=\"45720\" rIns=\"91440\" bIns=\"45720\" anchor=\"t\" anchorCtr=\"0\">"
         "<a:noAutofit/></wps:bodyPr></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>"
         "<mc:Fallback><w:pict><v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
         "path=\"m,l,21600r21600,l21600,xe\"><v:stroke joinstyle=\"miter\"/><v:path gradientshapeok=\"t\" "
         "o:connecttype=\"rect\"/></v:shapetype><v:shape id=\"Text Box 2\" o:spid=\"_x0000_s1026\" type=\"#_x0000_t202\" "
         "style=\"position:absolute;margin-left:252pt;margin-top:0;width:185.9pt;height:110.6pt;z-index:251659264\" "
         "fillcolor=\"#fff2cc\"><v:textbox><w:txbxContent>" + paragraphs + "</w:txbxContent></v:textbox>"
         "<w10:wrap type=\"square\"/></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>";
}

// The offset of 4572000 / 12700 = 360 pt is the 5in of the fallback's margin. kShapeStyle asks for
// a fill and outline in accent 1, so the rectangle is red and without an outline only when the
// direct properties in wps:spPr win over the style.
std::string anchored_rectangle() {
  return "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing>" +
         anchor_open(5, "Rectangle 5", 4572000, 0, 914400, 457200, "<wp:wrapNone/>") + "<a:graphic " + kA +
         "><a:graphicData uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><wps:wsp>"
         "<wps:cNvSpPr/><wps:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"457200\"/></a:xfrm>"
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
         "<a:ln><a:noFill/></a:ln></wps:spPr>" + kShapeStyle +
         "<wps:bodyPr rot=\"0\" spcFirstLastPara=\"0\" vertOverflow=\"overflow\" horzOverflow=\"overflow\" "
         "vert=\"horz\" wrap=\"square\" lIns=\"91440\" tIns=\"45720\" rIns=\"91440\" bIns=\"45720\" anchor=\"ctr\">"
         "<a:prstTxWarp prst=\"textNoShape\"><a:avLst/></a:prstTxWarp><a:noAutofit/></wps:bodyPr></wps:wsp>"
         "</a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict><v:rect id=\"Rectangle 5\" "
         "o:spid=\"_x0000_s1027\" style=\"position:absolute;margin-left:5in;margin-top:0;width:1in;height:.5in;"
         "z-index:251660288\" fillcolor=\"red\" stroked=\"f\" strokeweight=\"1pt\"/></w:pict></mc:Fallback>"
         "</mc:AlternateContent></w:r>";
}

// The child extent equals the group's extent, so child coordinates need no scaling. The rectangle
// covers 0 to 1371600, and the arrow runs on from there for 1828800 to 3200400, the group's right
// edge. Its y of 457200 is half the height of 914400. The fallback holds just the rectangle, in
// units of 100 EMU: 13716 for 1371600.
std::string arrow_group(const std::string& text) {
  return "<w:r><mc:AlternateContent><mc:Choice Requires=\"wpg\"><w:drawing>" +
         anchor_open(3, "Group 3", 0, 0, 3200400, 914400, "<wp:wrapTopAndBottom/>") + "<a:graphic " + kA +
         "><a:graphicData uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup\"><wpg:wgp>"
         "<wpg:cNvGrpSpPr/><wpg:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"3200400\" cy=\"914400\"/>"
         "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"3200400\" cy=\"914400\"/></a:xfrm></wpg:grpSpPr>"
         "<wps:wsp><wps:cNvPr id=\"1\" name=\"Rectangle 1\"/><wps:cNvSpPr/><wps:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
         "<a:ext cx=\"1371600\" cy=\"914400\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:solidFill>"
         "<a:srgbClr val=\"DDEBF7\"/></a:solidFill><a:ln w=\"12700\"><a:solidFill><a:srgbClr val=\"2F5597\"/>"
         "</a:solidFill></a:ln></wps:spPr>" + kShapeStyle +
         "<wps:txbx><w:txbxContent><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:color w:val=\"000000\"/>"
         "</w:rPr><w:t>" + text + "</w:t></w:r></w:p></w:txbxContent></wps:txbx><wps:bodyPr rot=\"0\" vert=\"horz\" "
         "wrap=\"square\" lIns=\"91440\" tIns=\"45720\" rIns=\"91440\" bIns=\"45720\" anchor=\"ctr\"><a:noAutofit/>"
         "</wps:bodyPr></wps:wsp><wps:wsp><wps:cNvPr id=\"2\" name=\"Straight Arrow Connector 2\"/><wps:cNvCnPr/>"
         "<wps:spPr><a:xfrm><a:off x=\"1371600\" y=\"457200\"/><a:ext cx=\"1828800\" cy=\"0\"/></a:xfrm><a:prstGeom "
         "prst=\"straightConnector1\"><a:avLst/></a:prstGeom><a:ln w=\"19050\"><a:solidFill><a:srgbClr val=\"C00000\"/>"
         "</a:solidFill><a:tailEnd type=\"triangle\"/></a:ln></wps:spPr><wps:bodyPr/></wps:wsp></wpg:wgp>"
         "</a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict><v:group id=\"Group 3\" "
         "style=\"position:absolute;margin-left:0;margin-top:0;width:252pt;height:1in;z-index:251661312\" "
         "coordsize=\"32004,9144\"><v:rect id=\"Rectangle 1\" style=\"position:absolute;width:13716;height:9144\">"
         "<v:textbox><w:txbxContent><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:txbxContent></v:textbox>"
         "</v:rect></v:group></w:pict></mc:Fallback></mc:AlternateContent></w:r>";
}

// The id should match a w:footnote passed to drawing_package(), which takes -1 and 0 for the
// separators, so notes start at 1. The run style named here is defined there too.
std::string footnote_reference(int id) {
  return "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteReference w:id=\"" +
         std::to_string(id) + "\"/></w:r>";
}

Parts drawing_package(const std::string& body, const std::string& footnotes) {
  Parts parts = word_package(body);
  std::string document = document_xml(body);
  // The root's start tag up to, but not including, its closing bracket. The search relies on
  // w:body following the root directly, with no white space between them.
  const std::string plain_root = document.substr(document.find("<w:document"), document.find("><w:body>") -
                                                                                   document.find("<w:document"));
  // The whole start tag is replaced, so kRootNamespaces must also supply any declaration of the
  // plain root that the body uses.
  document.replace(document.find(plain_root), plain_root.size(), std::string("<w:document") + kRootNamespaces);
  parts["word/document.xml"] = document;

  std::string& styles = parts["word/styles.xml"];
  // Goes in just before the closing tag, so the styles already there stay. The size of 20 is in
  // half-points, which makes 10 pt, and a line of 240 with the auto rule is single spacing.
  styles.insert(styles.rfind("</w:styles>"),
                "<w:style w:type=\"paragraph\" w:styleId=\"FootnoteText\"><w:name w:val=\"footnote text\"/>"
                "<w:basedOn w:val=\"Normal\"/><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>"
                "</w:pPr><w:rPr><w:sz w:val=\"20\"/></w:rPr></w:style>"
                "<w:style w:type=\"character\" w:styleId=\"FootnoteReference\"><w:name w:val=\"footnote reference\"/>"
                "<w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr></w:style>");
  parts["word/theme/theme1.xml"] = office_theme();
  parts["word/footnotes.xml"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:footnotes "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
      "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r><w:continuationSeparator/></w:r></w:p>"
      "</w:footnote>" + footnotes + "</w:footnotes>";
  std::string& rels = parts["word/_rels/document.xml.rels"];
  // A reader finds these parts through their relationships, so the theme and the footnotes need
  // entries here. word_package() must leave rId4 and rId5 unused, because ids are unique within
  // one relationships part.
  rels.insert(rels.rfind("</Relationships>"),
              "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
              "footnotes\" Target=\"footnotes.xml\"/><Relationship Id=\"rId5\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme\" "
              "Target=\"theme/theme1.xml\"/>");
  return parts;
}

}  // namespace kestrevane::parser::docx::testing
