/*
 * Feeds small hand-written WordprocessingML to the docx prescan and compares the resulting structs
 * with expected values. Section settings and page borders go through scan_sections, which takes
 * the document XML as a string. Theme fonts, core properties, styles, language and metafile
 * pictures go through prescan_docx_document, which needs a whole package: a test edits the map of
 * parts, zips it, opens the archive and scans it. Edits to the parts must therefore come before
 * zip_parts. Each test builds its own input, so the tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "docx_fixture.h"
#include "kestrevane/parser/docx/prescan/prescan.h"
#include "kestrevane/parser/opened_package.h"

namespace kestrevane::parser::docx {
namespace {

TEST(Prescan, SectionColumnsAlignmentAndLineNumbering) {
  // Five sectPr elements, of which three are sections of the body: those of paragraphs "one" and
  // "two" and the closing one. The sectPr in the table cell and the old one kept inside
  // sectPrChange must not add entries or leak values into their neighbours.
  const std::string body =
      testing::para("one", "<w:sectPr><w:vAlign w:val=\"both\"/><w:cols w:num=\"3\" w:equalWidth=\"0\" w:sep=\"1\">"
                           "<w:col w:w=\"2880\" w:space=\"360\"/><w:col w:w=\"2880\"/><w:col w:w=\"2880\"/></w:cols>"
                           "<w:lnNumType w:countBy=\"5\" w:start=\"-3\" w:distance=\"360\" w:restart=\"newSection\"/>"
                           "</w:sectPr>") +
      "<w:tbl><w:tr><w:tc>" + testing::para("cell", "<w:sectPr><w:vAlign w:val=\"center\"/></w:sectPr>") +
      "</w:tc></w:tr></w:tbl>" +
      testing::para("two", "<w:sectPr><w:cols w:num=\"2\" w:space=\"1e999\"/><w:sectPrChange><w:sectPr>"
                           "<w:cols w:num=\"4\"/></w:sectPr></w:sectPrChange></w:sectPr>") +
      "<w:sectPr/>";
  const std::vector<SectionPrescan> sections = scan_sections(testing::document_xml(body));
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].vertical_alignment, 3);
  // Guards the dereference below. Widths and spaces are twips, twenty to a point, so 2880 gives
  // 144 and 360 gives 18. Three columns have two gaps, so the third column adds no space entry.
  ASSERT_TRUE(sections[0].columns);
  // The second column names no space after it and takes the section's.
  EXPECT_EQ(*sections[0].columns, (SectionColumns{std::vector<double>{144, 144, 144}, 36, 3, true, {18, 36}}));
  ASSERT_TRUE(sections[0].line_numbering);
  // A negative start becomes 0 instead of wrapping round in the unsigned field. The distance is in
  // twips too: 360 / 20 = 18.
  EXPECT_EQ(sections[0].line_numbering->count_by, 5u);
  EXPECT_EQ(sections[0].line_numbering->start, 0u);
  EXPECT_EQ(sections[0].line_numbering->distance, 18.0);
  EXPECT_EQ(sections[0].line_numbering->restart, 1);
  // An infinite space is not a number: the default 720 twips stays.
  EXPECT_EQ(sections[1].columns, (SectionColumns{std::nullopt, 36, 2, false}));
  // 255 is what a section without vAlign reports. A 1 or another value here would mean that the
  // table cell's "center" had been picked up.
  EXPECT_EQ(sections[1].vertical_alignment, 255);
  // An empty sectPr still yields an entry, equal to a default-constructed one, so that the list
  // keeps one entry per section.
  EXPECT_EQ(sections[2], SectionPrescan{});
}

TEST(Prescan, ThemeFontsAndCoreProperties) {
  // The package is used unchanged, so the fonts, title, creator and style id expected below all
  // come from the parts that word_package writes. A change to that fixture has to be matched here.
  const auto package = testing::zip_parts(testing::word_package(testing::para("x")));
  const DocumentPrescan prescan = prescan_docx_document(OpenedPackage::open(package).value());
  EXPECT_EQ(prescan.theme_fonts, (ThemeFonts{"Calibri Light", "Calibri"}));
  EXPECT_EQ(prescan.core.title, "Report");
  EXPECT_EQ(prescan.core.creator, "Ada");
  EXPECT_TRUE(prescan.styles.has_style_part);
  EXPECT_EQ(prescan.styles.default_paragraph_style_id, "Normal");
}

}  // namespace
}  // namespace kestrevane::parser::docx

namespace kestrevane::parser::docx {
namespace {

TEST(Prescan, StyleSheetPasses) {
  testing::Parts parts = testing::word_package(testing::para("x"));
  // Replaces the fixture's style part. The styles differ in one respect each, so a wrong result
  // points to one rule: how the default is chosen, which rPr counts, and what happens to values
  // out of range or unknown.
  parts["word/styles.xml"] =
      "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\">"
      "<w:docDefaults><w:rPrDefault><w:rPr><w:kern w:val=\"28\"/><w14:ligatures w14:val=\"standardContextual\"/>"
      "<w:lang w:val=\"en-US\"/></w:rPr></w:rPrDefault><w:pPrDefault/></w:docDefaults>"
      "<w:style w:type=\"paragraph\" w:default=\"on\" w:styleId=\"NotDefault\"/>"
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Body\"><w:pPr><w:shd w:fill=\"FFEE00\"/>"
      "<w:rPr><w:kern w:val=\"99\"/></w:rPr></w:pPr><w:rPr><w:lang w:val=\"de-Latn-AT\"/><w:kern w:val=\"0\"/>"
      "</w:rPr></w:style>"
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Second\"/>"
      "<w:style w:type=\"character\" w:styleId=\"Plain\"><w:rPr><w14:ligatures w14:val=\"none\"/>"
      "<w:kern w:val=\"1e999\"/></w:rPr></w:style>"
      "<w:style w:type=\"character\" w:styleId=\"Wrong\"><w:rPr><w14:ligatures w14:val=\"contextualStandard\"/>"
      "</w:rPr></w:style></w:styles>";
  const auto package = testing::zip_parts(parts);
  const DocumentPrescan prescan = prescan_docx_document(OpenedPackage::open(package).value());
  const StylePrescan& styles = prescan.styles;
  // The value "on" does not mark a default here, so NotDefault is passed over. Body and Second
  // both say "1", and the first in document order wins.
  EXPECT_EQ(styles.default_paragraph_style_id, "Body");
  EXPECT_EQ(styles.style_shading, (std::map<std::string, model::Rgb>{{"Body", {0xFF, 0xEE, 0x00}}}));
  // w:kern counts half-points: 28 becomes kerning from 14 pt upwards.
  EXPECT_EQ(styles.default_kerning, (model::Kerning{model::kerning::From{14}}));
  // Body's 99 sits in the rPr inside pPr, which formats the paragraph mark, and is ignored; its
  // own rPr says 0, which is Off. Plain's 1e999 overflows to infinity and also ends as Off. Wrong
  // has no kern and so gets no entry.
  EXPECT_EQ(styles.style_kerning, (std::map<std::string, model::Kerning>{{"Body", model::kerning::Off{}},
                                                                          {"Plain", model::kerning::Off{}}}));
  EXPECT_EQ(styles.default_ligatures, (model::LigatureSet{true, true, false, false}));
  // Plain's "none" is stored as an empty set, which keeps an explicit "none" apart from a style
  // that says nothing. Wrong's unknown value is dropped and leaves no entry.
  EXPECT_EQ(styles.style_ligatures, (std::map<std::string, model::LigatureSet>{{"Plain", {}}}));
  // The default paragraph style's language wins over the en-US of docDefaults, and the script
  // subtag is dropped: de-Latn-AT gives de and AT.
  EXPECT_EQ(prescan.language, (model::DocumentLanguage{"de", "AT"}));
}

}  // namespace
}  // namespace kestrevane::parser::docx

#include "../../metafile/metafile_bytes.h"

namespace kestrevane::parser::docx {
namespace {

TEST(Prescan, PageBorders) {
  const std::string body =
      testing::para("a", "<w:sectPr><w:pgBorders w:offsetFrom=\"page\"><w:top w:val=\"single\" w:sz=\"4\" "
                         "w:space=\"24\" w:color=\"FF0000\"/><w:left w:val=\"double\"/><w:bottom w:val=\"single\" "
                         "w:sz=\"0\"/><w:right w:val=\"apples\" w:space=\"10\"/></w:pgBorders></w:sectPr>") +
      testing::para("b", "<w:sectPr/>") +
      "<w:sectPr><w:pgBorders w:display=\"notFirstPage\" w:zOrder=\"back\"><w:top w:val=\"dotted\" w:sz=\"1e999\" "
      "w:space=\"-3\" w:color=\"auto\"/></w:pgBorders></w:sectPr>";
  const std::vector<SectionPrescan> sections = scan_sections(testing::document_xml(body));
  ASSERT_EQ(sections.size(), 3u);
  PageBorderSettings first;
  // Border widths are in eighths of a point, so sz 4 is 0.5 pt. The left side names neither width
  // nor colour and gets 0.5 pt and black. The last member is the line style: 0 for single, 5 for
  // double.
  first.top = PageBorderSide{0.5, {255, 0, 0}, 0};
  first.left = PageBorderSide{0.5, {0, 0, 0}, 5};
  first.space_top = 24;
  // The right side's unknown style removes the side but not its space. The bottom side is absent
  // as well, because its width is 0.
  first.space_right = 10;
  first.offset_from_page = true;
  EXPECT_EQ(sections[0].page_borders, first);
  // No pgBorders gives nullopt, unlike the last section, whose pgBorders is present but ends up
  // without sides.
  EXPECT_EQ(sections[1].page_borders, std::nullopt);
  PageBorderSettings last;
  // The space of -3 leaves no trace: space_top keeps the value of a default PageBorderSettings.
  last.display = 2;
  last.behind_text = true;
  // An infinite width is no width: the side is absent.
  EXPECT_EQ(sections[2].page_borders, last);

  const model::PageBorders converted = convert_page_borders(first);
  // Index 0 is the top side and index 2 the left one, as the Solid and Double styles below show.
  ASSERT_TRUE(converted.sides[0]);
  EXPECT_EQ(converted.sides[0]->dash, model::DashStyle::Solid);
  EXPECT_EQ(converted.sides[2]->dash, model::DashStyle::Double);
  EXPECT_EQ(converted.offset_from_page_edge, 1);
  EXPECT_EQ(convert_page_borders(std::nullopt), model::PageBorders{});
}

TEST(Prescan, MetafilePicturesBecomeSvg) {
  metafile::testing::Wmf wmf(0, 0, 100, 50);
  // The brush takes the first object slot, so select(0) makes it current before the polygon is
  // drawn.
  wmf.brush(255, 0, 0).select(0).polygon({{0, 0}, {100, 0}, {50, 50}}).eof();
  testing::Parts parts = testing::word_package(testing::para("x"));
  std::string& rels = parts["word/_rels/document.xml.rels"];
  const std::string image = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
  // The entries must go before the closing tag for the XML to stay well formed. The targets vary
  // on purpose: an upper-case extension relative to word/, an absolute path from the package root,
  // and a PNG.
  rels.insert(rels.rfind("</Relationships>"),
              "<Relationship Id=\"rIdW\" Type=\"" + image + "\" Target=\"media/IMAGE2.WMF\"/>"
              "<Relationship Id=\"rIdE\" Type=\"" + image + "\" Target=\"/word/media/bad.emf\"/>"
              "<Relationship Id=\"rIdP\" Type=\"" + image + "\" Target=\"media/a.png\"/>");
  parts["word/media/IMAGE2.WMF"] = std::string(wmf.data().begin(), wmf.data().end());
  parts["word/media/bad.emf"] = "not a metafile";
  const auto package = testing::zip_parts(parts);
  const DocumentPrescan prescan = prescan_docx_document(OpenedPackage::open(package).value());
  // Only rIdW remains: bad.emf holds no metafile and is dropped without failing the scan, and the
  // PNG is not a metafile. The map is keyed by relationship id, not by part name.
  ASSERT_EQ(prescan.metafile_pictures.size(), 1u);
  const model::Image& svg = prescan.metafile_pictures.at("rIdW");
  EXPECT_EQ(svg.format, model::ImageFormat::Svg);
  EXPECT_TRUE(std::string(svg.data.begin(), svg.data.end()).starts_with("<svg"));
}

}  // namespace
}  // namespace kestrevane::parser::docx
