// A deck as PowerPoint writes one: numbered body text, caps, line breaks and a star,
// converted through the built qv and read back from the PDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../../render/test_support.h"
#include "pptx_fixture.h"

namespace kestrevane::parser::pptx {
namespace text_e2e_test {
namespace {

namespace fs = std::filesystem;
namespace rt = kestrevane::render::testing;

// Builds small PowerPoint packages in memory, converts them with the qv program and checks the
// words, fonts or pixels that poppler's tools read back from the PDF. One base deck supplies
// theme, master, layout and slide. Most tests replace just its slide part, so their text still
// inherits sizes, margins and spacing from the master; the face tests start from the fixture's
// deck instead. Expected distances are worked out from the master's numbers, in points, with y
// growing down the page. The constant here goes straight after a root element's name, which is why
// it begins with a space.
constexpr const char* kNs =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
// Prefix of a relationship's type; rels() appends the last segment, so its callers pass a short
// kind such as "slideMaster".
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Builds a .rels part from {id, type, target} triples, in that order. Each id that a part uses in
// an r:id attribute must appear in its own .rels: presentation.xml lists its slide with r:id rId2,
// and the rId2 entry leads to slides/slide1.xml. Targets are relative to the folder of the owning
// part, hence the ../ in the entries of the master, layout and slide. Values are inserted
// unescaped, so they must already be valid inside an XML attribute.
std::string rels(const std::vector<std::array<std::string, 3>>& entries) {
  std::string out =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  for (const auto& [id, type, target] : entries)
    out += "<Relationship Id=\"" + id + "\" Type=\"" + kRel + type + "\" Target=\"" + target + "\"/>";
  return out + "</Relationships>";
}

// The group properties a shape tree must open with, before its first shape. They take shape id 1,
// so the shapes added after them are numbered from 2 up.
std::string group_head() {
  return R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/><a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr>)";
}

// Writes a placeholder shape. `ph` holds the type or idx that ties it to its counterpart on the
// layout and master. An empty `xfrm` leaves spPr empty, so the position and size are inherited:
// the slide's title has none and lands in the master's title box. `text` is raw paragraph XML and
// goes in unescaped, so a literal & or < must already be an entity.
std::string placeholder(int id, const std::string& name, const std::string& ph, const std::string& xfrm,
                        const std::string& text) {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"" + name +
         "\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr>" + ph + "</p:nvPr></p:nvSpPr><p:spPr>" + xfrm +
         "</p:spPr><p:txBody><a:bodyPr/><a:lstStyle/>" + text + "</p:txBody></p:sp>";
}

// Returns the package as part paths mapped to their contents, built afresh on each call, so a test
// can overwrite the slide in its own copy without touching another's. The parts form a chain,
// slide to layout to master to theme, and each link needs both a relationship and a matching
// target path; renaming a part means changing its key, its content-type override and the
// relationships that point to it.
testing::Parts powerpoint_deck() {
  testing::Parts parts;
  // Each XML part below has its own Override here. A part added without one would fall under the
  // plain application/xml default and lose its specific type.
  parts["[Content_Types].xml"] =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/ppt/presentation.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"/><Override PartName="/ppt/slideMasters/slideMaster1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml"/><Override PartName="/ppt/slideLayouts/slideLayout1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"/><Override PartName="/ppt/slides/slide1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slide+xml"/><Override PartName="/ppt/theme/theme1.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/></Types>)";
  parts["_rels/.rels"] = rels({{"rId1", "officeDocument", "ppt/presentation.xml"}});
  // Slide sizes are in EMU, 12700 to the point: 9144000 x 6858000 is a page of 720 x 540 pt. The
  // r:id values on the master and slide entries must agree with the relationships written next.
  parts["ppt/presentation.xml"] =
      std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:presentation)") + kNs +
      R"( saveSubsetFonts="1"><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst><p:sldIdLst><p:sldId id="256" r:id="rId2"/></p:sldIdLst><p:sldSz cx="9144000" cy="6858000" type="screen4x3"/><p:notesSz cx="6858000" cy="9144000"/><p:defaultTextStyle><a:defPPr><a:defRPr lang="en-US"/></a:defPPr><a:lvl1pPr marL="0" algn="l" defTabSz="914400"><a:defRPr sz="1800" kern="1200"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill><a:latin typeface="+mn-lt"/></a:defRPr></a:lvl1pPr></p:defaultTextStyle></p:presentation>)";
  parts["ppt/_rels/presentation.xml.rels"] = rels({{"rId1", "slideMaster", "slideMasters/slideMaster1.xml"},
                                                   {"rId2", "slide", "slides/slide1.xml"},
                                                   {"rId3", "theme", "theme/theme1.xml"}});
  // Major and minor Latin fonts name the same family, so titles (+mj-lt) and body text (+mn-lt)
  // are set in one face and their line pitches follow one set of metrics.
  parts["ppt/theme/theme1.xml"] =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Office Theme"><a:themeElements><a:clrScheme name="Office"><a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1><a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1><a:dk2><a:srgbClr val="44546A"/></a:dk2><a:lt2><a:srgbClr val="E7E6E6"/></a:lt2><a:accent1><a:srgbClr val="4472C4"/></a:accent1><a:accent2><a:srgbClr val="ED7D31"/></a:accent2><a:accent3><a:srgbClr val="A5A5A5"/></a:accent3><a:accent4><a:srgbClr val="FFC000"/></a:accent4><a:accent5><a:srgbClr val="5B9BD5"/></a:accent5><a:accent6><a:srgbClr val="70AD47"/></a:accent6><a:hlink><a:srgbClr val="0563C1"/></a:hlink><a:folHlink><a:srgbClr val="954F72"/></a:folHlink></a:clrScheme><a:fontScheme name="Office"><a:majorFont><a:latin typeface="Noto Sans"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont><a:minorFont><a:latin typeface="Noto Sans"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme><a:fmtScheme name="Office"><a:fillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:fillStyleLst><a:lnStyleLst><a:ln w="6350"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln><a:ln w="12700"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln><a:ln w="19050"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln></a:lnStyleLst><a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst><a:bgFillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>)";

  // The title box at 628650, 365125 EMU (49.5, 28.75 pt) is the one the slide's title inherits, as
  // neither the layout nor the slide gives it a position.
  const std::string master_tree =
      group_head() +
      placeholder(2, "Title Placeholder 1", R"(<p:ph type="title"/>)",
                  R"(<a:xfrm><a:off x="628650" y="365125"/><a:ext cx="7886700" cy="1325563"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom>)",
                  R"(<a:bodyPr vert="horz" lIns="91440" tIns="45720" rIns="91440" bIns="45720" rtlCol="0" anchor="ctr"><a:normAutofit/></a:bodyPr>)"
                  R"(<a:p><a:r><a:rPr lang="en-US"/><a:t>Click to edit Master title style</a:t></a:r></a:p>)") +
      placeholder(3, "Text Placeholder 2", R"(<p:ph type="body" idx="1"/>)",
                  R"(<a:xfrm><a:off x="628650" y="1825625"/><a:ext cx="7886700" cy="4351338"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom>)",
                  R"(<a:p><a:pPr lvl="0"/><a:r><a:rPr lang="en-US"/><a:t>Click to edit Master text styles</a:t></a:r></a:p>)");
  // Source of the distances the tests expect. Body level one is 21 pt at 90% spacing with 7.5 pt
  // before, its text 13.5 pt in (171450 EMU) and its bullet hanging back to 0. Level two is 18 pt,
  // text at 40.5 pt (514350 EMU), bullet at 27 pt, and it states neither line spacing nor space
  // before, so its lines are single and unspaced. Changing a number here changes the sums in the
  // tests below.
  parts["ppt/slideMasters/slideMaster1.xml"] =
      std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:sldMaster)") + kNs +
      R"(><p:cSld><p:bg><p:bgRef idx="1001"><a:schemeClr val="bg1"/></p:bgRef></p:bg><p:spTree>)" + master_tree +
      R"(</p:spTree></p:cSld><p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/><p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst>)"
      R"(<p:txStyles><p:titleStyle><a:lvl1pPr algn="l" defTabSz="685800" rtl="0" eaLnBrk="1" latinLnBrk="0" hangingPunct="1"><a:lnSpc><a:spcPct val="90000"/></a:lnSpc><a:spcBef><a:spcPct val="0"/></a:spcBef><a:buNone/><a:defRPr sz="3300" kern="1200"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill><a:latin typeface="+mj-lt"/></a:defRPr></a:lvl1pPr></p:titleStyle>)"
      R"(<p:bodyStyle><a:lvl1pPr marL="171450" indent="-171450" algn="l" defTabSz="685800"><a:lnSpc><a:spcPct val="90000"/></a:lnSpc><a:spcBef><a:spcPts val="750"/></a:spcBef><a:buFont typeface="Arial" panose="020B0604020202020204"/><a:buChar char="&#8226;"/><a:defRPr sz="2100" kern="1200"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill><a:latin typeface="+mn-lt"/></a:defRPr></a:lvl1pPr><a:lvl2pPr marL="514350" indent="-171450"><a:buChar char="&#8226;"/><a:defRPr sz="1800"/></a:lvl2pPr></p:bodyStyle>)"
      R"(<p:otherStyle><a:defPPr><a:defRPr lang="en-US"/></a:defPPr><a:lvl1pPr marL="0" algn="l"><a:defRPr sz="1350" kern="1200"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill><a:latin typeface="+mn-lt"/></a:defRPr></a:lvl1pPr></p:otherStyle></p:txStyles></p:sldMaster>)";
  parts["ppt/slideMasters/_rels/slideMaster1.xml.rels"] =
      rels({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}, {"rId2", "theme", "../theme/theme1.xml"}});
  // The layout's placeholders carry no position or style of their own, so they just pass the
  // master's through. The body's idx of 1 is what links the slide's content to the master's body
  // text.
  parts["ppt/slideLayouts/slideLayout1.xml"] =
      std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:sldLayout)") + kNs +
      R"( type="obj" preserve="1"><p:cSld name="Title and Content"><p:spTree>)" + group_head() +
      placeholder(2, "Title 1", R"(<p:ph type="title"/>)", "", R"(<a:p><a:r><a:rPr lang="en-US"/><a:t>Click to edit Master title style</a:t></a:r></a:p>)") +
      placeholder(3, "Content Placeholder 2", R"(<p:ph idx="1"/>)", "", R"(<a:p><a:pPr lvl="0"/><a:r><a:rPr lang="en-US"/><a:t>Click to edit Master text styles</a:t></a:r></a:p>)") +
      R"(</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>)";
  parts["ppt/slideLayouts/_rels/slideLayout1.xml.rels"] = rels({{"rId1", "slideMaster", "../slideMasters/slideMaster1.xml"}});

  // Replaces the master's bullet by automatic numbers and widens the hanging indent to 27 pt
  // (342900 EMU). Both paragraphs repeat it, because a paragraph's properties do not carry over to
  // the next one; the number itself is counted by the converter.
  const std::string numbered =
      R"(<a:pPr marL="342900" indent="-342900"><a:buFont typeface="+mj-lt"/><a:buAutoNum type="arabicPeriod"/></a:pPr>)";
  // One shape per feature under test: a title, the numbered body, a text box whose run asks for
  // capitals while its text stays in mixed case, one with a line break inside a single paragraph,
  // and the star. The star's own red fill must win over the accent fill its style refers to, which
  // the pixel test relies on.
  const std::string slide_tree =
      group_head() +
      placeholder(2, "Title 1", R"(<p:ph type="title"/>)", "", R"(<a:p><a:r><a:rPr lang="en-US" dirty="0"/><a:t>Agenda</a:t></a:r><a:endParaRPr lang="en-US" dirty="0"/></a:p>)") +
      placeholder(3, "Content Placeholder 2", R"(<p:ph idx="1"/>)",
                  R"(<a:xfrm><a:off x="628650" y="1825625"/><a:ext cx="4000000" cy="1500000"/></a:xfrm>)",
                  "<a:p>" + numbered + R"(<a:r><a:rPr lang="en-US" dirty="0"/><a:t>First point</a:t></a:r></a:p><a:p>)" + numbered +
                      R"(<a:r><a:rPr lang="en-US" dirty="0"/><a:t>Second point</a:t></a:r><a:endParaRPr lang="en-US" dirty="0"/></a:p>)") +
      R"(<p:sp><p:nvSpPr><p:cNvPr id="4" name="TextBox 3"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="628650" y="3600000"/><a:ext cx="4000000" cy="400000"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:noFill/></p:spPr><p:txBody><a:bodyPr wrap="square" rtlCol="0"><a:spAutoFit/></a:bodyPr><a:lstStyle/><a:p><a:r><a:rPr lang="en-US" cap="all" dirty="0"/><a:t>Shouted words</a:t></a:r></a:p></p:txBody></p:sp>)"
      R"(<p:sp><p:nvSpPr><p:cNvPr id="5" name="TextBox 4"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="628650" y="4200000"/><a:ext cx="4000000" cy="800000"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:noFill/></p:spPr><p:txBody><a:bodyPr wrap="square" rtlCol="0"><a:spAutoFit/></a:bodyPr><a:lstStyle/><a:p><a:r><a:rPr lang="en-US" dirty="0"/><a:t>Line one</a:t></a:r><a:br><a:rPr lang="en-US" dirty="0"/></a:br><a:r><a:rPr lang="en-US" dirty="0"/><a:t>Line two</a:t></a:r></a:p></p:txBody></p:sp>)"
      R"(<p:sp><p:nvSpPr><p:cNvPr id="6" name="5-Point Star 5"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="5715000" y="1905000"/><a:ext cx="2540000" cy="2540000"/></a:xfrm><a:prstGeom prst="star5"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></p:spPr><p:style><a:lnRef idx="2"><a:schemeClr val="accent1"><a:shade val="50000"/></a:schemeClr></a:lnRef><a:fillRef idx="1"><a:schemeClr val="accent1"/></a:fillRef><a:effectRef idx="0"><a:schemeClr val="accent1"/></a:effectRef><a:fontRef idx="minor"><a:schemeClr val="lt1"/></a:fontRef></p:style><p:txBody><a:bodyPr rtlCol="0" anchor="ctr"/><a:lstStyle/><a:p><a:pPr algn="ctr"/><a:endParaRPr lang="en-US" dirty="0"/></a:p></p:txBody></p:sp>)";
  parts["ppt/slides/slide1.xml"] = std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:sld)") +
                                   kNs + "><p:cSld><p:spTree>" + slide_tree +
                                   R"(</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>)";
  parts["ppt/slides/_rels/slide1.xml.rels"] = rels({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}});
  return parts;
}

// The RGB of one pixel of a binary PPM.
std::array<int, 3> ppm_pixel(const std::string& ppm, int x, int y) {
  // With the header "P6", newline, "720 540", newline, "255", newline, the three numbers are read
  // as 720, 540 and 255, and the pixels begin at byte 15.
  std::size_t at = 2;  // past "P6"
  int fields[3] = {0, 0, 0};
  // Reads width, height and maximum value in turn: skip to the next digit, then gather digits, 7,
  // 72, 720. Both loops test the length first, so a truncated header ends the scan and leaves the
  // remaining fields at 0.
  for (int& field : fields) {
    while (at < ppm.size() && !std::isdigit(static_cast<unsigned char>(ppm[at]))) ++at;
    while (at < ppm.size() && std::isdigit(static_cast<unsigned char>(ppm[at]))) field = field * 10 + (ppm[at++] - '0');
  }
  ++at;  // the single white space after the maximum value
  // Rows run from the top, three bytes a pixel, with no padding. In a 720 pixel wide image, pixel
  // (550, 260) starts at 15 + (260 x 720 + 550) x 3 = 563265. Exactly one byte was skipped before
  // this, because a pixel's first byte may itself have the value of white space.
  const std::size_t offset = at + (static_cast<std::size_t>(y) * fields[0] + x) * 3;
  // No real channel is negative, so a pixel past the data fails the tests' "greater than 200"
  // checks instead of passing as a colour.
  if (offset + 2 >= ppm.size()) return {-1, -1, -1};
  // The casts keep bright channels positive: where char is signed, a byte of 255 would otherwise
  // come out as -1.
  return {static_cast<unsigned char>(ppm[offset]), static_cast<unsigned char>(ppm[offset + 1]),
          static_cast<unsigned char>(ppm[offset + 2])};
}

TEST(PptxTextConvert, NumberedItemsCapsBreaksAndAStar) {
  // GTEST_SKIP returns from the test, so nothing below runs unless both tools are there.
  if (!rt::tool_available("pdftotext") || !rt::tool_available("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "text.pptx", testing::zip_parts(powerpoint_deck()));
  // The PDF is expected beside the input under the same stem. Joining stderr to stdout puts the
  // program's own message into result.out, which the assertion prints when the exit code is not 0.
  const auto result =
      rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "text.pptx").string() + "' pdf 2>&1");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const fs::path pdf = dir.path() / "text.pdf";
  // -layout keeps a list number on the same output line as its text, so "1. First point" can be
  // looked up as one string.
  const std::string text = rt::run_command("pdftotext -layout '" + pdf.string() + "' - 2>&1").out;
  // The capitals exist in the slide only as a run property, so finding "SHOUTED WORDS" shows that
  // the converter applied it to the text it wrote.
  for (const char* expected : {"1. First point", "2. Second point", "SHOUTED WORDS", "Agenda"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
  const std::size_t one = text.find("Line one"), two = text.find("Line two");
  // Both positions must be real before the subtraction below, as npos would turn it into a
  // meaningless length.
  ASSERT_NE(one, std::string::npos) << text;
  ASSERT_NE(two, std::string::npos) << text;
  // A newline between the two phrases is the trace the a:br leaves; without it both would share
  // one line of the extracted text.
  EXPECT_NE(text.substr(one, two - one).find('\n'), std::string::npos) << text;

  // One pixel per point: the star's box is 450..650 x 150..350.
  ASSERT_EQ(rt::run_command("pdftoppm -r 72 -f 1 -l 1 '" + pdf.string() + "' '" + (dir.path() / "page").string() + "' 2>&1").exit_code, 0);
  // pdftoppm adds a page number to the "page" prefix, so the image is found by its extension. Only
  // page 1 is rendered, which leaves a single .ppm to find.
  std::string ppm;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    if (entry.path().extension() == ".ppm") {
      // Binary mode matters: a text-mode stream may translate line endings on some platforms, and
      // one changed byte would shift the pixels behind it.
      std::ifstream in(entry.path(), std::ios::binary);
      ppm.assign(std::istreambuf_iterator<char>(in), {});
    }
  ASSERT_FALSE(ppm.empty());
  // Ten pixels below the middle of the star's box (550, 250), well inside the solid part. The
  // limits accept near-red, so a small colour conversion difference does not fail the test.
  const auto centre = ppm_pixel(ppm, 550, 260);
  EXPECT_GT(centre[0], 200);
  EXPECT_LT(centre[1], 60);
  EXPECT_LT(centre[2], 60);
  // Near the lower left corner of the box but outside the star's arms. Green is the channel to
  // test, since white and the red fill both have a high red value; a plain filled rectangle would
  // give green 0 here.
  const auto corner = ppm_pixel(ppm, 455, 345);
  EXPECT_GT(corner[1], 200) << "the star's box corner stays white";
}

}  // namespace
}  // namespace text_e2e_test
}  // namespace kestrevane::parser::pptx

namespace kestrevane::parser::pptx {
namespace text_e2e_test {
namespace {

// The master's body text is 21 pt at 90% spacing: 0.9 × 1.2 × 21 = 22.68 pt from one line's
// baseline to the next, also when each word is drawn on the slide's advance grid.
TEST(PptxTextConvert, WrappedBodyLinesKeepTheirSpacing) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  // Only the slide part is replaced. Its relationships stay, so the new body still reaches the
  // layout and through it the master's 21 pt body style.
  auto parts = powerpoint_deck();
  // The box is 4000000 EMU, about 315 pt, wide, which is far too narrow for these nineteen words
  // at 21 pt.
  const std::string tree =
      group_head() +
      placeholder(3, "Content Placeholder 2", R"(<p:ph idx="1"/>)",
                  R"(<a:xfrm><a:off x="628650" y="1825625"/><a:ext cx="4000000" cy="3000000"/></a:xfrm>)",
                  R"(<a:p><a:r><a:rPr lang="en-US" dirty="0"/><a:t>alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma</a:t></a:r></a:p>)");
  parts["ppt/slides/slide1.xml"] = std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:sld)") + kNs +
                                   "><p:cSld><p:spTree>" + tree +
                                   R"(</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>)";
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "wrap.pptx", testing::zip_parts(parts));
  const auto result =
      rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "wrap.pptx").string() + "' pdf 2>&1");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const auto words = rt::pdf_words(rt::read_bytes(dir.path() / "wrap.pdf"));
  ASSERT_TRUE(words.has_value());
  // Collects one box bottom per line. Words on a line share their bottom, so a word opens a new
  // entry only if its bottom lies more than 1 pt from the last one; lines are over 20 pt apart, so
  // they cannot merge.
  std::vector<double> bottoms;
  for (const rt::Word& word : *words) {
    if (word.text == "\u2022") continue;  // the bullet has its own box
    if (bottoms.empty() || std::abs(word.y_max - bottoms.back()) > 1) bottoms.push_back(word.y_max);
  }
  // Three lines give at least two gaps to measure. With a single line the loop below would have
  // nothing to check and would pass.
  ASSERT_GE(bottoms.size(), 3u) << "the paragraph wraps";
  for (std::size_t i = 1; i < bottoms.size(); ++i) EXPECT_NEAR(bottoms[i] - bottoms[i - 1], 22.68, 1.0) << "line " << i;
}

}  // namespace
}  // namespace text_e2e_test
}  // namespace kestrevane::parser::pptx

namespace kestrevane::parser::pptx {
namespace text_e2e_test {
namespace {

// The words of the PDF that the deck's one slide, holding `tree` after the group head,
// converts to.
std::vector<rt::Word> slide_words(const std::string& tree) {
  // Takes the base deck and swaps the slide part, so `tree` may use placeholders that inherit from
  // the layout and master. The slide's relationships remain valid because the part keeps its path.
  auto parts = powerpoint_deck();
  parts["ppt/slides/slide1.xml"] = std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:sld)") + kNs +
                                   "><p:cSld><p:spTree>" + group_head() + tree +
                                   R"(</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>)";
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "slide.pptx", testing::zip_parts(parts));
  const auto result =
      rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "slide.pptx").string() + "' pdf 2>&1");
  // ASSERT macros return without a value and so cannot be used in a function that returns the
  // words. A failed conversion is recorded here and the function goes on; callers stop at their
  // own checks when a word is missing.
  EXPECT_EQ(result.exit_code, 0) << result.out;
  // If no words can be read from the PDF the result is an empty list, in which find_word finds
  // nothing.
  return rt::pdf_words(rt::read_bytes(dir.path() / "slide.pdf")).value_or(std::vector<rt::Word>{});
}

// Returns the first word equal to `text` as a whole, or null, so callers assert the pointer before
// using it. "Heading" does not match "Heading:". The pointer leads into `words`: the vector must
// outlive it and stay unchanged, so a temporary must not be passed.
const rt::Word* find_word(const std::vector<rt::Word>& words, std::string_view text) {
  for (const rt::Word& word : words)
    if (word.text == text) return &word;
  return nullptr;
}

// The empty tcPr leaves the cell at its default margins, 3.6 pt (45720 EMU) at top and bottom,
// which the table test counts on.
std::string table_cell(const std::string& paragraphs) {
  return "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/>" + paragraphs + "</a:txBody><a:tcPr/></a:tc>";
}

// One paragraph with one 18 pt run. `ppr` is a complete a:pPr element or empty and has to come
// before the run, as the schema fixes that order.
std::string cell_paragraph(const std::string& text, const std::string& ppr = "") {
  return "<a:p>" + ppr + R"(<a:r><a:rPr lang="en-US" sz="1800" dirty="0"/><a:t>)" + text +
         R"(</a:t></a:r></a:p>)";
}

// A table as PowerPoint inserts one: rows 29.2 pt high, a wrapping cell and a cell of
// Wingdings bullets. The wrapped row grows; the row after it and its text move down.
TEST(PptxTextConvert, TableRowsGrowWithTheirWrappedText) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  // The bullet is character 167, the section sign in Unicode, but in Wingdings that code draws a
  // small square. A converter that ignores the font would print the section sign.
  const std::string wingdings =
      R"(<a:pPr marL="285750" indent="-285750"><a:buFont typeface="Wingdings" panose="05000000000000000000" pitchFamily="2" charset="2"/><a:buChar char="&#167;"/></a:pPr>)";
  // Three rows of 370840 EMU (29.2 pt) make up the frame's 1112520 EMU, and two columns of 216 pt
  // its width. The middle row's first cell needs several lines at 18 pt, so its stated height is
  // too small for its text.
  const std::string frame =
      R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="4" name="Table 3"/><p:cNvGraphicFramePr><a:graphicFrameLocks noGrp="1"/></p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr>)"
      R"(<p:xfrm><a:off x="914400" y="1371600"/><a:ext cx="5486400" cy="1112520"/></p:xfrm><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl>)"
      R"(<a:tblPr firstRow="1" bandRow="1"><a:tableStyleId>{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}</a:tableStyleId></a:tblPr>)"
      R"(<a:tblGrid><a:gridCol w="2743200"/><a:gridCol w="2743200"/></a:tblGrid>)"
      R"(<a:tr h="370840">)" + table_cell(cell_paragraph("Topic")) + table_cell(cell_paragraph("Points")) + "</a:tr>" +
      R"(<a:tr h="370840">)" +
      table_cell(cell_paragraph("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron")) +
      table_cell(cell_paragraph("First", wingdings) + cell_paragraph("Second", wingdings)) + "</a:tr>" +
      R"(<a:tr h="370840">)" + table_cell(cell_paragraph("Closing")) + table_cell(cell_paragraph("End")) +
      "</a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  const auto words = slide_words(frame);
  // "Closing" stands in the row after the grown one, and "alpha" and "omicron" are the first and
  // last words of the wrapping cell, so these three fix where the long text starts, ends and is
  // followed.
  const rt::Word* closing = find_word(words, "Closing");
  const rt::Word* omicron = find_word(words, "omicron");
  const rt::Word* alpha = find_word(words, "alpha");
  ASSERT_TRUE(closing && omicron && alpha);
  EXPECT_GT(omicron->y_min, alpha->y_max) << "the long cell wraps";
  // The grown row holds its last line and its bottom inset before the next row's text.
  EXPECT_GT(closing->y_min, omicron->y_max + 3.6);
  // Counts the square that stands in for the Wingdings bullet: one for "First" and one for
  // "Second", so exactly two.
  std::size_t squares = 0;
  for (const rt::Word& word : words) {
    EXPECT_EQ(word.text.find("\u00A7"), std::string::npos) << "the symbol font's byte is not drawn";
    if (word.text == "\u25AA") ++squares;
  }
  EXPECT_EQ(squares, 2u);
}

// Raised and lowered runs sit off the line by their shift: 30% and -25% of 24 pt.
TEST(PptxTextConvert, SuperscriptAndSubscriptRunsLeaveTheLine) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  // Four runs in one paragraph. The shift is given in thousandths of a percent of the font size:
  // 30000 of 24 pt is 7.2 pt up, -25000 is 6 pt down. The plain run between them sets the line
  // back to its normal baseline, so "low" is not measured from "high".
  const std::string box =
      R"(<p:sp><p:nvSpPr><p:cNvPr id="4" name="TextBox 3"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="914400" y="914400"/><a:ext cx="6000000" cy="800000"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>)"
      R"(<p:txBody><a:bodyPr wrap="square" rtlCol="0"><a:spAutoFit/></a:bodyPr><a:lstStyle/><a:p>)"
      R"(<a:r><a:rPr lang="en-US" sz="2400" dirty="0"/><a:t>Base </a:t></a:r>)"
      R"(<a:r><a:rPr lang="en-US" sz="2400" baseline="30000" dirty="0"/><a:t>high</a:t></a:r>)"
      R"(<a:r><a:rPr lang="en-US" sz="2400" dirty="0"/><a:t> middle </a:t></a:r>)"
      R"(<a:r><a:rPr lang="en-US" sz="2400" baseline="-25000" dirty="0"/><a:t>low</a:t></a:r>)"
      R"(</a:p></p:txBody></p:sp>)";
  // "Base" serves as the reference: the shifted words are compared with its box bottom, so the
  // box's place on the page does not enter the sums.
  const auto words = slide_words(box);
  const rt::Word* base = find_word(words, "Base");
  const rt::Word* high = find_word(words, "high");
  const rt::Word* low = find_word(words, "low");
  ASSERT_TRUE(base && high && low);
  // A word's box ends a fraction r of its size below its baseline (r near 0.25), and the
  // shifted runs are drawn at two thirds of the size: a box bottom moves by the shift less
  // r x 8 pt.
  EXPECT_NEAR(high->y_max - base->y_max, -7.2 - 2.0, 1.0) << "raised by 7.2 pt";
  // Down is positive. The smaller glyphs reach 0.25 x 8 = 2 pt less far below their baseline, so a
  // drop of 6 pt moves the box bottom by about 4 pt; raising adds the same 2 pt to the 7.2.
  EXPECT_NEAR(low->y_max - base->y_max, 6.0 - 2.0, 1.0) << "lowered by 6 pt";
}

}  // namespace
}  // namespace text_e2e_test
}  // namespace kestrevane::parser::pptx

namespace kestrevane::parser::pptx {
namespace text_e2e_test {
namespace {

// Body text of two levels as the master styles it: 21 pt headings at 90% spacing with
// 7.5 pt before, 18 pt details at single spacing. Each line takes the pitch of its own size, and
// a heading after details that follow an unbulleted note stands at the heading indent.
TEST(PptxTextConvert, BodyLevelsKeepTheirOwnPitchAndIndents) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  // The lvl attribute counts from 0, so level 1 picks up the master's second level. Level 0 is the
  // default and writes no a:pPr at all.
  const auto paragraph = [](const std::string& text, int level) {
    return "<a:p>" + (level > 0 ? "<a:pPr lvl=\"" + std::to_string(level) + "\"/>" : std::string()) +
           R"(<a:r><a:rPr lang="en-US" dirty="0"/><a:t>)" + text + "</a:t></a:r></a:p>";
  };
  // The note sits at level two's text margin but without a bullet or hanging indent. It comes
  // between the first heading and its details, so the second heading must return from there to
  // level one's margin.
  const std::string body =
      placeholder(3, "Content Placeholder 2", R"(<p:ph idx="1"/>)",
                  R"(<a:xfrm><a:off x="628650" y="1825625"/><a:ext cx="7886700" cy="4351338"/></a:xfrm>)",
                  paragraph("Heading one", 0) +
                      R"(<a:p><a:pPr marL="514350" lvl="1" indent="0"><a:buNone/></a:pPr><a:r><a:rPr lang="en-US" dirty="0"/><a:t>Plain note</a:t></a:r></a:p>)" +
                      paragraph("Detail alpha", 1) + paragraph("Detail beta", 1) + paragraph("Heading two", 0) +
                      paragraph("Detail gamma", 1));
  const auto words = slide_words(body);
  const rt::Word* one = find_word(words, "one");
  const rt::Word* alpha = find_word(words, "alpha");
  const rt::Word* beta = find_word(words, "beta");
  const rt::Word* two = find_word(words, "two");
  const rt::Word* gamma = find_word(words, "gamma");
  ASSERT_TRUE(one && alpha && beta && two && gamma);
  // Both details are 18 pt with no space before: 1.2 x 18 = 21.6 pt from one to the next.
  EXPECT_NEAR(beta->y_max - alpha->y_max, 1.2 * 18, 1.0) << "18 pt single lines";
  // The full distance would be 22.68 pt of line plus 7.5 pt before, about 30.2. The limit of 27.68
  // lies between that and a heading set without its space, which would come to 22.68.
  EXPECT_GT(two->y_max - beta->y_max, 0.9 * 1.2 * 21 + 5) << "the heading's space before";
  // A detail's pitch does not depend on the larger line above it: 21.6 pt here too, not the
  // heading's 22.68.
  EXPECT_NEAR(gamma->y_max - two->y_max, 1.2 * 18, 1.0) << "a detail after a heading";
  // The first heading's left edge is the reference. The loop compares it with itself once, which
  // holds trivially, and then with the second heading.
  const rt::Word* heading_one = find_word(words, "Heading");
  ASSERT_TRUE(heading_one);
  for (const rt::Word& word : words) {
    if (word.text == "Heading") {
      EXPECT_NEAR(word.x_min, heading_one->x_min, 0.5) << "at y " << word.y_min;
    } else if (word.text == "Detail") {
      // Level two text starts at 40.5 pt and level one at 13.5, so details stand 27 pt further
      // right; 20 leaves room for the letters' side bearings.
      EXPECT_GT(word.x_min, heading_one->x_min + 20) << "at y " << word.y_min;
    }
  }
}

}  // namespace
}  // namespace text_e2e_test
}  // namespace kestrevane::parser::pptx

namespace kestrevane::parser::pptx {
namespace text_e2e_test {
namespace {

// Code in Consolas at 90%, as decks show JSON: where no face of the family's own is
// installed, the lines still take the pitch of 16 pt text in the face the engine draws.
TEST(PptxTextConvert, CodeLinesInAMissingFamilyKeepTheirPitch) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  // Each code line is its own paragraph with the space before set to 0, so the distance between
  // lines is the line pitch alone.
  const auto code = [](const std::string& text) {
    return R"(<a:p><a:pPr><a:lnSpc><a:spcPct val="90000"/></a:lnSpc><a:spcBef><a:spcPts val="0"/></a:spcBef></a:pPr><a:r><a:rPr lang="de-DE" sz="1600" dirty="0"><a:solidFill><a:srgbClr val="000000"/></a:solidFill><a:latin typeface="Consolas" panose="020B0609020204030204" pitchFamily="49" charset="0"/></a:rPr><a:t>)" +
           text + "</a:t></a:r></a:p>";
  };
  const std::string box =
      R"(<p:sp><p:nvSpPr><p:cNvPr id="4" name="TextBox 3"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="914400" y="914400"/><a:ext cx="6000000" cy="1200000"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>)"
      R"(<p:txBody><a:bodyPr wrap="square"><a:spAutoFit/></a:bodyPr><a:lstStyle/>)" +
      code("{") + code("  \"first\": 1,") + code("  \"second\": 2") + code("}") + "</p:txBody></p:sp>";
  const auto words = slide_words(box);
  // Punctuation stays attached to a word, so the key is read as "first" with its quotes and colon,
  // which find_word's exact comparison would miss. This searches inside the words instead. The
  // return type is written out because the two returns, a pointer and nullptr, would not deduce to
  // one type.
  const auto containing = [&](std::string_view part) -> const rt::Word* {
    for (const rt::Word& word : words)
      if (word.text.find(part) != std::string::npos) return &word;
    return nullptr;
  };
  const rt::Word* first = containing("first");
  const rt::Word* second = containing("second");
  ASSERT_TRUE(first && second);
  // 16 pt at 90% spacing: 0.9 x 1.2 x 16 = 17.28 pt between neighbouring lines.
  EXPECT_NEAR(second->y_max - first->y_max, 0.9 * 1.2 * 16, 1.0);
}

}  // namespace
}  // namespace text_e2e_test
}  // namespace kestrevane::parser::pptx

namespace kestrevane::parser::pptx {
namespace text_e2e_test {
namespace {

// A link that fits its line stays on it inside a bulleted level, as on PowerPoint's page.
TEST(PptxTextConvert, ALongWordThatFitsItsLineStaysWhole) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  const std::string url = "https://www.w3.org/PM/Groups/list.html?gtype=all";
  // The box is 672 pt wide (8534400 EMU). Less 7.2 pt of inset on each side and level two's 40.5
  // pt margin, about 617 pt remain for the link at 24 pt. Counting the indent twice or taking a
  // wider margin would push it over the edge.
  const std::string body = placeholder(
      3, "Content Placeholder 2", R"(<p:ph idx="1"/>)",
      R"(<a:xfrm><a:off x="304800" y="1825625"/><a:ext cx="8534400" cy="4351338"/></a:xfrm>)",
      R"(<a:p><a:r><a:rPr lang="en-US" dirty="0"/><a:t>Chairs:</a:t></a:r></a:p><a:p><a:pPr lvl="1"><a:spcBef><a:spcPts val="500"/></a:spcBef></a:pPr><a:r><a:rPr lang="en-US" sz="2400" dirty="0"/><a:t>)" +
          url + "</a:t></a:r></a:p>");
  const auto words = slide_words(body);
  // The comparison is with the whole address, so a link split over two lines would be read as two
  // shorter words and not be found.
  EXPECT_TRUE(find_word(words, url)) << "the link is not broken";
}

}  // namespace
}  // namespace text_e2e_test
}  // namespace kestrevane::parser::pptx

namespace kestrevane::parser::pptx {
namespace text_e2e_test {
namespace {

// Writes a free text box with position and size in whole points, converted to EMU at 12700 to the
// point: x 20 becomes 254000. `body_pr` must be a complete a:bodyPr element, since this is where
// the autofit setting under test sits.
std::string autofit_box(int id, int x, int y, int w, int h, const std::string& body_pr, const std::string& paragraphs) {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"TextBox " + std::to_string(id) +
         "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"" + std::to_string(x * 12700) +
         "\" y=\"" + std::to_string(y * 12700) + "\"/><a:ext cx=\"" + std::to_string(w * 12700) + "\" cy=\"" +
         std::to_string(h * 12700) +
         "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></p:spPr><p:txBody>" + body_pr +
         "<a:lstStyle/>" + paragraphs + "</p:txBody></p:sp>";
}

// One paragraph with one run. `size` is in hundredths of a point, as the file stores it, so "2800"
// is 28 pt.
std::string autofit_run(const std::string& size, const std::string& text) {
  return R"(<a:p><a:r><a:rPr lang="en-US" sz=")" + size + R"(" dirty="0"/><a:t>)" + text + "</a:t></a:r></a:p>";
}

// A shrink-on-overflow body keeps its text at full size unless the file gives the scale
// PowerPoint's last fit needed: none means that fit needed no shrink. Its boxes run over
// in our metrics as they can in real decks: a title too tall for its box, a wrapping
// paragraph and a list of paragraphs.
TEST(PptxTextConvert, ShrinkOnOverflowOnlyByTheFilesOwnScale) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  // Converts the three boxes with the given autofit element inside bodyPr and returns a word
  // height for each box. The boxes differ in their first word, which serves as the key; an empty
  // `autofit` gives the unfitted reference.
  const auto heights = [](const std::string& autofit) {
    const auto body = [&](const char* anchor) {
      return std::string(R"(<a:bodyPr wrap="square" rtlCol="0" anchor=")") + anchor + "\">" + autofit + "</a:bodyPr>";
    };
    // Four 28 pt paragraphs need about 4 x 33.6 = 134 pt in a box 100 pt high, so this list
    // overflows at full size.
    std::string list;
    for (int i = 0; i < 4; ++i) list += autofit_run("2800", "Charlie point " + std::to_string(i));
    const std::string tree = autofit_box(7, 20, 20, 400, 50, body("ctr"), autofit_run("4400", "Alpha title")) +
                             autofit_box(8, 20, 120, 300, 100, body("ctr"),
                                         autofit_run("2800", "Bravo words that run over several lines of the box")) +
                             autofit_box(9, 380, 120, 300, 100, body("t"), list);
    const auto words = slide_words(tree);
    std::map<std::string, double> out;
    // Height follows the font size, which makes it a direct measure of the scale. "Charlie" occurs
    // four times and later ones overwrite earlier ones, which is harmless as the four runs have
    // the same size.
    for (const rt::Word& word : words) {
      if (word.text == "Alpha" || word.text == "Bravo" || word.text == "Charlie")
        out[word.text] = word.y_max - word.y_min;
    }
    return out;
  };
  const auto plain = heights("");
  // Three entries mean that a word was found for each box. The loop below depends on this, since
  // it goes through the words of `plain`.
  ASSERT_EQ(plain.size(), 3u);
  // `scale` is the expected ratio of a word's fitted height to its plain one.
  struct Case {
    const char* autofit;
    double scale;
  };
  // An a:normAutofit without attributes must leave the size alone although the text overflows.
  // fontScale is in thousandths of a percent, so 50000 halves the type; the line spacing reduction
  // does not change a word's height and is not measured here.
  const Case cases[] = {
      {"<a:normAutofit/>", 1.0},
      {R"(<a:normAutofit fontScale="50000" lnSpcReduction="20000"/>)", 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.autofit);
    const auto fitted = heights(c.autofit);
    ASSERT_EQ(fitted.size(), 3u);
    // The map holds no keys but the three words, so equal sizes mean equal keys and at() below
    // cannot throw. The tolerance is a tenth of the plain height, well short of the gap between
    // full and half size.
    for (const auto& [word, height] : plain) {
      EXPECT_NEAR(fitted.at(word), height * c.scale, 0.1 * height) << word;
    }
  }
}

// A text box whose one run carries `rpr_children` (faces) in its properties.
std::string face_shape(int id, int y, const std::string& rpr_children, const std::string& text) {
  // `y` is in points and becomes EMU; the box always starts 72 pt from the left and is 576 pt wide
  // and 60 pt high, so callers must space their shapes at least 60 pt apart. `rpr_children` is raw
  // XML and `text` goes in unescaped.
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) +
         "\" name=\"T\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"914400\" y=\"" +
         std::to_string(y * 12700) +
         "\"/><a:ext cx=\"7315200\" cy=\"762000\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr>"
         "<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\" sz=\"2400\">" +
         rpr_children + "</a:rPr><a:t>" + text + "</a:t></a:r></a:p></p:txBody></p:sp>";
}

// What the face tests look at: the PDF's extracted text, and the pdffonts table with one row per
// font in the PDF. Both are plain copies, so no path to the converted file is needed afterwards.
struct ConvertedDeck {
  std::string text;
  std::string fonts;
};

// Converts a one-slide deck from the fixture's helpers, not from powerpoint_deck(), so the theme
// font here is the fixture's. As in slide_words, a failed conversion is recorded and the function
// goes on; the output then holds the tools' error messages, which the tests print.
ConvertedDeck convert_deck(const std::string& tree) {
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "faces.pptx", testing::zip_parts(testing::deck({testing::slide_xml(tree)})));
  const auto result =
      rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "faces.pptx").string() + "' pdf 2>&1");
  EXPECT_EQ(result.exit_code, 0) << result.out;
  const fs::path pdf = dir.path() / "faces.pdf";
  // pdffonts gives the name of the face really used, so a substitution shows up under the
  // substitute's name, not the one the slide asked for.
  return {rt::run_command("pdftotext '" + pdf.string() + "' - 2>&1").out,
          rt::run_command("pdffonts '" + pdf.string() + "' 2>&1").out};
}

// Beside a Latin face a sym face draws only its symbol area: the letters stay letters.
TEST(PptxTextConvert, SymbolFaceBesideALatinFaceLeavesTheLetters) {
  if (!rt::tool_available("pdftotext") || !rt::tool_available("pdffonts")) GTEST_SKIP() << "poppler-utils missing";
  // The three bytes are U+F0FC in UTF-8, the private-use code under which Wingdings' check mark is
  // stored. The first shape has it amid Latin words with Wingdings only as the sym face; the
  // second has it alone with Wingdings as the Latin face.
  const ConvertedDeck deck = convert_deck(
      face_shape(2, 72, "<a:latin typeface=\"Calibri\"/><a:sym typeface=\"Wingdings\"/>", "Issues \xEF\x83\xBC fixed") +
      face_shape(3, 200, "<a:latin typeface=\"Wingdings\"/>", "\xEF\x83\xBC"));
  // Letters and symbol are checked in one string: the code becomes the real check mark U+2713, and
  // the words on both sides stay readable.
  EXPECT_NE(deck.text.find("Issues \u2713 fixed"), std::string::npos) << deck.text;
  // A run in the symbol face alone still shows the symbol's picture.
  EXPECT_EQ(deck.text.find("\xEF\x83\xBC"), std::string::npos) << deck.text;
  EXPECT_NE(deck.fonts.find("Carlito"), std::string::npos) << deck.fonts;
}

// Faces no table knows fall back to the theme's font (Calibri, so Carlito), never to a
// serif that merely covers the letters.
TEST(PptxTextConvert, UnknownFacesPrintInTheThemeFont) {
  if (!rt::tool_available("pdftotext") || !rt::tool_available("pdffonts")) GTEST_SKIP() << "poppler-utils missing";
  // One name that is a web keyword and not a font, and one real family outside the converter's
  // tables; both have to end in the same fallback.
  const ConvertedDeck deck = convert_deck(face_shape(2, 72, "<a:latin typeface=\"-apple-system\"/>", "Pasted from the web") +
                                          face_shape(3, 200, "<a:latin typeface=\"Helvetica Neue\"/>", "Second line"));
  EXPECT_NE(deck.text.find("Pasted from the web"), std::string::npos) << deck.text;
  EXPECT_NE(deck.fonts.find("Carlito"), std::string::npos) << deck.fonts;
  // The search is by part of a name, since pdffonts prints full font names, with a subset prefix
  // in front where a font is subsetted.
  for (const char* serif : {"C059", "Serif", "Roman", "P052"}) EXPECT_EQ(deck.fonts.find(serif), std::string::npos) << deck.fonts;
}

// Century Gothic, a stock theme's face, prints in the Avant Garde redraw that keeps its
// widths, so its lines break where PowerPoint's do, not in a narrower sans.
TEST(PptxTextConvert, CenturyGothicPrintsInItsWidthTwin) {
  if (!rt::tool_available("pdffonts") || !rt::tool_available("fc-list")) GTEST_SKIP() << "poppler-utils missing";
  // fc-list prints nothing for a family that is not installed, and then the converter has no such
  // face to choose.
  if (rt::run_command("fc-list 'URW Gothic' family").out.empty()) GTEST_SKIP() << "URW Gothic missing";
  const ConvertedDeck deck =
      convert_deck(face_shape(2, 72, "<a:latin typeface=\"Century Gothic\"/>", "Nutzungsmotivation"));
  EXPECT_NE(deck.text.find("Nutzungsmotivation"), std::string::npos) << deck.text;
  // Embedded fonts are listed by their PostScript name, which has no spaces, so the family "URW
  // Gothic" is looked up as "URWGothic".
  EXPECT_NE(deck.fonts.find("URWGothic"), std::string::npos) << deck.fonts;
  EXPECT_EQ(deck.fonts.find("Liberation"), std::string::npos) << deck.fonts;
}

// Emoji in table text and elsewhere get the colour face's pictures, drawn into the PDF.
TEST(PptxTextConvert, EmojiPrintInTheColourFace) {
  if (!rt::tool_available("pdffonts") || !rt::tool_available("fc-list")) GTEST_SKIP() << "poppler-utils missing";
  if (rt::run_command("fc-list 'Noto Color Emoji' family").out.empty()) GTEST_SKIP() << "fonts-noto-color-emoji missing";
  // Three emoji among Latin words. The last is a warning sign followed by U+FE0F, the selector
  // that asks for the coloured form of a character that also has a plain text form.
  const ConvertedDeck deck =
      convert_deck(face_shape(2, 72, "<a:latin typeface=\"Calibri\"/>", "Done \u2705 failed \u274C care \u26A0\uFE0F"));
  EXPECT_NE(deck.text.find("Done"), std::string::npos) << deck.text;
  // Colour pictures cannot be stored as ordinary outline glyphs, so they appear as a Type 3 font,
  // whose glyphs are small drawings. Type 3 in the table therefore shows that the emoji were
  // drawn.
  EXPECT_NE(deck.fonts.find("Type 3"), std::string::npos) << deck.fonts;
}

}  // namespace
}  // namespace text_e2e_test
}  // namespace kestrevane::parser::pptx

namespace kestrevane::parser::pptx {
namespace text_e2e_test {
namespace {

// Bullets at two levels as the master indents them (13.5 pt hanging, the second level
// 27 pt further in), each row at its level's pitch: 21 pt lines at 90% with 7.5 pt
// before, 18 pt single lines with 5 pt before.
TEST(PptxTextConvert, BulletRowsKeepTheirIndentsAndPitch) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  // Level two asks for 5 pt before, which the master's second level does not have; level one
  // writes an empty a:pPr body and keeps the master's 7.5 pt.
  const auto paragraph = [](const std::string& text, int level) {
    return "<a:p><a:pPr lvl=\"" + std::to_string(level) + "\">" +
           (level > 0 ? R"(<a:spcBef><a:spcPts val="500"/></a:spcBef>)" : "") + "</a:pPr>" +
           R"(<a:r><a:rPr lang="en-US" dirty="0"/><a:t>)" + text + "</a:t></a:r></a:p>";
  };
  const std::string body = placeholder(
      3, "Content Placeholder 2", R"(<p:ph idx="1"/>)",
      R"(<a:xfrm><a:off x="628650" y="1825625"/><a:ext cx="7886700" cy="4351338"/></a:xfrm>)",
      paragraph("Alpha", 0) + paragraph("Beta", 1) + paragraph("Gamma", 1) + paragraph("Delta", 0) +
          paragraph("Epsilon", 1) + paragraph("Zeta", 0));
  const auto words = slide_words(body);
  // Gathers the bullet words by pointer into `words`, so the list must not be changed while they
  // are used.
  std::vector<const rt::Word*> bullets;
  for (const rt::Word& word : words)
    if (word.text == "\u2022") bullets.push_back(&word);
  // One bullet per paragraph. The exact count also makes bullets[i] below valid for each of the
  // six rows.
  ASSERT_EQ(bullets.size(), 6u);
  // Sorted from the top of the page down, the i-th bullet belongs to the i-th row, whatever order
  // the words were read in.
  std::sort(bullets.begin(), bullets.end(), [](const rt::Word* a, const rt::Word* b) { return a->y_min < b->y_min; });
  // The box's left edge and inset: 49.5 + 7.2 pt.
  constexpr double left = 56.7;
  // Expected positions by row. The first row has no line above it, so its pitch of 0 is never
  // compared. A level two row is 1.2 x 18 + 5 = 26.6 pt below its predecessor, a level one row
  // 22.68 + 7.5 = 30.18 pt.
  const struct {
    const char* text;
    double marker_x;
    double body_x;
    double pitch;  // from the line above, baseline to baseline
  } rows[] = {{"Alpha", left, left + 13.5, 0},
              {"Beta", left + 27, left + 40.5, 1.2 * 18 + 5},
              {"Gamma", left + 27, left + 40.5, 1.2 * 18 + 5},
              {"Delta", left, left + 13.5, 0.9 * 1.2 * 21 + 7.5},
              {"Epsilon", left + 27, left + 40.5, 1.2 * 18 + 5},
              {"Zeta", left, left + 13.5, 0.9 * 1.2 * 21 + 7.5}};
  const rt::Word* previous = nullptr;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const rt::Word* word = find_word(words, rows[i].text);
    ASSERT_TRUE(word) << rows[i].text;
    EXPECT_NEAR(word->x_min, rows[i].body_x, 1.0) << rows[i].text;
    EXPECT_NEAR(bullets[i]->x_min, rows[i].marker_x, 1.0) << rows[i].text;
    if (previous) {
      // Box bottoms stand in for baselines. Between 21 and 18 pt text the part below the baseline
      // differs by about a quarter of 3 pt, 0.75 pt, which the 1 pt tolerance just covers.
      EXPECT_NEAR(word->y_max - previous->y_max, rows[i].pitch, 1.0) << rows[i].text;
    }
    previous = word;
  }
}

}  // namespace
}  // namespace text_e2e_test
}  // namespace kestrevane::parser::pptx

namespace kestrevane::parser::pptx {
namespace text_e2e_test {
namespace {

// A 21 pt heading, a break and a 12 pt link line, as decks put a link under a bullet: each
// line is as tall as its own text at the body's 90%. A closing break opens one more line, as
// tall as the end mark's 12 pt, which moves the next paragraph down by it.
TEST(PptxTextConvert, BrokenLinesTakeTheirOwnSizesPitch) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  // Builds the same two paragraphs with or without a break at the end of the first, so that the
  // two results differ by that break's line alone.
  const auto body = [](bool closing_break) {
    const std::string first =
        R"(<a:p><a:r><a:rPr lang="en-US" dirty="0"/><a:t>Heading</a:t></a:r><a:br><a:rPr lang="en-US" dirty="0"/></a:br>)"
        R"(<a:r><a:rPr lang="en-US" sz="1200" dirty="0"/><a:t>small</a:t></a:r>)" +
        std::string(closing_break ? R"(<a:br><a:rPr lang="en-US" sz="1200" dirty="0"/></a:br>)" : "") +
        R"(<a:endParaRPr lang="en-US" sz="1200" dirty="0"/></a:p>)";
    return placeholder(3, "Content Placeholder 2", R"(<p:ph idx="1"/>)",
                       R"(<a:xfrm><a:off x="628650" y="1825625"/><a:ext cx="7886700" cy="4351338"/></a:xfrm>)",
                       first + R"(<a:p><a:r><a:rPr lang="en-US" dirty="0"/><a:t>Next</a:t></a:r></a:p>)");
  };
  // Carries the position of "Next" from the first pass to the second, so the pass without the
  // closing break must come first. A failed assertion there ends the whole test, so the second
  // pass never compares with the initial 0.
  double next_without = 0;
  for (const bool closing_break : {false, true}) {
    const auto words = slide_words(body(closing_break));
    const rt::Word* heading = find_word(words, "Heading");
    const rt::Word* small = find_word(words, "small");
    const rt::Word* next = find_word(words, "Next");
    ASSERT_TRUE(heading && small && next) << closing_break;
    // The distance from the 21 pt line to the 12 pt line under it, across the a:br in the same
    // paragraph, so no paragraph spacing is included.
    const double drop = small->y_max - heading->y_max;
    // Between a 12 pt line's pitch and a 21 pt one's, wherever the faces split it.
    EXPECT_LT(drop, 0.9 * 1.2 * 21 - 5) << "the small line is not as tall as the heading's";
    // A 12 pt line at 90% is 12.96 pt high, so the drop must exceed 10.96 pt; the upper limit is
    // 22.68 - 5 = 17.68 pt, below the pitch of a heading line.
    EXPECT_GT(drop, 0.9 * 1.2 * 12 - 2);
    // The extra line is empty and has no word to measure, so it shows only in how far "Next" moves
    // down: 0.9 x 1.2 x 12 = 12.96 pt, not the 22.68 pt of a 21 pt line.
    if (!closing_break) next_without = next->y_max;
    else EXPECT_NEAR(next->y_max - next_without, 0.9 * 1.2 * 12, 1.0) << "the closing break's empty line";
  }
}

}  // namespace
}  // namespace text_e2e_test
}  // namespace kestrevane::parser::pptx

namespace kestrevane::parser::pptx {
namespace text_e2e_test {
namespace {

// Themes bullet their body text with Wingdings 3's arrowhead; the page shows it as the
// triangle, not as a fallback dot.
TEST(PptxTextConvert, WingdingsThreeBulletPrintsItsArrowhead) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  // The bullet's code 61557 is U+F075, a private-use character that has a shape only in the symbol
  // font named beside it. It overrides the dot that the master gives this level.
  const std::string body = placeholder(
      3, "Content Placeholder 2", R"(<p:ph idx="1"/>)",
      R"(<a:xfrm><a:off x="628650" y="1825625"/><a:ext cx="7886700" cy="4351338"/></a:xfrm>)",
      R"(<a:p><a:pPr><a:buSzPct val="80000"/><a:buFont typeface="Wingdings 3" charset="2"/><a:buChar char="&#61557;"/></a:pPr>)"
      R"(<a:r><a:rPr lang="de-DE" dirty="0"/><a:t>Arrowed</a:t></a:r></a:p>)");
  const auto words = slide_words(body);
  const rt::Word* text = find_word(words, "Arrowed");
  // The bullet is looked up as U+25B6, the Unicode triangle, so the private code must have been
  // translated and not just drawn.
  const rt::Word* marker = find_word(words, "\u25B6");
  ASSERT_TRUE(text && marker);
  EXPECT_FALSE(find_word(words, "\u2022"));
  // The triangle has to end before the text begins; an overlap would mean that it does not fit the
  // hanging indent.
  EXPECT_LT(marker->x_max, text->x_min);
}

}  // namespace
}  // namespace text_e2e_test
}  // namespace kestrevane::parser::pptx

namespace kestrevane::parser::pptx {
namespace text_e2e_test {
namespace {

// A heading whose details follow an empty line, then an unbulleted note: the empty line
// stands between the heading and its details only, the note one 18 pt line below the last
// detail.
TEST(PptxTextConvert, SpaceAfterAHeadingStaysAboveItsDetails) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  // The second paragraph has no run, just an end mark, so its height comes from level two's 18 pt.
  // The note repeats level two's text margin without bullet or hanging indent.
  const std::string body = placeholder(
      3, "Content Placeholder 2", R"(<p:ph idx="1"/>)",
      R"(<a:xfrm><a:off x="628650" y="1825625"/><a:ext cx="7886700" cy="4351338"/></a:xfrm>)",
      R"(<a:p><a:r><a:rPr lang="en-US" dirty="0"/><a:t>Heading</a:t></a:r></a:p>)"
      R"(<a:p><a:pPr lvl="1"/><a:endParaRPr lang="en-US" dirty="0"/></a:p>)"
      R"(<a:p><a:pPr lvl="1"/><a:r><a:rPr lang="en-US" dirty="0"/><a:t>Detail</a:t></a:r></a:p>)"
      R"(<a:p><a:pPr marL="514350" lvl="1" indent="0"><a:buNone/></a:pPr><a:r><a:rPr lang="en-US" dirty="0"/><a:t>Note</a:t></a:r></a:p>)");
  const auto words = slide_words(body);
  const rt::Word* heading = find_word(words, "Heading");
  const rt::Word* detail = find_word(words, "Detail");
  const rt::Word* note = find_word(words, "Note");
  ASSERT_TRUE(heading && detail && note);
  // Two lines of 21.6 pt lie between heading and detail, the empty one and the detail's own: 43.2
  // pt, less 1 pt of tolerance. Dropping the empty paragraph would leave about half of that.
  EXPECT_GT(detail->y_max - heading->y_max, 2 * 1.2 * 18 - 1) << "the empty line under the heading";
  // The note follows directly at 21.6 pt. If the empty line were treated as spacing for the whole
  // group, it would show up here as a larger distance.
  EXPECT_NEAR(note->y_max - detail->y_max, 1.2 * 18, 1.0);
}

}  // namespace
}  // namespace text_e2e_test
}  // namespace kestrevane::parser::pptx
