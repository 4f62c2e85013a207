/*
 * Builds small PowerPoint packages in memory out of string templates. Shape markup goes into a
 * slide's shape tree, finished slides go into a map from part name to XML text together with one
 * master, one layout and one theme, and that map is then packed into zip bytes. Strings are pasted
 * in as they come, with no escaping or checking, so callers must supply well-formed XML fragments.
 * No state is shared between calls.
 */
#include "pptx_fixture.h"

#include <stdexcept>

#include "zip/writer.h"

namespace kestrevane::parser::pptx::testing {

namespace {

// Starts with a space so it can directly follow an element name. The a, r and p prefixes used in
// the fragments resolve only inside a root element that carries this.
constexpr const char* kNs =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

// One point is 12700 EMU, so 72 becomes 914400. The cast comes before the multiplication because a
// 32-bit int would overflow above 169093 points.
std::string emu(int pt) { return std::to_string(static_cast<long long>(pt) * 12700); }

// Takes id and target pairs. Type is just built from the id, so a link is identified by its id and
// target, not by a standard relationship type.
std::string rels(const std::vector<std::pair<std::string, std::string>>& targets) {
  std::string out =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& [id, target] : targets)
    out += "<Relationship Id=\"" + id + "\" Type=\"http://x/" + id + "\" Target=\"" + target + "\"/>";
  return out + "</Relationships>";
}

}  // namespace

std::vector<std::uint8_t> zip_parts(const Parts& parts) {
  qv::zip::Writer writer;
  // A part that can't be added throws, so a caller never receives an incomplete archive.
  for (const auto& [name, text] : parts)
    if (!writer.add(name, std::string_view(text))) throw std::runtime_error("zip add");
  auto bytes = writer.finish();
  if (!bytes) throw std::runtime_error("zip finish");
  return std::move(bytes).value();
}

// The attributes text lands right after the last namespace declaration and needs its own leading
// space. The bg markup goes ahead of the shape tree, where the schema expects a background.
std::string slide_xml(const std::string& tree, const std::string& attributes, const std::string& bg) {
  return std::string("<?xml version=\"1.0\"?><p:sld") + kNs + attributes + "><p:cSld>" + bg +
         "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" +
         tree + "</p:spTree></p:cSld></p:sld>";
}

// Position and size are in whole points. sppr_extra takes child elements that may follow the
// geometry, such as a fill or line, while rpr takes attributes because it sits inside the run
// properties tag.
std::string text_shape(const std::string& text, int x, int y, int w, int h, const std::string& sppr_extra,
                       const std::string& rpr) {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"T\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr>"
         "<a:xfrm><a:off x=\"" + emu(x) + "\" y=\"" + emu(y) + "\"/><a:ext cx=\"" + emu(w) + "\" cy=\"" + emu(h) +
         "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>" + sppr_extra +
         "</p:spPr><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\" " + rpr + "/><a:t>" + text +
         "</a:t></a:r></a:p></p:txBody></p:sp>";
}

Parts deck(const std::vector<std::string>& slides, const std::string& master_shapes, const std::string& size) {
  Parts parts;
  std::string ids;
  // These ids must match the r:id values in presentation.xml. Slides use the rIdS prefix, which
  // keeps them clear of both.
  std::vector<std::pair<std::string, std::string>> pres_rels = {{"rIdM", "slideMasters/slideMaster1.xml"},
                                                                {"rIdT", "theme/theme1.xml"}};
  for (std::size_t i = 0; i < slides.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    // Slide ids start at 256, the lowest the format allows, while names count from 1: the first
    // slide gets id 256, rIdS1 and slide1.xml.
    ids += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"rIdS" + n + "\"/>";
    pres_rels.emplace_back("rIdS" + n, "slides/slide" + n + ".xml");
    parts["ppt/slides/slide" + n + ".xml"] = slides[i];
    // Targets are relative to the folder of the part that owns them, so this climbs from
    // ppt/slides to ppt/slideLayouts. Every slide shares the one layout.
    parts["ppt/slides/_rels/slide" + n + ".xml.rels"] = rels({{"rIdL", "../slideLayouts/slideLayout1.xml"}});
  }
  parts["[Content_Types].xml"] =
      "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
  // The size markup is placed between the slide list and the notes size to keep schema order.
  parts["ppt/presentation.xml"] = std::string("<?xml version=\"1.0\"?><p:presentation") + kNs +
                                  "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rIdM\"/>"
                                  "</p:sldMasterIdLst><p:sldIdLst>" + ids + "</p:sldIdLst>" + size +
                                  "<p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>";
  parts["ppt/_rels/presentation.xml.rels"] = rels(pres_rels);
  // The background resolves in steps: index 1001 selects the theme's first background fill, its
  // phClr becomes bg1, the colour map turns that into lt1, and the theme gives FFFFFF.
  parts["ppt/slideMasters/slideMaster1.xml"] =
      std::string("<?xml version=\"1.0\"?><p:sldMaster") + kNs +
      "><p:cSld><p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/></p:bgRef></p:bg><p:spTree>"
      "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>"
      "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"title\"/></p:nvPr>"
      "</p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:p><a:r><a:t>Click to edit</a:t></a:r></a:p></p:txBody></p:sp>" +
      master_shapes +
      "</p:spTree></p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\"/>"
      "</p:sldMaster>";
  parts["ppt/slideMasters/_rels/slideMaster1.xml.rels"] =
      rels({{"rIdL", "../slideLayouts/slideLayout1.xml"}, {"rIdT", "../theme/theme1.xml"}});
  // The layout adds no shapes, so the shapes a slide could inherit come from the master alone.
  parts["ppt/slideLayouts/slideLayout1.xml"] =
      std::string("<?xml version=\"1.0\"?><p:sldLayout") + kNs +
      "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
      "<p:grpSpPr/></p:spTree></p:cSld></p:sldLayout>";
  parts["ppt/slideLayouts/_rels/slideLayout1.xml.rels"] = rels({{"rIdM", "../slideMasters/slideMaster1.xml"}});
  parts["ppt/theme/theme1.xml"] =
      "<?xml version=\"1.0\"?><a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "name=\"T\"><a:themeElements><a:clrScheme name=\"T\"><a:dk1><a:sysClr val=\"windowText\" "
      "lastClr=\"000000\"/></a:dk1><a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1><a:dk2><a:srgbClr "
      "val=\"44546A\"/></a:dk2><a:lt2><a:srgbClr val=\"E7E6E6\"/></a:lt2><a:accent1><a:srgbClr val=\"4472C4\"/>"
      "</a:accent1></a:clrScheme><a:fontScheme name=\"T\"><a:majorFont><a:latin typeface=\"Calibri Light\"/>"
      "</a:majorFont><a:minorFont><a:latin typeface=\"Calibri\"/></a:minorFont></a:fontScheme>"
      "<a:fmtScheme name=\"T\"><a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
      "</a:fillStyleLst><a:lnStyleLst><a:ln w=\"6350\"/></a:lnStyleLst><a:effectStyleLst><a:effectStyle>"
      "<a:effectLst/></a:effectStyle></a:effectStyleLst><a:bgFillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/>"
      "</a:solidFill></a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>";
  return parts;
}

}  // namespace kestrevane::parser::pptx::testing
