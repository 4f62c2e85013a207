/*
 * Builds in memory the parts of a presentation with one slide, one layout, one master and a theme,
 * keyed by their path in the package. The caller's shapes, slide size, relationships and extra
 * parts are set into fixed markup, and the shape text for them can come from text_sp. The parts
 * find one another by relationship id, so an r:id in the markup and its entry in the matching rels
 * part have to change together. Strings are joined as they come, without escaping or checking, so
 * callers supply well-formed XML.
 */
#include "powerpoint_deck.h"

#include <cmath>

namespace kestrevane::parser::pptx::testing {

namespace {

// Starts with a space because it is appended straight to an unfinished tag, as in "<p:sld" +
// kDeckNamespaces + ">".
constexpr const char* kDeckNamespaces =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
// The common front of the relationship types, so a caller gives just the last word, such as slide
// or theme.
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// An XML declaration has to be the very first thing in a part, hence it leads each string it is
// used in.
constexpr const char* kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
// The group properties a shape tree has to open with. They take shape id 1, so shapes placed in
// the same tree should start at 2.
constexpr const char* kGroup =
    "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off "
    "x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"0\" cy=\"0\"/></a:xfrm>"
    "</p:grpSpPr>";

// An empty list still yields a valid, empty Relationships element. An entry {"rId2", "slide",
// "slides/slide1.xml"} becomes one Relationship whose type is kRel followed by slide.
std::string deck_rels(const std::vector<SlideRelation>& entries) {
  std::string out = std::string(kHead) +
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  // Targets are relative to the folder of the part that owns the list, which is why the slide,
  // layout and master entries begin with ../ and those of the presentation do not.
  for (const auto& [id, type, target] : entries)
    out += "<Relationship Id=\"" + id + "\" Type=\"" + kRel + type + "\" Target=\"" + target + "\"/>";
  return out + "</Relationships>";
}

// Writes a master placeholder; ph is the whole p:ph element and xfrm the whole a:xfrm. The insets
// are spelled out: 91440 EMU is 7.2 points at the sides and 45720 is 3.6 above and below.
std::string placeholder(int id, const std::string& name, const std::string& ph, const std::string& xfrm,
                        const std::string& text) {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"" + name +
         "\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr>" + ph + "</p:nvPr></p:nvSpPr><p:spPr>" + xfrm +
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr vert=\"horz\" lIns=\"91440\" "
         "tIns=\"45720\" rIns=\"91440\" bIns=\"45720\" rtlCol=\"0\"><a:normAutofit/></a:bodyPr><a:lstStyle/>" +
         text + "</p:txBody></p:sp>";
}

// Carries no XML declaration, since the caller puts kHead before it. The three background fills
// are plain phClr, so references 1001 to 1003 paint the reference's own colour, and of the three
// effect styles just the last has a shadow.
const char* kTheme =
    "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Office Theme\"><a:themeElements>"
    "<a:clrScheme name=\"Office\"><a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1><a:lt1><a:sysClr "
    "val=\"window\" lastClr=\"FFFFFF\"/></a:lt1><a:dk2><a:srgbClr val=\"44546A\"/></a:dk2><a:lt2><a:srgbClr "
    "val=\"E7E6E6\"/></a:lt2><a:accent1><a:srgbClr val=\"4472C4\"/></a:accent1><a:accent2><a:srgbClr val=\"ED7D31\"/>"
    "</a:accent2><a:accent3><a:srgbClr val=\"A5A5A5\"/></a:accent3><a:accent4><a:srgbClr val=\"FFC000\"/></a:accent4>"
    "<a:accent5><a:srgbClr val=\"5B9BD5\"/></a:accent5><a:accent6><a:srgbClr val=\"70AD47\"/></a:accent6><a:hlink>"
    "<a:srgbClr val=\"0563C1\"/></a:hlink><a:folHlink><a:srgbClr val=\"954F72\"/></a:folHlink></a:clrScheme>"
    "<a:fontScheme name=\"Office\"><a:majorFont><a:latin typeface=\"Calibri Light\"/><a:ea typeface=\"\"/><a:cs "
    "typeface=\"\"/></a:majorFont><a:minorFont><a:latin typeface=\"Calibri\"/><a:ea typeface=\"\"/><a:cs "
    "typeface=\"\"/></a:minorFont></a:fontScheme><a:fmtScheme name=\"Office\"><a:fillStyleLst><a:solidFill>"
    "<a:schemeClr val=\"phClr\"/></a:solidFill><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:solidFill>"
    "<a:schemeClr val=\"phClr\"/></a:solidFill></a:fillStyleLst><a:lnStyleLst><a:ln w=\"6350\"><a:solidFill>"
    "<a:schemeClr val=\"phClr\"/></a:solidFill></a:ln><a:ln w=\"12700\"><a:solidFill><a:schemeClr val=\"phClr\"/>"
    "</a:solidFill></a:ln><a:ln w=\"19050\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>"
    "</a:lnStyleLst><a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/>"
    "</a:effectStyle><a:effectStyle><a:effectLst><a:outerShdw blurRad=\"57150\" dist=\"19050\" dir=\"5400000\" "
    "algn=\"ctr\" rotWithShape=\"0\"><a:srgbClr val=\"000000\"><a:alpha val=\"63000\"/></a:srgbClr></a:outerShdw>"
    "</a:effectLst></a:effectStyle></a:effectStyleLst><a:bgFillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/>"
    "</a:solidFill><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:solidFill><a:schemeClr "
    "val=\"phClr\"/></a:solidFill></a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>";

}  // namespace

// A point is 12700 EMU, so 7.2 gives 91440. Rounding matters because a product that lands a hair
// below a whole number would lose one unit if it were cut off.
std::string emu_of(double pt) { return std::to_string(static_cast<long long>(std::llround(pt * 12700))); }

// An empty nv makes a free text box, marked txBox and without fill. Otherwise nv is the
// placeholder element, and neither mark nor noFill is written, so the shape can inherit its fill.
// The body has to be the complete a:bodyPr element, because a:lstStyle follows it directly.
// sppr_extra comes after the geometry and the fill, where the schema expects an outline.
std::string text_sp(int id, double x, double y, double w, double h, const std::string& paragraphs,
                    const std::string& nv, const std::string& body, const std::string& sppr_extra) {
  const bool box = nv.empty();
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Shape " + std::to_string(id) +
         "\"/><p:cNvSpPr" + (box ? " txBox=\"1\"" : "") + "/><p:nvPr>" + nv + "</p:nvPr></p:nvSpPr><p:spPr><a:xfrm>"
         "<a:off x=\"" + emu_of(x) + "\" y=\"" + emu_of(y) + "\"/><a:ext cx=\"" + emu_of(w) + "\" cy=\"" + emu_of(h) +
         "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>" + (box ? "<a:noFill/>" : "") + sppr_extra +
         "</p:spPr><p:txBody>" + body + "<a:lstStyle/>" + paragraphs + "</p:txBody></p:sp>";
}

Parts powerpoint_deck(const PowerPointSlide& slide) {
  Parts parts;
  // Slides, layouts, master and theme get no type of their own here and fall under the plain xml
  // default; the presentation alone has an override. The png default covers pictures handed in as
  // extra parts.
  parts["[Content_Types].xml"] =
      std::string(kHead) +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
      "ContentType=\"application/xml\"/><Default Extension=\"png\" ContentType=\"image/png\"/><Override "
      "PartName=\"/ppt/presentation.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml\"/></Types>";
  parts["_rels/.rels"] = deck_rels({{"rId1", "officeDocument", "ppt/presentation.xml"}});
  // rId1 and rId2 have to match the list written next. The format wants master and layout ids from
  // 2147483648 up and distinct from one another, hence the layout's 2147483649 further down, and
  // slide ids from 256. The slide size is inserted as a whole element, between the slide list and
  // the notes size as the schema orders them.
  parts["ppt/presentation.xml"] =
      std::string(kHead) + "<p:presentation" + kDeckNamespaces +
      " saveSubsetFonts=\"1\"><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>"
      "<p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\"/></p:sldIdLst>" + slide.size +
      "<p:notesSz cx=\"6858000\" cy=\"9144000\"/><p:defaultTextStyle><a:defPPr><a:defRPr lang=\"en-US\"/></a:defPPr>"
      "<a:lvl1pPr marL=\"0\" algn=\"l\" defTabSz=\"914400\"><a:defRPr sz=\"1800\" kern=\"1200\"><a:solidFill>"
      "<a:schemeClr val=\"tx1\"/></a:solidFill><a:latin typeface=\"+mn-lt\"/></a:defRPr></a:lvl1pPr>"
      "</p:defaultTextStyle></p:presentation>";
  parts["ppt/_rels/presentation.xml.rels"] = deck_rels({{"rId1", "slideMaster", "slideMasters/slideMaster1.xml"},
                                                   {"rId2", "slide", "slides/slide1.xml"},
                                                   {"rId3", "theme", "theme/theme1.xml"}});
  parts["ppt/theme/theme1.xml"] = std::string(kHead) + kTheme;
  // The title starts at 838200 EMU, 66 points, and is 828 wide, which leaves the same 66 points on
  // the right of a 960 point slide. The body below it uses the same left edge and width.
  const std::string master_tree =
      std::string(kGroup) +
      placeholder(2, "Title Placeholder 1", "<p:ph type=\"title\"/>",
                  "<a:xfrm><a:off x=\"838200\" y=\"365125\"/><a:ext cx=\"10515600\" cy=\"1325563\"/></a:xfrm>",
                  "<a:p><a:r><a:rPr lang=\"en-US\"/><a:t>Click to edit Master title style</a:t></a:r></a:p>") +
      placeholder(3, "Text Placeholder 2", "<p:ph type=\"body\" idx=\"1\"/>",
                  "<a:xfrm><a:off x=\"838200\" y=\"1825625\"/><a:ext cx=\"10515600\" cy=\"4351338\"/></a:xfrm>",
                  "<a:p><a:pPr lvl=\"0\"/><a:r><a:rPr lang=\"en-US\"/><a:t>Click to edit Master text styles</a:t>"
                  "</a:r></a:p>");
  // The colour map ties the parts together: bg1 leads to lt1, which the theme gives as window
  // white, so background 1001 paints white, and tx1 leads to dk1, black. Text styles for titles,
  // body and other text live here, which lets a placeholder on the slide inherit size, bullet and
  // spacing.
  parts["ppt/slideMasters/slideMaster1.xml"] =
      std::string(kHead) + "<p:sldMaster" + kDeckNamespaces + "><p:cSld><p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/>"
      "</p:bgRef></p:bg><p:spTree>" + master_tree +
      "</p:spTree></p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" "
      "accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" "
      "hlink=\"hlink\" folHlink=\"folHlink\"/><p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/>"
      "</p:sldLayoutIdLst><p:txStyles><p:titleStyle><a:lvl1pPr algn=\"l\" defTabSz=\"914400\" rtl=\"0\" "
      "eaLnBrk=\"1\" latinLnBrk=\"0\" hangingPunct=\"1\"><a:lnSpc><a:spcPct val=\"90000\"/></a:lnSpc><a:spcBef>"
      "<a:spcPct val=\"0\"/></a:spcBef><a:buNone/><a:defRPr sz=\"4400\" kern=\"1200\"><a:solidFill><a:schemeClr "
      "val=\"tx1\"/></a:solidFill><a:latin typeface=\"+mj-lt\"/></a:defRPr></a:lvl1pPr></p:titleStyle><p:bodyStyle>"
      "<a:lvl1pPr marL=\"228600\" indent=\"-228600\" algn=\"l\" defTabSz=\"914400\" rtl=\"0\" eaLnBrk=\"1\" "
      "latinLnBrk=\"0\" hangingPunct=\"1\"><a:lnSpc><a:spcPct val=\"90000\"/></a:lnSpc><a:spcBef><a:spcPts "
      "val=\"1000\"/></a:spcBef><a:buFont typeface=\"Arial\" panose=\"020B0604020202020204\"/><a:buChar "
      "char=\"&#8226;\"/><a:defRPr sz=\"2800\" kern=\"1200\"><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill>"
      "<a:latin typeface=\"+mn-lt\"/></a:defRPr></a:lvl1pPr></p:bodyStyle><p:otherStyle><a:defPPr><a:defRPr "
      "lang=\"en-US\"/></a:defPPr><a:lvl1pPr marL=\"0\" algn=\"l\" defTabSz=\"914400\"><a:defRPr sz=\"1800\" "
      "kern=\"1200\"><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill><a:latin typeface=\"+mn-lt\"/></a:defRPr>"
      "</a:lvl1pPr></p:otherStyle></p:txStyles></p:sldMaster>";
  // rId1 answers the layout id in the master's layout list. The layout's own list below points
  // back to the master, so the link has to be kept in both directions.
  parts["ppt/slideMasters/_rels/slideMaster1.xml.rels"] =
      deck_rels({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}, {"rId2", "theme", "../theme/theme1.xml"}});
  // The caller's layout shapes follow the group properties directly. An empty layout_tree is fine
  // and gives a layout without shapes.
  parts["ppt/slideLayouts/slideLayout1.xml"] =
      std::string(kHead) + "<p:sldLayout" + kDeckNamespaces + " type=\"obj\" preserve=\"1\"><p:cSld name=\"Title and Content\">"
      "<p:spTree>" + kGroup + slide.layout_tree +
      "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>";
  parts["ppt/slideLayouts/_rels/slideLayout1.xml.rels"] =
      deck_rels({{"rId1", "slideMaster", "../slideMasters/slideMaster1.xml"}});
  parts["ppt/slides/slide1.xml"] = std::string(kHead) + "<p:sld" + kDeckNamespaces + "><p:cSld><p:spTree>" + kGroup + slide.tree +
                                   "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
  // The layout takes rId1, so the relationships a caller adds for pictures or links have to use
  // other ids to stay unique in this part.
  std::vector<SlideRelation> slide_rels = {{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}};
  slide_rels.insert(slide_rels.end(), slide.relations.begin(), slide.relations.end());
  parts["ppt/slides/_rels/slide1.xml.rels"] = deck_rels(slide_rels);
  // Runs last, so an extra part that bears the name of a built-in one replaces it; this lets a
  // caller swap the theme or the master whole.
  for (const auto& [name, text] : slide.extra_parts) parts[name] = text;
  return parts;
}

}  // namespace kestrevane::parser::pptx::testing
