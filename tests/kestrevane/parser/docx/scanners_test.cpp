/*
 * Checks the scanners that walk a document's XML and record one entry per paragraph or per
 * drawing, in the order in which the elements open. A single mixed document goes through the
 * paragraph scanners and the picture scanner, so that their counts can be held against the same
 * nesting of tables, text boxes, deletions and fallbacks. Further tests cover the cursor that
 * hands paragraph values out again by style id, unusual numbers, and a whole package run through
 * prescan_docx_document.
 */
#include <gtest/gtest.h>

#include "kestrevane/parser/docx/prescan/scan_paragraphs.h"
#include "kestrevane/parser/docx/prescan/scan_pictures.h"

namespace kestrevane::parser::docx {
namespace scanners_test {
namespace {

std::string document(const std::string& body) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"
  xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"
  xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"
  xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"
  xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"
  xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"
  xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math"
  xmlns:v="urn:schemas-microsoft-com:vml"><w:body>)" +
         body + "</w:body></w:document>";
}

// The optional source rectangle lands inside pic:blipFill, next to the blip. The docPr is marked
// hidden on purpose: inline pictures are expected to report hidden as false all the same.
std::string inline_picture(const std::string& src_rect = "") {
  return R"(<w:drawing><wp:inline><wp:docPr id="1" name="p" hidden="1"/><a:graphic><a:graphicData>)"
         R"(<pic:pic><pic:blipFill><a:blip r:embed="rId1" xmlns:r="urn:r"/>)" +
         src_rect + R"(</pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing>)";
}

std::string run(const std::string& content) { return "<w:r>" + content + "</w:r>"; }

// A floating shape whose text box holds two pictures.
std::string floating_shape() {
  const std::string box_paragraph = "<w:p>" + run(inline_picture()) + run(inline_picture()) + "</w:p>";
  // The values are deliberately untidy: padded flags, a distance that is no number, two wrap
  // elements, and "column" used on both axes although only the horizontal one knows it.
  return R"(<w:drawing><wp:anchor distT="114300" distB="abc" behindDoc=" 1 "><wp:simplePos x="0" y="0"/>)"
         R"(<wp:positionH relativeFrom="column"><wp:posOffset>12700</wp:posOffset></wp:positionH>)"
         R"(<wp:positionV relativeFrom="column"><wp:align> center </wp:align></wp:positionV>)"
         R"(<wp:extent cx="914400" cy="457200"/><wp:wrapSquare wrapText="bothSides"/><wp:wrapTopAndBottom/>)"
         R"(<wp:docPr id="2" name="s" hidden="true "/><a:graphic><a:graphicData><wps:wsp><wps:txbx><w:txbxContent>)" +
         box_paragraph + "</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing>";
}

// Tables, a text box, VML, tracked changes and math: what counts and in which order.
const std::string kMixed = document(
    R"(<w:p/>)"                                                                               // 0
    R"(<w:p><w:pPr><w:pStyle w:val="A"/><w:bidi/><w:shd w:fill="FFFF00"/><w:rPr><w:del/></w:rPr></w:pPr>)"  // 1
    + run(floating_shape()) +                                                                  // 2: box paragraph
    R"(</w:p>)"
    R"(<w:tbl><w:tr><w:tc><w:p><w:pPr><w:pStyle w:val="Cell"/><w:wordWrap w:val="off"/></w:pPr>)"  // 3
    + run(inline_picture(R"(<a:srcRect l="10000" r="10%"/>)")) +
    R"(</w:p></w:tc></w:tr></w:tbl>)"
    R"(<w:p><w:r><w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:pPr><w:bidi/></w:pPr></w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r>)"  // 4
    R"(<w:hyperlink>)" + run(inline_picture()) + R"(</w:hyperlink><w:del>)" + run(inline_picture()) +
    R"(</w:del><w:object/></w:p>)"
    R"(<w:p><w:pPr><w:pPrChange><w:pPr><w:bidi/></w:pPr></w:pPrChange><w:shd w:fill="auto"/><w:wordWrap/></w:pPr>)"  // 5
    R"(<m:oMath><m:r><m:t>x</m:t></m:r></m:oMath>)"
    R"(<mc:AlternateContent><mc:Choice Requires="wps">)" + run(inline_picture()) +
    R"(</mc:Choice><mc:Fallback><w:p/>)" + run(inline_picture()) + R"(</mc:Fallback></mc:AlternateContent></w:p>)"
    R"(<w:p><w:pPr><w:pStyle w:val="A"/><w:pStyle w:val="B"/><w:shd w:fill="00FF00"/><w:rPr><w:shd w:fill="auto"/></w:rPr></w:pPr>)"  // 6
    R"(<w:del><w:r><w:delText>gone</w:delText></w:r></w:del></w:p>)");

TEST(ParagraphScanners, CountOrderAndValuesOnOneDocument) {
  const auto bidi = scan_paragraph_bidi(&kMixed);
  const auto shading = scan_paragraph_shading(&kMixed);
  const auto wrap = scan_paragraph_word_wrap(&kMixed);
  const auto deleted = scan_deleted_paragraph_marks(&kMixed);
  // Seven entries, numbered as in the fixture's margin. The shape's box paragraph follows the
  // paragraph that contains it, while the paragraph in the VML text box and the one in mc:Fallback
  // are not counted. All four scanners must agree on this, or an index would mean different
  // paragraphs in different lists.
  ASSERT_EQ(bidi.values.size(), 7u);
  ASSERT_EQ(shading.values.size(), 7u);
  ASSERT_EQ(wrap.values.size(), 7u);
  ASSERT_EQ(deleted.values.size(), 7u);
  // Paragraph 6 names two styles and the later one, "B", wins.
  const std::vector<std::optional<std::string>> styles = {std::nullopt, "A", std::nullopt, "Cell",
                                                          std::nullopt, std::nullopt, "B"};
  // Paragraph 4 stays false because the w:bidi belongs to the VML text box inside it, and
  // paragraph 5 because its w:bidi sits in w:pPrChange, which records the former properties.
  const std::vector<bool> rtl = {false, true, false, false, false, false, false};
  // Paragraph 5 has an "auto" fill, which counts as no colour. In paragraph 6 the green fill is
  // followed by an "auto" one inside w:rPr, and the result is empty.
  const std::vector<std::optional<model::Rgb>> fills = {
      std::nullopt, model::Rgb{255, 255, 0}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  using model::TriState;
  // A bare w:wordWrap means On, as in paragraph 5; NotSet is kept apart from Off so that a missing
  // element can be told from an explicit "off".
  const std::vector<TriState> wraps = {TriState::NotSet, TriState::NotSet, TriState::NotSet, TriState::Off,
                                       TriState::NotSet, TriState::On,     TriState::NotSet};
  // Only w:del within the paragraph mark's own w:rPr counts. Paragraph 6 holds a deleted run, but
  // its mark survives.
  const std::vector<bool> marks = {false, true, false, false, false, false, false};
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(bidi.values[i].style_id, styles[i]) << i;
    EXPECT_EQ(bidi.values[i].value, rtl[i]) << i;
    EXPECT_EQ(shading.values[i].value, fills[i]) << i;
    EXPECT_EQ(wrap.values[i].value, wraps[i]) << i;
    EXPECT_EQ(deleted.values[i].value, marks[i]) << i;
  }
  EXPECT_EQ(deleted.name, kDeletedMarkCursor);
}

TEST(ParagraphScanners, HeaderPartsAndMissingTextGiveNothing) {
  const std::string header =
      R"(<w:hdr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:p><w:pPr><w:bidi/></w:pPr></w:p></w:hdr>)";
  // The header paragraph does carry w:bidi; it is the w:hdr root that makes the scan return no
  // entries.
  EXPECT_TRUE(scan_paragraph_bidi(&header).values.empty());
  EXPECT_TRUE(scan_paragraph_shading(nullptr).values.empty());
  // The cursor keeps its name even when there was no text to scan.
  EXPECT_EQ(scan_paragraph_shading(nullptr).name, kShadingCursor);
}

TEST(ParagraphScanners, CursorStopsAtTheFirstStyleMismatch) {
  ParagraphCursor<bool> cursor;
  cursor.values = {{"A", true}, {std::nullopt, true}};
  EXPECT_EQ(cursor.next("A"), true);
  // The next entry was recorded without a style, so asking for "B" shows that reader and scan no
  // longer walk the same paragraphs. No value is returned, since it could belong to another
  // paragraph.
  EXPECT_EQ(cursor.next("B"), std::nullopt);
  EXPECT_TRUE(cursor.desynced);
  // This style id would match the waiting entry, yet the answer stays empty: once desynced, the
  // cursor does not recover.
  EXPECT_EQ(cursor.next(std::nullopt), std::nullopt);
  ParagraphCursor<bool> short_cursor;
  short_cursor.values = {{std::nullopt, true}};
  EXPECT_EQ(short_cursor.next(std::nullopt), true);
  // Running out of entries also gives nullopt, but it is not a mismatch and leaves desynced false.
  EXPECT_EQ(short_cursor.next(std::nullopt), std::nullopt);
  EXPECT_FALSE(short_cursor.desynced);
}

TEST(PictureAnchors, CountOrderAndSubtreesOnOneDocument) {
  const auto anchors = scan_picture_anchors(&kMixed);
  // The shape, its two box pictures, the cell picture, the linked picture, the mc:Choice
  // picture; nothing from the deletion or the fallback.
  ASSERT_EQ(anchors.items.size(), 6u);
  const PictureAnchorInfo& shape = anchors.items[0];
  // subtree_end is the index just past the drawing's last descendant. The shape is item 0 and its
  // box pictures are 1 and 2, so it is 3; a caller can skip the whole shape by jumping there.
  EXPECT_EQ(shape.subtree_end, 3u);
  EXPECT_TRUE(shape.hidden);
  ASSERT_TRUE(shape.placement);
  // Distances are converted from EMU to points at 12700 per point: 114300 / 12700 = 9.
  EXPECT_EQ(shape.placement->dist_top, 9.0);
  // An unreadable distance becomes 0 and not an empty value, unlike an unreadable offset.
  EXPECT_EQ(shape.placement->dist_bottom, 0.0);
  EXPECT_TRUE(shape.placement->behind_text);
  // The anchor has wrapSquare followed by wrapTopAndBottom, and the later element decides.
  EXPECT_EQ(shape.placement->wrap, kWrapTopAndBottom);
  // The offset 12700 is one point, and "column" has code 2 on this axis; no alignment was given.
  EXPECT_EQ(shape.placement->horizontal, (AnchorAxis{1.0, 2, kAnchorCodeNotSet}));
  // "column" is not a known reference for the vertical axis, so that code stays unset, while the
  // padded " center " is still read as alignment 1.
  EXPECT_EQ(shape.placement->vertical, (AnchorAxis{std::nullopt, kAnchorCodeNotSet, 1}));
  // The remaining items are inline pictures: they contain no other drawing, so each subtree ends
  // at the next index, and they have no placement.
  for (std::size_t i = 1; i < 6; ++i) {
    EXPECT_EQ(anchors.items[i].subtree_end, i + 1) << i;
    EXPECT_FALSE(anchors.items[i].placement) << i;
    EXPECT_FALSE(anchors.items[i].hidden) << i;
  }
  // The fields run left, top, right, bottom. A plain 10000 is in thousandths of a percent, so it
  // equals the 10% on the other side: both are 0.1.
  EXPECT_EQ(anchors.items[3].crop, (PictureCrop{0.1, 0, 0.1, 0}));
  EXPECT_FALSE(anchors.items[1].crop);
}

TEST(PictureAnchors, SelfClosingDrawingAndStrictNamespaces) {
  const std::string doc = document(R"(<w:p><w:r><w:drawing/></w:r></w:p>)");
  const auto anchors = scan_picture_anchors(&doc);
  // A drawing without any content still takes an entry; dropping it would shift the index of every
  // later drawing.
  ASSERT_EQ(anchors.items.size(), 1u);
  EXPECT_EQ(anchors.items[0], (PictureAnchorInfo{std::nullopt, std::nullopt, false, 1}));
  const std::string strict =
      R"(<w:document xmlns:w="http://purl.oclc.org/ooxml/wordprocessingml/main"><w:body><w:p><w:r><w:drawing/></w:r></w:p></w:body></w:document>)";
  // Strict documents name the drawing in their own namespace: read as the transitional one.
  EXPECT_EQ(scan_picture_anchors(&strict).items, anchors.items);
}

TEST(PictureAnchors, CropValues) {
  struct Case {
    const char* rect;
    std::optional<PictureCrop> expected;
  };
  // A crop is reported only if some side is non-zero, so an empty rectangle and one with explicit
  // zeros both give nullopt. Negative values are kept: -5000 / 100000 = -0.05. Overflowing,
  // infinite and NaN percentages are dropped, as is 1.5 without a percent sign, and attribute
  // names must match exactly, so x:l and ll are not read as l.
  const Case cases[] = {
      {R"(<a:srcRect/>)", std::nullopt},
      {R"(<a:srcRect l="0" r="0"/>)", std::nullopt},
      {R"(<a:srcRect l="10000" r="10%"/>)", PictureCrop{0.1, 0, 0.1, 0}},
      {R"(<a:srcRect t="-5000" b=" 25% "/>)", PictureCrop{0, -0.05, 0, 0.25}},
      {R"(<a:srcRect l="1e400%" t="inf%" r="nan%" b="1.5"/>)", std::nullopt},
      {R"(<a:srcRect x:l="10000" ll="10000"/>)", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string doc = document("<w:p>" + run(inline_picture(c.rect)) + "</w:p>");
    const auto anchors = scan_picture_anchors(&doc);
    ASSERT_EQ(anchors.items.size(), 1u) << c.rect;
    EXPECT_EQ(anchors.items[0].crop, c.expected) << c.rect;
  }
}

TEST(PictureAnchors, HostileDistancesAndOffsetsStayFinite) {
  // The same bad value is put in two distances and one offset. The anchor must still be recorded,
  // with the distances at 0, the offset empty and the reference "page" read as code 0.
  for (const char* v : {"inf", "nan", "1e400", "-1e400"}) {
    const std::string doc = document(std::string(R"(<w:p><w:r><w:drawing><wp:anchor distT=")") + v + R"(" distL=")" + v +
                                     R"("><wp:positionH relativeFrom="page"><wp:posOffset>)" + v +
                                     R"(</wp:posOffset></wp:positionH></wp:anchor></w:drawing></w:r></w:p>)");
    const auto anchors = scan_picture_anchors(&doc);
    ASSERT_EQ(anchors.items.size(), 1u) << v;
    ASSERT_TRUE(anchors.items[0].placement) << v;
    EXPECT_EQ(anchors.items[0].placement->dist_top, 0.0) << v;
    EXPECT_EQ(anchors.items[0].placement->dist_left, 0.0) << v;
    EXPECT_EQ(anchors.items[0].placement->horizontal.offset, std::nullopt) << v;
    EXPECT_EQ(anchors.items[0].placement->horizontal.relative_from, 0) << v;
  }
}

}  // namespace
}  // namespace scanners_test
}  // namespace kestrevane::parser::docx

#include "docx_fixture.h"
#include "kestrevane/parser/docx/prescan/prescan.h"

namespace kestrevane::parser::docx {
namespace scanners_test {
namespace {

TEST(PartScans, PrescanFillsScansAndNotesOfAPackage) {
  testing::Parts parts = testing::word_package(
      R"(<w:p><w:pPr><w:bidi/></w:pPr><w:r><w:t>x</w:t></w:r><w:r><w:footnoteReference w:id="2"/></w:r></w:p>)"
      R"(<w:tbl><w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc><w:p/></w:tc></w:tr></w:tbl>)");
  // The w:id here has to equal the one in the body's w:footnoteReference; it is also the key under
  // which the note is looked up below.
  parts["word/footnotes.xml"] =
      R"(<w:footnotes xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
      R"(<w:footnote w:id="2"><w:p><w:r><w:t>Footnote alpha</w:t></w:r></w:p></w:footnote></w:footnotes>)";
  const auto package = testing::zip_parts(parts);
  const DocumentPrescan prescan = prescan_docx_document(OpenedPackage::open(package).value());
  // One entry for the body paragraph and one for the table cell. The paragraph inside the footnote
  // is not added to the body's list, which would make it three.
  ASSERT_EQ(prescan.scans.bidi.values.size(), 2u);
  EXPECT_TRUE(prescan.scans.bidi.values[0].value);
  ASSERT_EQ(prescan.scans.table_rows.tables.size(), 1u);
  EXPECT_EQ(prescan.scans.table_rows.tables[0].header_rows, 1u);
  // The row scan and the style scan each report the single table, so their entries can be paired
  // by index.
  EXPECT_EQ(prescan.scans.table_styles.tables.size(), 1u);
  ASSERT_EQ(prescan.notes.footnotes.count(2), 1u);
  // The note's text is reached through its runs, which shows that its content was parsed and not
  // just its id.
  EXPECT_EQ(prescan.notes.footnotes.at(2).runs[0].text, "Footnote alpha");
  EXPECT_TRUE(prescan.notes.endnotes.empty());
}

}  // namespace
}  // namespace scanners_test
}  // namespace kestrevane::parser::docx
