/*
 * Builds the XML of a SmartArt diagram and files it into a map of package parts. The text helpers
 * make single shapes, data points and connections, from which the public functions assemble the
 * drawing run for the body, the laid-out drawing part, and the data, layout, style and colour
 * parts. What ties these together are relationship ids: the run and the added relationships derive
 * them from the same base id, and the data model names the drawing part by its own id. The package
 * must already have its content types and document relationships, because new entries are inserted
 * before the closing tags there.
 */
#include "smartart_fixture.h"

namespace kestrevane::parser::docx::testing {

namespace {

// These namespace declarations are whole attributes, spliced into start tags. Any fragment that
// uses a prefix relies on an enclosing element having declared it.
constexpr const char* kWp = "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"";
constexpr const char* kXmlnsA = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";
constexpr const char* kDgm = "xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\"";
constexpr const char* kDsp = "xmlns:dsp=\"http://schemas.microsoft.com/office/drawing/2008/diagram\"";
constexpr const char* kXmlnsR = "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
// Ends in a slash so that the bare relationship name can be appended.
constexpr const char* kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// One point is 12700 EMU, so 3.5 pt becomes 44450. The cast drops any fraction of an EMU.
std::string emu(double pt) { return std::to_string(static_cast<long>(pt * 12700)); }

// All four arguments are in points; the XML holds EMU.
std::string xfrm(double x, double y, double w, double h) {
  return "<a:xfrm><a:off x=\"" + emu(x) + "\" y=\"" + emu(y) + "\"/><a:ext cx=\"" + emu(w) + "\" cy=\"" + emu(h) +
         "\"/></a:xfrm>";
}

// Shared by boxes and arrows. Its font reference makes text take the theme colour lt1 unless a run
// states its own.
constexpr const char* kNodeStyle =
    "<dsp:style><a:lnRef idx=\"2\"><a:scrgbClr r=\"0\" g=\"0\" b=\"0\"/></a:lnRef><a:fillRef idx=\"1\"><a:scrgbClr "
    "r=\"0\" g=\"0\" b=\"0\"/></a:fillRef><a:effectRef idx=\"0\"><a:scrgbClr r=\"0\" g=\"0\" b=\"0\"/></a:effectRef>"
    "<a:fontRef idx=\"minor\"><a:schemeClr val=\"lt1\"/></a:fontRef></dsp:style>";

// A rounded box of 120 x 72 pt with its corner at (x, y). `text` goes into the XML as it stands,
// so it must already be escaped.
std::string box(int id, double x, double y, const std::string& text) {
  std::string body;
  // Without text both the text body and its frame are left out, so an empty box is an outline
  // alone. With text, the frame lies 3.5 pt inside the box on each side, 113 x 65 pt, which puts
  // its centre on the box's own: 3.5 + 56.5 = 60 across and 3.5 + 32.5 = 36 down.
  if (!text.empty()) {
    body = "<dsp:txBody><a:bodyPr spcFirstLastPara=\"0\" vert=\"horz\" wrap=\"square\" lIns=\"76200\" tIns=\"76200\" "
           "rIns=\"76200\" bIns=\"76200\" numCol=\"1\" spcCol=\"1270\" anchor=\"ctr\" anchorCtr=\"0\"><a:noAutofit/>"
           "</a:bodyPr><a:lstStyle/><a:p><a:pPr marL=\"0\" lvl=\"0\" indent=\"0\" algn=\"ctr\" defTabSz=\"889000\">"
           "<a:lnSpc><a:spcPct val=\"90000\"/></a:lnSpc><a:spcBef><a:spcPct val=\"0\"/></a:spcBef><a:spcAft><a:spcPct "
           "val=\"35000\"/></a:spcAft></a:pPr><a:r><a:rPr lang=\"en-US\" sz=\"2000\" kern=\"1200\"/><a:t>" + text +
           "</a:t></a:r></a:p></dsp:txBody><dsp:txXfrm><a:off x=\"" + emu(x + 3.5) + "\" y=\"" + emu(y + 3.5) +
           "\"/><a:ext cx=\"" + emu(113) + "\" cy=\"" + emu(65) + "\"/></dsp:txXfrm>";
  }
  // The remainder keeps the id to the one digit that completes the GUID's last group, so ids ten
  // apart give the same modelId.
  return "<dsp:sp modelId=\"{B0000000-0000-0000-0000-00000000000" + std::to_string(id % 10) + "}\"><dsp:nvSpPr>"
         "<dsp:cNvPr id=\"0\" name=\"\"/><dsp:cNvSpPr/></dsp:nvSpPr><dsp:spPr>" + xfrm(x, y, 120, 72) +
         "<a:prstGeom prst=\"roundRect\"><a:avLst><a:gd name=\"adj\" fmla=\"val 10000\"/></a:avLst></a:prstGeom>"
         "<a:solidFill><a:schemeClr val=\"accent1\"><a:hueOff val=\"0\"/><a:satOff val=\"0\"/><a:lumOff val=\"0\"/>"
         "<a:alphaOff val=\"0\"/></a:schemeClr></a:solidFill><a:ln w=\"12700\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\">"
         "<a:solidFill><a:schemeClr val=\"lt1\"/></a:solidFill><a:prstDash val=\"solid\"/><a:miter lim=\"800000\"/>"
         "</a:ln><a:effectLst/></dsp:spPr>" + kNodeStyle + body + "</dsp:sp>";
}

// 24 x 30 pt at a fixed top of 111 pt, so its middle is at 126 pt, level with the middle of a box
// whose top is at 90 pt (90 + 36).
std::string arrow(double x) {
  return "<dsp:sp modelId=\"{A0000000-0000-0000-0000-000000000001}\"><dsp:nvSpPr><dsp:cNvPr id=\"0\" name=\"\"/>"
         "<dsp:cNvSpPr/></dsp:nvSpPr><dsp:spPr>" + xfrm(x, 111, 24, 30) +
         "<a:prstGeom prst=\"rightArrow\"><a:avLst><a:gd name=\"adj1\" fmla=\"val 60000\"/><a:gd name=\"adj2\" "
         "fmla=\"val 50000\"/></a:avLst></a:prstGeom><a:solidFill><a:schemeClr val=\"accent1\"><a:tint val=\"60000\"/>"
         "</a:schemeClr></a:solidFill><a:ln><a:noFill/></a:ln><a:effectLst/></dsp:spPr>" + kNodeStyle + "</dsp:sp>";
}

// `id` must be the id that a connection names as its destination, as this is how the point is
// attached to the document node.
std::string data_point(const std::string& id, const std::string& text) {
  return "<dgm:pt modelId=\"" + id + "\"><dgm:prSet phldrT=\"[Text]\"/><dgm:spPr/><dgm:t><a:bodyPr/><a:lstStyle/>"
         "<a:p><a:r><a:rPr lang=\"en-US\"/><a:t>" + text + "</a:t></a:r></a:p></dgm:t></dgm:pt>";
}

// Links the document node to `dest`. `n` is both the order among the siblings and the last digit
// of the GUID's first group, so it has to be a single digit.
std::string connection(int n, const std::string& dest) {
  return "<dgm:cxn modelId=\"{C000000" + std::to_string(n) + "-0000-0000-0000-000000000000}\" "
         "srcId=\"{D0000000-0000-0000-0000-000000000000}\" destId=\"" + dest + "\" srcOrd=\"" + std::to_string(n) +
         "\" destOrd=\"0\"/>";
}

// `name` is the part's path without a leading slash, which is added here because content types
// name parts from the package root. If the closing tag is missing, rfind gives npos and the insert
// throws.
void add_override(Parts& parts, const std::string& name, const std::string& type) {
  std::string& types = parts["[Content_Types].xml"];
  types.insert(types.rfind("</Types>"), "<Override PartName=\"/" + name + "\" ContentType=\"" + type + "\"/>");
}

}  // namespace

std::string smartart_drawing(const std::string& dm, long cx, long cy, const std::string& anchor_position,
                             const std::string& wrap) {
  // Kept apart from the graphic below because in an anchor the wrap element stands between the
  // effect extent and the docPr.
  const std::string size = "<wp:extent cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) +
                           "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>";
  // The suffixes l, q and c for layout, quick style and colours must match the ids that
  // add_smartart_parts registers for the same `dm`.
  const std::string graphic =
      "<wp:docPr id=\"1\" name=\"Diagram 1\"/><wp:cNvGraphicFramePr/><a:graphic " + std::string(kXmlnsA) +
      "><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\"><dgm:relIds " + kDgm + " " +
      kXmlnsR + " r:dm=\"" + dm + "\" r:lo=\"" + dm + "l\" r:qs=\"" + dm + "q\" r:cs=\"" + dm + "c\"/></a:graphicData>"
      "</a:graphic>";
  if (anchor_position.empty()) {
    return "<w:r><w:rPr><w:noProof/></w:rPr><w:drawing><wp:inline " + std::string(kWp) +
           " distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">" + size + graphic + "</wp:inline></w:drawing></w:r>";
  }
  // Word closes an anchor with its relative sizes, numbers that are no position.
  return "<w:r><w:rPr><w:noProof/></w:rPr><w:drawing><wp:anchor " + std::string(kWp) +
         " xmlns:wp14=\"http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing\""
         " distT=\"0\" distB=\"0\" distL=\"114300\" distR=\"114300\" simplePos=\"0\" relativeHeight=\"251659264\" "
         "behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\"><wp:simplePos x=\"0\" y=\"0\"/>" +
         anchor_position + size + wrap + graphic +
         "<wp14:sizeRelH relativeFrom=\"margin\"><wp14:pctWidth>0</wp14:pctWidth></wp14:sizeRelH>"
         "<wp14:sizeRelV relativeFrom=\"margin\"><wp14:pctHeight>0</wp14:pctHeight></wp14:sizeRelV>"
         "</wp:anchor></w:drawing></w:r>";
}

// The boxes span 0 to 120, 156 to 276 and 312 to 432 pt. Each 36 pt gap holds a 24 pt arrow with 6
// pt free on both sides: 126 to 150 and 282 to 306.
std::string smartart_drawing_part(int extra_boxes) {
  std::string shapes = box(1, 0, 90, "Plan") + arrow(126) + box(2, 156, 90, "Build") + arrow(282) +
                       box(3, 312, 90, "Ship");
  // The extra boxes all lie on the same spot and carry no text, so they add to the number of
  // shapes without changing the words of the diagram.
  for (int i = 0; i < extra_boxes; ++i) shapes += box(4 + i, 0, 170, "");
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<dsp:drawing " + std::string(kDgm) + " " +
         kDsp + " " + kXmlnsA + "><dsp:spTree><dsp:nvGrpSpPr><dsp:cNvPr id=\"0\" name=\"\"/><dsp:cNvGrpSpPr/>"
         "</dsp:nvGrpSpPr><dsp:grpSpPr/>" + shapes + "</dsp:spTree></dsp:drawing>";
}

// `target` is resolved from the folder of the document part, so a part in word/diagrams is given
// as "diagrams/...". Nothing checks for an `id` already in use, so callers must choose distinct
// ones.
void add_relationship(Parts& parts, const std::string& id, const std::string& type, const std::string& target) {
  std::string& rels = parts["word/_rels/document.xml.rels"];
  rels.insert(rels.rfind("</Relationships>"),
              "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>");
}

// A second diagram in the same package needs its own `n`, or it overwrites the first one's parts,
// and its own `dm` and `drawing_id`, or the relationship ids repeat.
void add_smartart_parts(Parts& parts, const std::string& dm, const std::string& drawing_id, int n,
                        const std::string& drawing_part) {
  const std::string number = std::to_string(n);
  const std::string folder = "word/diagrams/";
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  // The points repeat the texts of the standard drawing part, and the three connections hang them
  // under the document node in the order 0, 1, 2. The extension at the end holds the one link from
  // the data model to the drawing; its relId is an id among the document's relationships, not
  // among any of the data part's own.
  parts[folder + "data" + number + ".xml"] =
      head + "<dgm:dataModel " + kDgm + " " + kXmlnsA + "><dgm:ptLst>"
      "<dgm:pt modelId=\"{D0000000-0000-0000-0000-000000000000}\" type=\"doc\">"
      "<dgm:prSet loTypeId=\"urn:microsoft.com/office/officeart/2005/8/layout/process1\" loCatId=\"process\" "
      "qsTypeId=\"urn:microsoft.com/office/officeart/2005/8/quickstyle/simple1\" qsCatId=\"simple\" "
      "csTypeId=\"urn:microsoft.com/office/officeart/2005/8/colors/accent1_2\" csCatId=\"accent1\" phldr=\"0\"/>"
      "<dgm:spPr/><dgm:t><a:bodyPr/><a:lstStyle/><a:p><a:endParaRPr lang=\"en-US\"/></a:p></dgm:t>"
      "</dgm:pt>" + data_point("{E1}", "Plan") + data_point("{E2}", "Build") + data_point("{E3}", "Ship") +
      "</dgm:ptLst><dgm:cxnLst>" + connection(0, "{E1}") + connection(1, "{E2}") + connection(2, "{E3}") +
      "</dgm:cxnLst><dgm:bg/><dgm:whole/><dgm:extLst><a:ext uri=\"http://schemas.microsoft.com/office/drawing/2008/"
      "diagram\"><dsp:dataModelExt " + kDsp + " relId=\"" + drawing_id +
      "\" minVer=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\"/></a:ext></dgm:extLst></dgm:dataModel>";
  // The layout, quick style and colour parts are cut down to one node or label each. Their
  // uniqueIds equal the loTypeId, qsTypeId and csTypeId that the data model's document node
  // states.
  parts[folder + "layout" + number + ".xml"] =
      head + "<dgm:layoutDef " + kDgm + " " + kXmlnsA + " uniqueId=\"urn:microsoft.com/office/officeart/2005/8/layout/"
      "process1\"><dgm:title val=\"\"/><dgm:desc val=\"\"/><dgm:catLst><dgm:cat type=\"process\" pri=\"1000\"/>"
      "</dgm:catLst><dgm:layoutNode name=\"Name0\"><dgm:alg type=\"lin\"/><dgm:shape " + kXmlnsR +
      " r:blip=\"\"><dgm:adjLst/></dgm:shape></dgm:layoutNode></dgm:layoutDef>";
  parts[folder + "quickStyle" + number + ".xml"] =
      head + "<dgm:styleDef " + kDgm + " " + kXmlnsA + " uniqueId=\"urn:microsoft.com/office/officeart/2005/8/quickstyle/"
      "simple1\"><dgm:title val=\"\"/><dgm:desc val=\"\"/><dgm:catLst><dgm:cat type=\"simple\" pri=\"10100\"/>"
      "</dgm:catLst><dgm:styleLbl name=\"node1\"><dgm:sp3d/><dgm:txPr/><dgm:style><a:lnRef idx=\"2\"><a:scrgbClr "
      "r=\"0\" g=\"0\" b=\"0\"/></a:lnRef><a:fillRef idx=\"1\"><a:scrgbClr r=\"0\" g=\"0\" b=\"0\"/></a:fillRef>"
      "<a:effectRef idx=\"0\"><a:scrgbClr r=\"0\" g=\"0\" b=\"0\"/></a:effectRef><a:fontRef idx=\"minor\"><a:schemeClr "
      "val=\"lt1\"/></a:fontRef></dgm:style></dgm:styleLbl></dgm:styleDef>";
  parts[folder + "colors" + number + ".xml"] =
      head + "<dgm:colorsDef " + kDgm + " " + kXmlnsA + " uniqueId=\"urn:microsoft.com/office/officeart/2005/8/colors/"
      "accent1_2\"><dgm:title val=\"\"/><dgm:desc val=\"\"/><dgm:catLst><dgm:cat type=\"accent1\" pri=\"11200\"/>"
      "</dgm:catLst><dgm:styleLbl name=\"node1\"><dgm:fillClrLst meth=\"repeat\"><a:schemeClr val=\"accent1\"/>"
      "</dgm:fillClrLst><dgm:linClrLst meth=\"repeat\"><a:schemeClr val=\"lt1\"/></dgm:linClrLst><dgm:effectClrLst/>"
      "<dgm:txLinClrLst/><dgm:txFillClrLst meth=\"repeat\"><a:schemeClr val=\"lt1\"/></dgm:txFillClrLst>"
      "<dgm:txEffectClrLst/></dgm:styleLbl></dgm:colorsDef>";
  // Stored as given, so a test can pass a drawing with more or different shapes while the data
  // model stays the same.
  parts[folder + "drawing" + number + ".xml"] = drawing_part;

  add_relationship(parts, dm, std::string(kRelBase) + "diagramData", "diagrams/data" + number + ".xml");
  add_relationship(parts, dm + "l", std::string(kRelBase) + "diagramLayout", "diagrams/layout" + number + ".xml");
  add_relationship(parts, dm + "q", std::string(kRelBase) + "diagramQuickStyle",
                   "diagrams/quickStyle" + number + ".xml");
  add_relationship(parts, dm + "c", std::string(kRelBase) + "diagramColors", "diagrams/colors" + number + ".xml");
  // The drawing's relationship has a Microsoft type of its own, outside the common base used for
  // the other four.
  add_relationship(parts, drawing_id, "http://schemas.microsoft.com/office/2007/relationships/diagramDrawing",
                   "diagrams/drawing" + number + ".xml");
  // The content type for the quick style says "diagramStyle" where its relationship type says
  // "diagramQuickStyle". The drawing part again has a type outside this common prefix.
  const std::string ml = "application/vnd.openxmlformats-officedocument.drawingml.";
  add_override(parts, folder + "data" + number + ".xml", ml + "diagramData+xml");
  add_override(parts, folder + "layout" + number + ".xml", ml + "diagramLayout+xml");
  add_override(parts, folder + "quickStyle" + number + ".xml", ml + "diagramStyle+xml");
  add_override(parts, folder + "colors" + number + ".xml", ml + "diagramColors+xml");
  add_override(parts, folder + "drawing" + number + ".xml", "application/vnd.ms-office.drawingml.diagramDrawing+xml");
}

}  // namespace kestrevane::parser::docx::testing
