// Run and picture markup and the package around the document.
#include <gtest/gtest.h>

#include <string>

#include "convert/pdf_word/docx_package.h"
#include "convert/pdf_word/text_layout.h"
#include "pdf_word_fixtures.h"

namespace qv::convert::pdf_word {
namespace {

using testing::entry_names;
using testing::entry_text;

// Exact strings pin the markup of a run and the fixed parts of the package, while substrings check
// the picture anchor. A piece built here goes straight to the run writer; the package tests hand
// body, section properties and media to the package writer and read the zip entries back. Anchors
// and package meet in the picture's number: the relationship id an anchor embeds has to be one the
// package lists.
TextPiece piece(std::string text, double size = 10) {
  TextPiece p;
  p.text = std::move(text);
  p.size = size;
  return p;
}

TEST(RunMarkup, SizesAreClampedHalfPoints) {
  // Sizes are written in half-points. 0.7 pt would be 1.4, which is below the floor of 2; 1600 pt
  // would be 3200, which is cut to 3000.
  EXPECT_EQ(write_run_properties(piece("a", 0.7)),
            "<w:r><w:rPr><w:sz w:val=\"2\"/><w:szCs w:val=\"2\"/></w:rPr><w:t xml:space=\"preserve\">a</w:t></w:r>");
  EXPECT_NE(write_run_properties(piece("a", 1600)).find("<w:sz w:val=\"3000\"/>"), std::string::npos);
  // 10.25 pt is 20.5 half-points, and the half rounds up to 21.
  EXPECT_NE(write_run_properties(piece("a", 10.25)).find("<w:sz w:val=\"21\"/>"), std::string::npos);
}

TEST(RunMarkup, PropertiesInOrder) {
  TextPiece p = piece("x");
  p.family = "A\"&B";
  p.bold = 1;
  p.italic = 1;
  p.r = 0x12;
  p.g = 0xAB;
  p.b = 0x0F;
  p.shading = {true, 0xFF, 0x00, 0x80};
  // Also written in half-points: 3.6 x 2 = 7.2, which rounds to 7.
  p.rise = 3.6;
  // The elements follow the sequence WordprocessingML lists for run properties, so a new property
  // has to go in at its place and not at the end. The family stands in attributes, hence the
  // escaped quote. Colours keep two digits per channel: 0x0F gives 0F.
  EXPECT_EQ(write_run_properties(p),
            "<w:r><w:rPr><w:rFonts w:ascii=\"A&quot;&amp;B\" w:hAnsi=\"A&quot;&amp;B\" w:cs=\"A&quot;&amp;B\" "
            "w:eastAsia=\"A&quot;&amp;B\"/><w:b/><w:i/><w:color w:val=\"12AB0F\"/><w:position w:val=\"7\"/>"
            "<w:sz w:val=\"20\"/>"
            "<w:szCs w:val=\"20\"/><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"FF0080\"/></w:rPr>"
            "<w:t xml:space=\"preserve\">x</w:t></w:r>");
}

TEST(RunMarkup, TabsAndEscapes) {
  const std::string props = "<w:r><w:rPr><w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/></w:rPr>";
  // The text is cut at its tabs, as w:t can't carry them as tab stops. A tab at the start or alone
  // leaves no empty w:t beside it.
  EXPECT_EQ(write_run_properties(piece("\tA\tB")),
            props + "<w:tab/><w:t xml:space=\"preserve\">A</w:t><w:tab/><w:t xml:space=\"preserve\">B</w:t></w:r>");
  EXPECT_EQ(write_run_properties(piece("\t")), props + "<w:tab/></w:r>");
  // Inside an element a quote needs no escape, unlike in the font attributes.
  EXPECT_EQ(write_run_properties(piece("a&<>\"")), props + "<w:t xml:space=\"preserve\">a&amp;&lt;&gt;\"</w:t></w:r>");
  // Characters XML can't hold are left out.
  EXPECT_EQ(write_run_properties(piece(std::string("a\x01" "b", 3))), props + "<w:t xml:space=\"preserve\">ab</w:t></w:r>");
}

TEST(PictureMarkup, AnchorInEmuFromThePageCorner) {
  // The four numbers are left, top, right and bottom in points, at 12700 EMU a point: 90 - (-10) =
  // 100 pt wide gives 1270000, and 70 - 20 = 50 pt high gives 635000. A left edge off the page
  // keeps its negative offset.
  const std::string xml = write_picture_anchor({{1, 2}, -10, 20, 90, 70, false}, 3);
  EXPECT_NE(xml.find("relativeHeight=\"3\" behindDoc=\"0\""), std::string::npos);
  EXPECT_NE(xml.find("<wp:positionH relativeFrom=\"page\"><wp:posOffset>-127000</wp:posOffset></wp:positionH>"),
            std::string::npos);
  EXPECT_NE(xml.find("<wp:positionV relativeFrom=\"page\"><wp:posOffset>254000</wp:posOffset></wp:positionV>"),
            std::string::npos);
  EXPECT_NE(xml.find("<wp:extent cx=\"1270000\" cy=\"635000\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<wp:docPr id=\"3\" name=\"Picture 3\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<pic:cNvPr id=\"3\" name=\"img3\"/>"), std::string::npos);
  // This id must match the one the package writes for the third media entry, or the picture has
  // nothing to show.
  EXPECT_NE(xml.find("<a:blip r:embed=\"rIdImg3\"/>"), std::string::npos);
  EXPECT_TRUE(xml.starts_with("<w:r><w:drawing><wp:anchor distT=\"0\""));
  EXPECT_TRUE(xml.ends_with("</wp:anchor></w:drawing></w:r>"));
}

TEST(Package, FixedPartsAreByteExact) {
  auto docx = write_docx_package("<w:p/>", section_properties(612, 792), {});
  ASSERT_TRUE(docx.ok()) << docx.error();
  const std::string content_types = entry_text(*docx, "[Content_Types].xml");
  EXPECT_EQ(content_types,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Default Extension=\"png\" ContentType=\"image/png\"/>"
            "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
            "<Override PartName=\"/word/document.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
  // The comparison above already fixes the length; the number fails separately when writer and
  // literal are changed together.
  EXPECT_EQ(content_types.size(), 530U);
  const std::string rels = entry_text(*docx, "_rels/.rels");
  EXPECT_EQ(rels,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
            "Target=\"word/document.xml\"/></Relationships>");
  EXPECT_EQ(rels.size(), 297U);
  // The part is written even without media, with an empty, self-closed list.
  EXPECT_EQ(entry_text(*docx, "word/_rels/document.xml.rels"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>");
  EXPECT_EQ(entry_names(*docx), (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                                           "word/_rels/document.xml.rels"}));
}

TEST(Package, MediaNamedByNumberAndKind) {
  // The kind comes from the leading bytes, not from a name: FF D8 FF is a JPEG, and the lone FF
  // falls back to png.
  std::vector<MediaEntry> media = {make_media_entry({0xFF, 0xD8, 0xFF}), make_media_entry({0x89, 'P', 'N', 'G'}),
                                   make_media_entry({0xFF})};
  auto docx = write_docx_package("", section_properties(100, 200), media);
  ASSERT_TRUE(docx.ok());
  // One count, starting at 1, runs through both kinds, so a picture's number is its place in the
  // list. Media follow the four fixed parts.
  EXPECT_EQ(entry_names(*docx),
            (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                      "word/_rels/document.xml.rels", "word/media/img1.jpg", "word/media/img2.png",
                                      "word/media/img3.png"}));
  const std::string rels = entry_text(*docx, "word/_rels/document.xml.rels");
  EXPECT_NE(rels.find("<Relationship Id=\"rIdImg2\" "
                      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                      "Target=\"media/img2.png\"/>"),
            std::string::npos);
  // The bytes go in and come out unchanged.
  EXPECT_EQ(entry_text(*docx, "word/media/img1.jpg"), std::string("\xFF\xD8\xFF"));
}

}  // namespace
}  // namespace qv::convert::pdf_word
