/*
 * Builds the WordprocessingML for floating shapes by joining strings, and the package that carries
 * them in a header and footer. Each floating_* function gets its opening from anchor_open, adds
 * its own graphic and closes the elements left open. The text box and rectangle also carry a VML
 * fallback. They share one counter that gives every drawing its id, so the output depends on how
 * many were made before. header_footer_package then ties the parts together through relationships
 * and content types.
 */
#include "header_drawings_fixture.h"

namespace kestrevane::parser::docx::testing {

namespace {

// Written directly after an element name such as "<w:hdr", so the constant has to begin with a
// space. The drawing namespace below follows a space already in the text.
constexpr const char* kNamespaces = kDrawingRootNamespaces;
constexpr const char* kDrawingA = kDrawingMainNamespace;

// Raised before use, so the first drawing gets 11. It is not reset between tests, which keeps ids
// distinct within a process but makes their exact values unfit to assert on.
int next_id = 10;

// Leaves wp:anchor open for the caller to add the graphic and the closing tag. Without a stated
// relativeHeight the id is appended to a fixed prefix, so later drawings stand higher: 11 gives
// 251611 and 12 gives 251612. The order holds when the id gains a digit, 251699 being followed by
// 2516100.
std::string anchor_open(const Anchor& a, const char* name) {
  const std::string id = std::to_string(++next_id);
  return std::string("<wp:anchor distT=\"0\" distB=\"0\" distL=\"114300\" distR=\"114300\" simplePos=\"0\" "
                     "relativeHeight=\"") + (a.relative_height ? std::to_string(*a.relative_height) : "2516" + id) +
         "\" behindDoc=\"" + (a.behind ? "1" : "0") +
         "\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\"><wp:simplePos x=\"0\" y=\"0\"/>"
         "<wp:positionH relativeFrom=\"" + a.h_from + "\">" + a.h_position + "</wp:positionH><wp:positionV "
         "relativeFrom=\"" + a.v_from + "\">" + a.v_position + "</wp:positionV><wp:extent cx=\"" +
         std::to_string(a.cx) + "\" cy=\"" + std::to_string(a.cy) +
         "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>" + a.wrap + "<wp:docPr id=\"" + id + "\" name=\"" +
         name + " " + id + "\"" + (a.hidden ? " hidden=\"1\"" : "") + "/><wp:cNvGraphicFramePr/>";
}

// Repeats the anchor's extent as the shape's own size, so the shape fills its anchor with no
// scaling. The offset stays zero because the position belongs to the anchor.
std::string xfrm(const Anchor& a) {
  return "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + std::to_string(a.cx) + "\" cy=\"" + std::to_string(a.cy) +
         "\"/></a:xfrm>";
}

// Style for the fallback shape, carrying the size only; its margins are zero whatever the anchor's
// position. The division is by whole numbers: 914400 gives 72 pt, and a part of a point is
// dropped.
std::string vml_style(const Anchor& a) {
  return "position:absolute;margin-left:0;margin-top:0;width:" + std::to_string(a.cx / 12700) + "pt;height:" +
         std::to_string(a.cy / 12700) + "pt;z-index:251659264";
}

}  // namespace

// For a place given in points multiply by 12700, so 18 pt is 228600.
std::string offset(long emu) { return "<wp:posOffset>" + std::to_string(emu) + "</wp:posOffset>"; }
std::string aligned(const char* keyword) { return std::string("<wp:align>") + keyword + "</wp:align>"; }

// The paragraphs are written twice, once in the choice and once in the fallback, so a reader that
// took both branches would show the text twice. `body_pr` goes raw into the attributes of
// wps:bodyPr; the default names no insets, which leaves the standard ones in force.
std::string floating_text_box(const Anchor& anchor, const std::string& paragraphs, const std::string& body_pr) {
  return "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing>" + anchor_open(anchor, "Text Box") +
         "<a:graphic " + kDrawingA + "><a:graphicData uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\">"
         "<wps:wsp><wps:cNvSpPr txBox=\"1\"/><wps:spPr>" + xfrm(anchor) +
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val=\"FFFFFF\"/></a:solidFill>"
         "<a:ln w=\"6350\"><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></a:ln></wps:spPr>"
         "<wps:txbx><w:txbxContent>" + paragraphs + "</w:txbxContent></wps:txbx><wps:bodyPr rot=\"0\" vert=\"horz\" " +
         body_pr + "><a:noAutofit/></wps:bodyPr></wps:wsp></a:graphicData></a:graphic>" + anchor.relative_size +
         "</wp:anchor></w:drawing>"
         "</mc:Choice><mc:Fallback><w:pict><v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
         "path=\"m,l,21600r21600,l21600,xe\"/><v:shape id=\"Text Box\" type=\"#_x0000_t202\" style=\"" +
         vml_style(anchor) + "\"><v:textbox><w:txbxContent>" + paragraphs +
         "</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>";
}

// A given `fill` is stated on the shape along with an explicit absence of outline, both of which
// override the wps:style that is written in either case. With an empty `fill` only that style
// speaks, so its references must be resolved against the theme: line index 2 is the second entry
// of the line list, 12700 EMU or 1 pt.
std::string floating_rectangle(const Anchor& anchor, const std::string& fill) {
  return "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing>" + anchor_open(anchor, "Rectangle") +
         "<a:graphic " + kDrawingA + "><a:graphicData uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\">"
         "<wps:wsp><wps:cNvSpPr/><wps:spPr>" + xfrm(anchor) +
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>" +
         (fill.empty() ? std::string()
                       : "<a:solidFill><a:srgbClr val=\"" + fill + "\"/></a:solidFill><a:ln><a:noFill/></a:ln>") +
         "</wps:spPr><wps:style><a:lnRef idx=\"2\"><a:schemeClr "
         "val=\"accent1\"><a:shade val=\"50000\"/></a:schemeClr></a:lnRef><a:fillRef idx=\"1\"><a:schemeClr "
         "val=\"accent1\"/></a:fillRef><a:effectRef idx=\"0\"><a:schemeClr val=\"accent1\"/></a:effectRef><a:fontRef "
         "idx=\"minor\"><a:schemeClr val=\"lt1\"/></a:fontRef></wps:style><wps:bodyPr rot=\"0\" vert=\"horz\" "
         "wrap=\"square\" anchor=\"ctr\"><a:noAutofit/></wps:bodyPr></wps:wsp></a:graphicData></a:graphic></wp:anchor>"
         "</w:drawing></mc:Choice><mc:Fallback><w:pict><v:rect id=\"Rectangle\" style=\"" + vml_style(anchor) +
         "\" fillcolor=\"#" + (fill.empty() ? std::string("4472C4") : fill) + "\" stroked=\"f\"/></w:pict></mc:Fallback></mc:AlternateContent></w:r>";
}

std::string floating_picture(const Anchor& anchor, const std::string& rid) {
  // Peeks at the id that anchor_open is about to take, so the picture and its anchor carry the
  // same number. It must be read before that call; afterwards the sum would be one too high.
  const std::string id = std::to_string(next_id + 1);
  return "<w:r><w:drawing>" + anchor_open(anchor, "Picture") + "<a:graphic " + kDrawingA +
         "><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic "
         "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr id=\"" +
         id + "\" name=\"picture" + id + ".png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" +
         rid + "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr>" + xfrm(anchor) +
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>"
         "</wp:anchor></w:drawing></w:r>";
}

// An empty `header` or `footer` leaves out the reference, the relationship and the part together,
// since a reference without its relationship would point nowhere.
Parts header_footer_package(const std::string& body, const std::string& header, const std::string& footer) {
  std::string section = "<w:sectPr>";
  if (!header.empty()) section += "<w:headerReference w:type=\"default\" r:id=\"rIdH1\"/>";
  if (!footer.empty()) section += "<w:footerReference w:type=\"default\" r:id=\"rIdF1\"/>";
  // A Letter page of 612 by 792 pt with 72 pt margins, the header and footer 36 pt from the edges.
  // The references come first because the schema wants them ahead of the page size.
  section +=
      "<w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
      "w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/><w:cols w:space=\"720\"/></w:sectPr>";
  // The section properties go after the body text, where they govern the whole document as its
  // last section.
  Parts parts = word_package(body + section);
  // This reference is held while further parts are added below, so Parts must be a container whose
  // references survive insertion.
  std::string& rels = parts["word/_rels/document.xml.rels"];
  std::string more;
  // The id has to equal the one in the headerReference above; it is the only link between the
  // section and the part.
  if (!header.empty()) {
    more += "<Relationship Id=\"rIdH1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
            "Target=\"header1.xml\"/>";
    parts["word/header1.xml"] = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:hdr") +
                                kNamespaces + ">" + header + "</w:hdr>";
  }
  if (!footer.empty()) {
    more += "<Relationship Id=\"rIdF1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
            "Target=\"footer1.xml\"/>";
    parts["word/footer1.xml"] = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:ftr") +
                                kNamespaces + ">" + footer + "</w:ftr>";
  }
  // Goes in just before the closing tag, so relationships already there are kept. The tag must
  // exist: rfind would otherwise return npos and insert would throw.
  rels.insert(rels.rfind("</Relationships>"), more);
  std::string& types = parts["[Content_Types].xml"];
  types.insert(types.rfind("</Types>"),
               "<Override PartName=\"/word/header1.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>"
               "<Override PartName=\"/word/footer1.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>");
  // Word's theme: the colour scheme and the three line styles shape styles refer to.
  parts["word/theme/theme1.xml"] = office_theme(
      "<a:fmtScheme name=\"Office\"><a:lnStyleLst><a:ln w=\"6350\"/><a:ln w=\"12700\"/><a:ln w=\"19050\"/>"
      "</a:lnStyleLst></a:fmtScheme>");
  return parts;
}

}  // namespace kestrevane::parser::docx::testing
