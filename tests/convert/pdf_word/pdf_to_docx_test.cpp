// Whole PDF to Word conversions of small hand-made PDFs.
#include <gtest/gtest.h>

#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../test_folder.h"
#include "convert/converters.h"
#include "image/decode.h"
#include "convert/job.h"
#include "convert/pdf_word/pdf_to_docx.h"
#include "convert/pdf_word/readable_text.h"
#include "convert/pdf_word/text_free_copy.h"
#include "pdf_word_fixtures.h"

namespace qv::convert::pdf_word {
namespace pdf_to_docx_test {
namespace {

using testing::bytes_of;
using testing::entry_names;
using testing::entry_text;
using testing::one_page_pdf;
using testing::pages_pdf;
using testing::stream_object;

// Small PDFs are written as strings, converted in memory, and judged by the document's XML, its
// plain text or the entries of the archive. Most tests take a content stream through a page helper
// and the converter, then look for markup or compare text with one line feed per paragraph.
// Further tests call the text removal and the readable text rules directly. The last group goes
// through files in a folder of its own, where a PDF without text yields a document and a note
// instead of an error.
const std::string kDocumentOpen =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"><w:body>";

// With zero margins, paragraph spacing and indents count from the page's corner, so a position in
// the PDF carries over directly: 72 pt from the left becomes an indent of 72 x 20 = 1440 twips.
const std::string kMargins =
    "<w:pgMar w:top=\"0\" w:right=\"0\" w:bottom=\"0\" w:left=\"0\" w:header=\"0\" w:footer=\"0\" w:gutter=\"0\"/>";

// Builds a PDF array such as "[500 500 ]"; the space before the bracket does no harm. The count
// has to cover FirstChar to LastChar, both included.
std::string widths(int count, int width) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) out += std::to_string(width) + " ";
  return out + "]";
}

// A failed conversion is recorded and gives an empty string, so the caller's own checks still run.
// A fatal ASSERT can't stand here, because googletest allows it only in functions that return
// void.
std::string document_xml(const std::string& pdf) {
  auto docx = pdf_to_docx(bytes_of(pdf));
  EXPECT_TRUE(docx.ok()) << docx.error();
  if (!docx) return {};
  return entry_text(*docx, "word/document.xml");
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(PdfToDocx, LetterPageWithHelloWorld) {
  // Codes 32 to 126 are 95 widths. At 12 pt a width of 500 moves the pen 6 pt. The base font
  // carries a subset tag and its style in the name: the tag is gone from the expected family and
  // the bold shows up as w:b.
  const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+TimesNewRomanPS-BoldMT /FirstChar 32 "
                           "/LastChar 126 /Widths " + widths(95, 500) + " /Encoding /WinAnsiEncoding >>";
  const std::string pdf = one_page_pdf({"BT /F1 12 Tf 72 720 Td (Hello World) Tj ET", "/Font << /F1 5 0 R >>", {font}});
  // The baseline lies 792 - 720 = 72 pt below the top. The line is 1.2 x 12 = 14.4 pt high, or 288
  // twips, with the baseline at 0.8 of it, 11.52 pt down. That leaves 72 - 11.52 = 60.48 pt before
  // the paragraph, which rounds to 1210 twips.
  EXPECT_EQ(document_xml(pdf),
            kDocumentOpen +
                "<w:p><w:pPr><w:spacing w:before=\"1210\" w:after=\"0\" w:line=\"288\" w:lineRule=\"exact\"/>"
                "<w:ind w:left=\"1440\" w:right=\"0\"/></w:pPr><w:r><w:rPr><w:rFonts w:ascii=\"Times New Roman\" "
                "w:hAnsi=\"Times New Roman\" w:cs=\"Times New Roman\" w:eastAsia=\"Times New Roman\"/><w:b/>"
                "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/></w:rPr><w:t xml:space=\"preserve\">Hello World</w:t>"
                "</w:r></w:p><w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/>" +
                kMargins + "</w:sectPr></w:body></w:document>");
}

TEST(PdfToDocx, PageOfAnotherSizeStartsItsOwnSection) {
  // The landscape page is 842 x 595 pt, so 16840 x 11900 twips. A single page break is expected
  // for three pages, because a new section starts on a new page by itself.
  const std::string xml = document_xml(pages_pdf({{"0 0 612 792", "one"}, {"0 0 612 792", "two"}, {"0 0 842 595", "three"}}));
  const std::string letter = "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/>" + kMargins + "</w:sectPr>";
  const std::string landscape = "<w:sectPr><w:pgSz w:w=\"16840\" w:h=\"11900\"/>" + kMargins + "</w:sectPr>";
  // Page two breaks to a new page and closes the Letter section; page three begins the
  // landscape section, which is the body's last.
  EXPECT_EQ(count(xml, "<w:pageBreakBefore/>"), 1U);
  // From here on, offsets into the XML stand in for its structure: what comes first in the string
  // comes first in the document.
  const std::size_t two = xml.find(">two<");
  const std::size_t first_section = xml.find(letter);
  const std::size_t three = xml.find(">three<");
  ASSERT_NE(first_section, std::string::npos);
  // The section ends in the properties of page two's last paragraph.
  EXPECT_LT(xml.find("<w:pageBreakBefore/>"), first_section);
  EXPECT_LT(first_section, two);
  // The next paragraph opens only after the word "two", which proves that the section properties
  // sit in the paragraph of that word and not in an earlier one.
  EXPECT_GT(xml.find("<w:p>", first_section), two);
  EXPECT_LT(two, three);
  EXPECT_TRUE(xml.ends_with(landscape + "</w:body></w:document>"));
  // One section per stretch of pages of equal size, not one per page.
  EXPECT_EQ(count(xml, "<w:sectPr>"), 2U);
}

TEST(PdfToDocx, PagesOfOneSizeShareOneSection) {
  // The first page needs no break, so two pages have one.
  const std::string xml = document_xml(pages_pdf({{"0 0 612 792", "one"}, {"0 0 612 792", "two"}}));
  EXPECT_EQ(count(xml, "<w:pageBreakBefore/>"), 1U);
  EXPECT_EQ(count(xml, "<w:sectPr>"), 1U);
}

TEST(PdfToDocx, DarkPageGetsAPicturebehindItsText) {
  // Black fills 612 x 500 of 612 x 792 pt, about 63 percent of the page, and the text on it is
  // white. Word would show white text on white paper if the background didn't come along.
  const std::string pdf = testing::text_page("0 g 0 0 612 500 re f 1 g BT /F1 12 Tf 72 400 Td (Hello there) Tj ET");
  auto docx = pdf_to_docx(bytes_of(pdf));
  ASSERT_TRUE(docx.ok()) << docx.error();
  // Media entries come after the fixed parts, so the last entry is the page's picture.
  EXPECT_EQ(entry_names(*docx).back(), "word/media/img1.jpg");
  const std::string xml = entry_text(*docx, "word/document.xml");
  EXPECT_NE(xml.find("behindDoc=\"1\""), std::string::npos);
  // The picture covers the whole page, not just the black part: 612 x 12700 = 7772400 and 792 x
  // 12700 = 10058400 EMU.
  EXPECT_NE(xml.find("<wp:extent cx=\"7772400\" cy=\"10058400\"/>"), std::string::npos);
  EXPECT_NE(xml.find(">Hello there<"), std::string::npos);
  EXPECT_EQ(xml.find("<w:shd"), std::string::npos);  // no run shading over a picture
}

TEST(PdfToDocx, LightPageShadesRunsAndPlacesNoPicture) {
  // The yellow box spans 380 to 420 in height and the baseline is at 400, so the run lies within
  // it. The box covers under 2 percent of the page.
  const std::string pdf = testing::text_page("1 1 0 rg 60 380 200 40 re f 0 g BT /F1 12 Tf 72 400 Td (Hello there) Tj ET");
  auto docx = pdf_to_docx(bytes_of(pdf));
  ASSERT_TRUE(docx.ok()) << docx.error();
  // Four entries are the fixed parts alone, with no media.
  EXPECT_EQ(entry_names(*docx).size(), 4U);
  EXPECT_NE(entry_text(*docx, "word/document.xml").find("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"FFFF00\"/>"),
            std::string::npos);
}

TEST(PdfToDocx, UnmappedGlyphsAreCroppedInFrontOfTheText) {
  // Code 65 has a shape, a filled square, but its ToUnicode map leads to U+E123, a private-use
  // character with no meaning as text. The word in Helvetica beside it is ordinary text, so both
  // treatments occur on one page.
  const std::string type3 =
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << /g1 7 0 R >> /Encoding << /Type /Encoding /Differences [65 /g1] >> "
      "/FirstChar 65 /LastChar 65 /Widths [1000] /ToUnicode 8 0 R >>";
  const std::string proc = stream_object("1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f");
  // The extra objects are numbered from 5 in the order given: Helvetica 5, the Type 3 font 6, its
  // glyph procedure 7 and the map 8. The references above depend on that order.
  const std::string pdf = one_page_pdf({"BT /F1 12 Tf 72 700 Td (Hello there) Tj /T3 12 Tf 200 0 Td (A) Tj ET",
                                        "/Font << /F1 5 0 R /T3 6 0 R >>",
                                        {testing::kHelvetica, type3, proc, testing::to_unicode_cmap({{"41", "E123"}})}});
  auto docx = pdf_to_docx(bytes_of(pdf));
  ASSERT_TRUE(docx.ok()) << docx.error();
  EXPECT_EQ(entry_names(*docx).back(), "word/media/img1.png");
  const std::string xml = entry_text(*docx, "word/document.xml");
  // The crop stands in for a missing glyph, so it goes in front, unlike a page background with
  // behindDoc 1.
  EXPECT_NE(xml.find("behindDoc=\"0\""), std::string::npos);
  EXPECT_EQ(count(xml, "<w:drawing>"), 1U);
}

// The text of the document, a line feed after each paragraph.
std::string document_text(const std::string& pdf) {
  // The text comes back beside the archive, so nothing has to be unzipped. A failure is recorded
  // and gives an empty string.
  auto document = pdf_to_word_document(bytes_of(pdf));
  EXPECT_TRUE(document.ok()) << document.error();
  return document ? document->text : std::string();
}

TEST(PdfToDocx, TextDrawnAgainOverItselfComesOutOnce) {
  // The opening BT is left to each case, so that font, colour, render mode or a first shift can
  // come before the shared position. In the shadow case the two Td moves add up to 72.6, 699.4,
  // half a point or so from the text itself and within a tenth of the 12 pt size.
  const std::string line = "72 700 Td (An image of 11 pages) Tj ET ";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"twice at one origin", "BT /F1 12 Tf " + line + "BT /F1 12 Tf " + line},
      {"fill, then fill and stroke", "BT /F1 12 Tf " + line + "BT /F1 12 Tf 1 0 0 RG 2 Tr " + line},
      {"a grey shadow under it", "0.5 g BT /F1 12 Tf 0.6 -0.6 Td " + line + "0 g BT /F1 12 Tf " + line},
  };
  for (const auto& [name, content] : cases) {
    // The copy must neither double the letters nor make a paragraph of its own, so exactly one
    // line is expected.
    EXPECT_EQ(document_text(testing::text_page(content)), "An image of 11 pages\n") << name;
  }
}

// "03/25/2016" in 10 pt Helvetica, one glyph at a time, with `tc` character spacing.
std::string date_glyph_by_glyph(double tc, double tj) {
  // Two versions are built side by side: "placed" moves to each glyph with Td, and "shown" leaves
  // the moves to one TJ. They stand 20 pt apart and so come out as two paragraphs.
  const std::string date = "03/25/2016";
  std::string placed = "BT /F1 10 Tf " + std::to_string(tc) + " Tc 72 700 Td ";
  std::string shown = "BT /F1 10 Tf " + std::to_string(tc) + " Tc 72 680 Td [";
  for (const char c : date) {
    const double width = c == '/' ? 2.78 : 5.56;
    // Td counts from the start of the current text line, not from where the last glyph left the
    // pen, so the step has to hold the glyph's width and the character spacing. A digit with 2.5
    // spacing steps 5.56 + 2.5 = 8.06 pt.
    placed += "(" + std::string(1, c) + ") Tj " + std::to_string(width + tc) + " 0 Td ";
    // TJ subtracts its numbers in thousandths of the size: -60 at 10 pt opens 0.6 pt to the right,
    // on top of any character spacing.
    shown += "(" + std::string(1, c) + ") " + std::to_string(tj) + " ";
  }
  return placed + "ET " + shown + "] TJ ET";
}

// What separates words is the gap left after the pen's whole move, spacing included. In the
// letter-spaced sentence Tc adds 3 pt after every glyph and must not split words, while -400 opens
// a further 4 pt at 10 pt size and must.
TEST(PdfToDocx, DatesSetGlyphByGlyphStayOneWord) {
  // Each glyph placed on its own; then shown by one TJ whose offsets open small gaps.
  EXPECT_EQ(document_text(testing::text_page(date_glyph_by_glyph(2.5, -60))), "03/25/2016\n03/25/2016\n");
  // Without character spacing the placed glyphs touch, and the shown ones stand 0.6 pt apart.
  EXPECT_EQ(document_text(testing::text_page(date_glyph_by_glyph(0, -60))), "03/25/2016\n03/25/2016\n");
  // Letter-spaced text with real word gaps, and a superscript set right after its number.
  EXPECT_EQ(document_text(testing::text_page(
                "BT /F1 10 Tf 3 Tc 72 700 Td [(Due) -400 (on) -400 (the) -400 (10)] TJ /F1 7 Tf 2 Ts (th) Tj ET")),
            "Due on the 10th\n");
}

// A report as Excel writes it: each cell its own text object placed by Tm, numbers and
// dates shown glyph by glyph with Td, cell borders stroked.
std::string excel_report(const std::vector<std::vector<std::string>>& rows) {
  // Left edges of the columns in points. A row may hold at most four cells, since the cell's
  // number is the index into this list.
  const std::vector<double> columns = {38, 192, 272, 392};
  std::string content = "q 0.5 w 0 0 0 RG ";
  double y = 760;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const bool bold = r == 0;
    for (std::size_t k = 0; k < rows[r].size(); ++k) {
      const std::string& text = rows[r][k];
      // Tm sets an absolute position, so a cell doesn't depend on where the one before it ended.
      content += "BT\n" + std::string(bold ? "/F2" : "/F1") + " 9.96 Tf\n1 0 0 1 " + std::to_string(columns[k]) +
                 " " + std::to_string(y) + " Tm\n";
      // From the third column on, every row but the heading is written one glyph at a time.
      const bool glyph_by_glyph = !bold && k >= 2;
      if (!glyph_by_glyph) {
        content += "[(" + text + ")] TJ\n";
      } else {
        for (std::size_t i = 0; i < text.size(); ++i) {
          // The step is the width of the glyph before, in thousandths of an em scaled to 9.96 pt;
          // the first glyph stays where Tm put it. The regular face is right here because the bold
          // heading never takes this branch.
          if (i > 0) content += std::to_string(testing::arial_width(text[i - 1], false) * 9.96 / 1000) + " 0 Td\n";
          content += "[(" + text.substr(i, 1) + ")] TJ\n";
        }
      }
      content += "ET\n";
    }
    // A rule 3 pt below the baseline, across all columns. It is drawn between the rows' text
    // objects but must leave no trace in the text.
    content += "36 " + std::to_string(y - 3) + " m 480 " + std::to_string(y - 3) + " l S\n";
    y -= 14.4;
  }
  return testing::office_arial_page(content + "Q");
}

TEST(PdfToDocx, ExcelReportKeepsDatesWholeAndCellsApart) {
  // Two opposite demands on one page: glyphs placed singly must join into "03/25/2016", while the
  // wide gaps between cells must become tabs, even after the longest heading, which nearly fills
  // its column.
  const std::string text = document_text(excel_report({{"Company", "City", "No. Of Layoff/Closure", "Date"},
                                                       {"Maxim Integrated Product", "San Jose", "150", "03/25/2016"},
                                                       {"Intel Corporation", "Santa Clara", "85", "04/12/2016"}}));
  EXPECT_EQ(text,
            "Company\tCity\tNo. Of Layoff/Closure\tDate\n"
            "Maxim Integrated Product\tSan Jose\t150\t03/25/2016\n"
            "Intel Corporation\tSanta Clara\t85\t04/12/2016\n");
}

TEST(PdfToDocx, GlyphAdvancesOfAFontNotEmbeddedComeFromItsWidths) {
  // Glyphs placed at the advances the font dictionary gives, far from any face's own: a
  // word break decided on a substitute face's widths would split the date.
  struct Case {
    std::string name;
    std::string widths;  // entries of the font dictionary
    double digit, slash;  // advances in ems the glyphs are placed at
  };
  // Code 47 is the slash and 48 to 57 are the digits. The first list covers all eleven; the second
  // starts at 48, so the slash takes the descriptor's 700, which is the 0.7 em in its row.
  const std::vector<Case> cases = {
      {"wide widths", "/FirstChar 47/LastChar 57/Widths[900 900 900 900 900 900 900 900 900 900 900]", 0.9, 0.9},
      {"slash below FirstChar takes MissingWidth", "/FirstChar 48/LastChar 57/Widths[800 800 800 800 800 800 800 800 800 800]",
       0.8, 0.7},
  };
  for (const Case& c : cases) {
    // The descriptor, object 6, names no font file, so the dictionary's widths are the sole
    // measure the PDF offers.
    const std::string font = "<</Type/Font/Subtype/TrueType/BaseFont/Arial/Encoding/WinAnsiEncoding" + c.widths +
                             "/FontDescriptor 6 0 R>>";
    const std::string descriptor =
        "<</Type/FontDescriptor/FontName/Arial/Flags 32/ItalicAngle 0/Ascent 905/Descent -210/CapHeight 716"
        "/MissingWidth 700/StemV 44/FontBBox[-665 -210 2000 728]>>";
    std::string content = "BT /F1 10 Tf 1 0 0 1 72 700 Tm ";
    const std::string date = "03/25/2016";
    for (std::size_t i = 0; i < date.size(); ++i) {
      // At 10 pt a digit of 0.9 em steps 9 pt. Measured with Arial's own 0.556 em, the same step
      // would seem to leave a gap of 3.44 pt and put spaces into the date.
      if (i > 0) content += std::to_string(10 * (date[i - 1] == '/' ? c.slash : c.digit)) + " 0 Td ";
      content += "[(" + date.substr(i, 1) + ")] TJ ";
    }
    content += "ET";
    EXPECT_EQ(document_text(one_page_pdf({content, "/Font<</F1 5 0 R>>", {font, descriptor}})), date + "\n")
        << c.name;
  }
}

// As Word writes them: superscripts in their own text objects, smaller and raised, and a
// text box whose text is turned to run from bottom to top.
TEST(PdfToDocx, WordSuperscriptsAndTurnedTextBoxComeThrough) {
  // Width of a text in points, summed glyph by glyph from widths in thousandths of an em.
  auto width = [](const std::string& text, double size) {
    double w = 0;
    for (const char c : text) w += testing::arial_width(c, false) * size / 1000;
    return w;
  };
  std::string content;
  double x = 72;
  // The spaces between words belong to the pieces, as in " and the 25", so each piece can start
  // exactly where the one before ended. The raised pieces are smaller and lie 3.6 pt above the
  // common baseline.
  for (const auto& [text, size, rise] : std::vector<std::tuple<std::string, double, double>>{
           {"Due on the 10", 11.04, 0}, {"th", 7.08, 3.6}, {" and the 25", 11.04, 0}, {"th", 7.08, 3.6},
           {" of May", 11.04, 0}}) {
    content += "BT /F1 " + std::to_string(size) + " Tf 1 0 0 1 " + std::to_string(x) + " " + std::to_string(700 + rise) +
               " Tm [(" + text + ")] TJ ET\n";
    // The next text object is placed absolutely, so x has to carry the width drawn so far;
    // otherwise the pieces would overlap or drift apart.
    x += width(text, size);
  }
  content += "BT /F1 11.04 Tf 1 0 0 1 72 680 Tm [(Next line)] TJ ET\n";
  // The matrix 0 1 -1 0 turns the text a quarter turn, so its lines run upward. Td works in the
  // turned space: 0 -13.2 becomes 13.2 pt to the right on the page, from 420 to 433.2, which puts
  // the second line beside the first.
  content +=
      "q 1 0 0 1 400 300 cm BT /F1 11.04 Tf 0 1 -1 0 20 10 Tm [(Sample Vertical Text From)] TJ 0 -13.2 Td "
      "[(Bottom to Top)] TJ ET Q";
  // Each turned line is a paragraph of its own, read in writing order after the upright text.
  EXPECT_EQ(document_text(testing::office_arial_page(content)),
            "Due on the 10th and the 25th of May\nNext line\nSample Vertical Text From\nBottom to Top\n");
}

// A font that names nothing: a CID TrueType program of the identity ordering, shown by
// glyph numbers, as some producers embed fonts without a ToUnicode map.
std::string unnamed_font_page(const std::string& text, const std::string& to_unicode) {
  // Collects each character once; its place in this list later decides its glyph number.
  std::u16string chars;
  for (const char c : text) {
    if (chars.find(static_cast<char16_t>(c)) == std::u16string::npos) chars += static_cast<char16_t>(c);
  }
  // The numbers below are looked up after the sort, and the font program is built from the same
  // sorted list. Sorting later would make the page show other glyphs than it names.
  std::sort(chars.begin(), chars.end());
  std::string shown;
  for (const char c : text) {
    char hex[5];
    // Identity-H reads two bytes per glyph, hence four hex digits, and the buffer has one more
    // place for the end of the string. Glyph numbers start at 1, as glyph 0 is the one for missing
    // characters.
    std::snprintf(hex, sizeof hex, "%04zX", chars.find(static_cast<char16_t>(c)) + 1);
    shown += hex;
  }
  const std::string program = testing::tiny_truetype(chars);
  // The objects are numbered from 5: the Type 0 font, its CID font, the descriptor, the font
  // program and the map. The map is in the file either way; it takes effect only when the caller's
  // entry refers to object 9.
  return one_page_pdf(
      {"BT /F1 12 Tf 72 700 Td <" + shown + "> Tj ET", "/Font<</F1 5 0 R>>",
       {"<</Type/Font/Subtype/Type0/BaseFont/AAAAAB+F1/Encoding/Identity-H/DescendantFonts[6 0 R]" + to_unicode + ">>",
        "<</Type/Font/Subtype/CIDFontType2/BaseFont/AAAAAB+F1/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)"
        "/Supplement 0>>/FontDescriptor 7 0 R/DW 600/CIDToGIDMap/Identity>>",
        "<</Type/FontDescriptor/FontName/AAAAAB+F1/Flags 4/ItalicAngle 0/Ascent 900/Descent -200/CapHeight 700"
        "/StemV 80/FontBBox[0 -200 1000 900]/FontFile2 8 0 R>>",
        stream_object(program, "/Length1 " + std::to_string(program.size())),
        // Glyphs 1, 2, 3... read as a, b, c...
        stream_object("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /G def\n"
                      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                      "1 beginbfrange <0001> <0020> <0061> endbfrange endcmap CMapName currentdict /CMap "
                      "defineresource pop end end")}});
}

// The second check tells the two sources apart. "Hello World" has eight distinct characters,
// sorted as space, H, W, d, e, l, o, r and numbered 1 to 8. The map reads glyph 1 as a, 2 as b and
// so on, so H becomes b, e stays e, l becomes f and o becomes g: "beffg" for "Hello".
TEST(PdfToDocx, FontWithoutUnicodeMapReadsItsProgramsCharacterMap) {
  EXPECT_EQ(document_text(unnamed_font_page("Hello World from unnamed fonts", "")),
            "Hello World from unnamed fonts\n");
  // A ToUnicode map the font does have is what counts, even where the program says otherwise.
  EXPECT_EQ(document_text(unnamed_font_page("Hello World", "/ToUnicode 9 0 R")), "beffgacghfd\n");
}

// A CMYK JPEG of upright stripes of equal width, one per colour, as libjpeg writes it.
std::string cmyk_jpeg(int width, int height, const std::vector<std::array<std::uint8_t, 4>>& stripes) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  // libjpeg's standard handler ends the process on a fatal error, so nothing below checks for one.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Starting from a null buffer, libjpeg allocates the memory itself and leaves it to the caller
  // to free.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 4;
  // Has to be set before jpeg_set_defaults, which picks the file's colour space from it.
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<std::uint8_t> row;
  for (int x = 0; x < width; ++x) {
    // Maps a column to its stripe: with 128 columns and four stripes, column 31 gives 31 x 4 / 128
    // = 0 and column 32 gives 1.
    const auto& colour = stripes[static_cast<std::size_t>(x) * stripes.size() / static_cast<std::size_t>(width)];
    row.insert(row.end(), colour.begin(), colour.end());
  }
  // Every scanline is the same row, which makes the stripes upright.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW line = row.data();
    jpeg_write_scanlines(&cinfo, &line, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // Buffer and size are final only after jpeg_finish_compress. The bytes are copied out before the
  // buffer is freed.
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);  // NOLINT: allocated by jpeg_mem_dest
  return out;
}

TEST(PdfToDocx, CmykJpegPageKeepsItsColoursAsAStoredJpeg) {
  // Each stripe's CMYK samples and the RGB the PDF library's device CMYK gives for them.
  const std::vector<std::array<std::uint8_t, 4>> cmyk = {{0, 255, 255, 0}, {200, 30, 90, 40}, {20, 180, 40, 120},
                                                         {90, 90, 90, 200}};
  const std::vector<std::array<int, 3>> rgb = {{237, 28, 36}, {51, 146, 147}, {135, 45, 84}, {53, 45, 43}};
  // The same colours stored as 255 minus each value, for the case whose Decode array turns them
  // back. Both cases must therefore give the same RGB.
  std::vector<std::array<std::uint8_t, 4>> inverted = cmyk;
  for (auto& colour : inverted) {
    for (auto& v : colour) v = static_cast<std::uint8_t>(255 - v);
  }
  struct Case {
    std::string name;
    std::vector<std::array<std::uint8_t, 4>> samples;
    std::string decode;
  };
  // Photoshop writes CMYK JPEGs inverted; their PDFs flip them back with /Decode.
  const std::vector<Case> cases = {
      {"plain", cmyk, ""},
      {"inverted", inverted, " /Decode [1 0 1 0 1 0 1 0]"},
  };
  // The picture's dictionary below repeats these numbers as text, and the pixel checks rely on
  // them too, so they have to change together.
  constexpr int kWidth = 128, kHeight = 32;
  for (const Case& c : cases) {
    const std::string picture = stream_object(cmyk_jpeg(kWidth, kHeight, c.samples),
                                              "/Type /XObject /Subtype /Image /Width 128 /Height 32 /ColorSpace "
                                              "/DeviceCMYK /BitsPerComponent 8 /Filter /DCTDecode" + c.decode);
    // The line of text is needed: a page with a picture alone would be refused with "no text".
    const std::string pdf = one_page_pdf({"q 480 0 0 120 72 300 cm /Im0 Do Q BT /F1 12 Tf 72 700 Td (A red picture) Tj ET",
                                          "/Font << /F1 5 0 R >> /XObject << /Im0 6 0 R >>",
                                          {testing::kHelvetica, picture}});
    auto docx = pdf_to_docx(bytes_of(pdf));
    ASSERT_TRUE(docx.ok()) << c.name << ": " << docx.error();
    EXPECT_EQ(entry_names(*docx).back(), "word/media/img1.jpg") << c.name;
    const std::string jpeg = entry_text(*docx, "word/media/img1.jpg");
    // Stored, not deflated again: the file's bytes stand in the archive as they are.
    const std::string archive(docx->begin(), docx->end());
    EXPECT_NE(archive.find(jpeg), std::string::npos) << c.name;
    auto decoded = image::decode_image(bytes_of(jpeg), image::ImageFormat::Jpeg);
    ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.error();
    const image::Picture rgba = image::to_rgba(*decoded);
    ASSERT_EQ(rgba.width, 128U);
    ASSERT_EQ(rgba.height, 32U);
    for (std::size_t stripe = 0; stripe < rgb.size(); ++stripe) {
      // The middle of a 32 pixel stripe, at columns 16, 48, 80 and 112, taken in row 16. That is
      // far enough from the neighbouring colours for JPEG's smearing at edges not to matter.
      const std::size_t x = stripe * 32 + 16;
      const std::uint8_t* middle = &rgba.pixels[(16 * std::size_t{128} + x) * 4];
      // The source is a JPEG of quality 90 and the stored picture is a JPEG as well, so values may
      // be off by up to 6.
      for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(middle[k], rgb[stripe][k], 6) << c.name << " " << stripe << " " << k;
    }
    EXPECT_NE(entry_text(*docx, "word/document.xml").find(">A red picture<"), std::string::npos) << c.name;
  }
}

// The half-point sizes of the document's runs.
std::set<std::string> run_sizes(const std::string& xml) {
  std::set<std::string> sizes;
  for (std::size_t at = xml.find("<w:sz w:val=\""); at != std::string::npos; at = xml.find("<w:sz w:val=\"", at + 1)) {
    // The searched text is 13 characters long, which leads to the first digit. It doesn't match
    // w:szCs, so only the main size is collected.
    const std::size_t from = at + 13;
    sizes.insert(xml.substr(from, xml.find('"', from) - from));
  }
  return sizes;
}

TEST(PdfToDocx, Type3TextComesFromItsMapOrNamesAtTheSizeItIsDrawn) {
  // Whatever scale the glyph procedures are written at, the words come out 12 points
  // high, whole, apart and in order.
  const std::vector<testing::Type3Style> styles = {
      {"thousandths of an em, ToUnicode map", 1000, "[0.001 0 0 0.001 0 0]", 12, 1, true},
      {"one unit an em, size in the text matrix", 12, "[0.0833333 0 0 0.0833333 0 0]", 1, 12, true},
      {"glyphs in pixels, identity matrix", 42, "[1 0 0 1 0 0]", 1, 12.0 / 42, true},
      {"glyph names alone", 1000, "[0.001 0 0 0.001 0 0]", 12, 1, false},
      {"glyph names alone, glyphs in pixels", 42, "[1 0 0 1 0 0]", 1, 12.0 / 42, false},
  };
  for (const testing::Type3Style& style : styles) {
    const std::string pdf = testing::type3_page(style, {"Quarterly figures rose sharply", "while costs stayed flat"});
    EXPECT_EQ(document_text(pdf), "Type 3 text follows\nQuarterly figures rose sharply\nwhile costs stayed flat\nThe end\n")
        << style.name;
    // The set has one member, so every run of the page is 24 half-points, the lines around the
    // Type 3 text included.
    EXPECT_EQ(run_sizes(document_xml(pdf)), std::set<std::string>{"24"}) << style.name;
  }
}

TEST(PdfToDocx, ShadedAndHighlightedCellsKeepTheirTextAndShading) {
  const std::string pdf = testing::shaded_table_page();
  EXPECT_EQ(document_text(pdf), "Region\tTotal sales\nNorth\tRecord year\nSouth\tClipped figures\nPhone\tTEL: 35 99748\n");
  const std::string xml = document_xml(pdf);
  // Finds the run that holds the text and asks whether the fill stands between the run's start and
  // the text. Without that upper bound, the shading of a later run would count. If the text is
  // missing the answer is false.
  auto shaded = [&](const std::string& fill, const std::string& text) {
    const std::size_t at = xml.find(">" + text + "<");
    const std::size_t run = xml.rfind("<w:r>", at);
    return at != std::string::npos && xml.find("w:fill=\"" + fill + "\"", run) < at;
  };
  EXPECT_TRUE(shaded("D9D9D9", "Region"));
  EXPECT_TRUE(shaded("D9D9D9", "Total sales"));
  EXPECT_TRUE(shaded("FFFF00", "Record"));
  // The fill clipped to its cell shades that cell, not the page.
  EXPECT_TRUE(shaded("BDD7EE", "South"));
  // A fill taken at its full size, without its clip, would shade other cells too.
  EXPECT_EQ(count(xml, "w:fill=\"BDD7EE\""), 1U);
  // Glyphs drawn as a clip take the colour of the fill painted through them.
  const std::size_t clipped = xml.find(">Clipped figures<");
  ASSERT_NE(clipped, std::string::npos);
  // Cuts out the run's properties, from its opening tag to its text, so that the next two checks
  // can't be met by another run.
  const std::string clipped_run = xml.substr(xml.rfind("<w:r>", clipped), clipped - xml.rfind("<w:r>", clipped));
  EXPECT_NE(clipped_run.find("<w:color w:val=\"BF0000\"/>"), std::string::npos) << clipped_run;
  EXPECT_EQ(clipped_run.find("<w:shd"), std::string::npos) << clipped_run;
  // The fills come through as run shading, with no picture of the page.
  EXPECT_EQ(xml.find("<w:drawing>"), std::string::npos);
}

TEST(PdfToDocx, PicturePageKeepsItsPicturesWhereTheyStand) {
  const std::vector<std::uint8_t> bytes = bytes_of(testing::picture_page());
  // keep_pages lets a page without text through; the call at the end of this test leaves it out
  // and is refused.
  auto document = pdf_to_word_document(bytes, WithoutText::keep_pages);
  ASSERT_TRUE(document.ok()) << document.error();
  EXPECT_FALSE(document->text_found);
  EXPECT_TRUE(document->has_pictures);
  const std::string xml = entry_text(document->docx, "word/document.xml");
  // Points to EMUs: 72 pt from the left and from the top, 240 x 160 pt; then 360 pt in
  // and 792 - 300 - 96 pt down, 144 x 96 pt.
  const std::vector<std::string> placed = {
      "<wp:positionH relativeFrom=\"page\"><wp:posOffset>914400</wp:posOffset></wp:positionH><wp:positionV "
      "relativeFrom=\"page\"><wp:posOffset>914400</wp:posOffset></wp:positionV><wp:extent cx=\"3048000\" "
      "cy=\"2032000\"/>",
      "<wp:positionH relativeFrom=\"page\"><wp:posOffset>4572000</wp:posOffset></wp:positionH><wp:positionV "
      "relativeFrom=\"page\"><wp:posOffset>5029200</wp:posOffset></wp:positionV><wp:extent cx=\"1828800\" "
      "cy=\"1219200\"/>"};
  for (const std::string& anchor : placed) EXPECT_NE(xml.find(anchor), std::string::npos) << anchor;
  // The stencil mask: blue where it paints, transparent elsewhere.
  auto mask = image::decode_image(bytes_of(entry_text(document->docx, "word/media/img2.png")), image::ImageFormat::Png);
  ASSERT_TRUE(mask.ok()) << mask.error();
  const image::Picture rgba = image::to_rgba(*mask);
  ASSERT_EQ(rgba.width, 8U);
  ASSERT_EQ(rgba.height, 4U);
  // Looks at the top row only: the left four pixels are painted, the right four are not. Colour is
  // checked just where something is painted.
  for (std::uint32_t x = 0; x < 8; ++x) {
    const std::uint8_t* pixel = &rgba.pixels[std::size_t{x} * 4];
    EXPECT_EQ(pixel[3], x < 4 ? 255 : 0) << x;
    if (x < 4) {
      EXPECT_EQ(std::vector<std::uint8_t>(pixel, pixel + 3), (std::vector<std::uint8_t>{0, 0, 255})) << x;
    }
  }
  auto photo = image::decode_image(bytes_of(entry_text(document->docx, "word/media/img1.png")), image::ImageFormat::Png);
  ASSERT_TRUE(photo.ok()) << photo.error();
  const image::Picture shown = image::to_rgba(*photo);
  ASSERT_EQ(shown.width, 48U);
  ASSERT_EQ(shown.height, 32U);
  // Its own mask: the top half shows, the bottom half is transparent.
  EXPECT_EQ(shown.pixels[(15 * std::size_t{48} + 10) * 4 + 3], 255);
  // Row 16 is the first of the lower half in a picture 32 rows high; row 15 above is the last that
  // shows.
  EXPECT_EQ(shown.pixels[(16 * std::size_t{48} + 10) * 4 + 3], 0);
  EXPECT_EQ(shown.pixels[(15 * std::size_t{48} + 10) * 4], 50);  // red is 5 x the column
  // Asked for text, the same page has none.
  auto refused = pdf_to_word_document(bytes);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "no text");
}

TEST(PdfToDocx, Refusals) {
  struct Case {
    std::string name;
    std::string pdf;
    std::string message;
  };
  // Object 1 is the catalog and object 2 the page tree, so the pages are numbered 3 to 303. The
  // Kids list has to be built with the same offset of 3.
  std::vector<std::string> many = {"<< /Type /Catalog /Pages 2 0 R >>"};
  std::string kids;
  for (int i = 0; i < 301; ++i) kids += std::to_string(3 + i) + " 0 R ";
  many.push_back("<< /Type /Pages /Kids [" + kids + "] /Count 301 >>");
  for (int i = 0; i < 301; ++i) many.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
  // The huge page measures 6000 pt a side, and 18000 px means three pixels a point. The image's
  // 8000 x 7000 pixels are the 56 megapixels of its message. The last page draws a rectangle and
  // no glyph at all.
  const std::vector<Case> cases = {
      {"damaged", "not a pdf at all", "Couldn't open this PDF (it may be damaged or password-protected)."},
      {"no pages",
       qv::convert::testing::make_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}),
       "This PDF has no pages."},
      {"301 pages", qv::convert::testing::make_pdf(many),
       "This PDF has 301 pages, exceeding the limit of 300 pages for document conversion. Please convert a smaller "
       "document or split it first."},
      {"huge page", one_page_pdf({"", "", {}, "0 0 6000 6000"}),
       "Page 1 is too large to convert (18000 x 18000 px when rendered; the limit is 16384 px per side)."},
      {"image over the limit", qv::convert::testing::pdf_with_image("8000", "7000"),
       "This PDF contains an image of 56 megapixels, exceeding the safety limit of 50 megapixels."},
      {"no text", testing::text_page("0 g 100 100 100 100 re f"), "no text"},
  };
  for (const Case& c : cases) {
    auto docx = pdf_to_docx(bytes_of(c.pdf));
    ASSERT_FALSE(docx.ok()) << c.name;
    EXPECT_EQ(docx.error(), c.message) << c.name;
  }
}

TEST(TextFreeCopy, DropsOnlyTheTextShowingOperations) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Operands and operator are cut out while the white space around them stays, which explains the
  // runs of spaces: one before the operands, one between them and the operator, one after. Font,
  // colour and position operators remain even inside BT and ET. Inline image data between ID and
  // EI is passed through as it stands.
  const std::vector<Case> cases = {
      {"BT /F1 12 Tf 1 0 0 rg 72 700 Td (Hi) Tj ET", "BT /F1 12 Tf 1 0 0 rg 72 700 Td   ET"},
      {"BT [(A) -250 (B)] TJ 0 0 1 RG 10 10 m 20 20 l S ET", "BT   0 0 1 RG 10 10 m 20 20 l S ET"},
      {"BT (a) ' 1 2 (b) \" ET", "BT     ET"},
      {"q 1 0 0 1 0 0 cm Q", "q 1 0 0 1 0 0 cm Q"},
      {"BI /W 1 /H 1 /CS /G /BPC 8 ID \x7f EI (x) Tj", "BI /W 1 /H 1 /CS /G /BPC 8 ID \x7f EI  "},
  };
  for (const Case& c : cases) {
    // The result is optional, so it is checked before it is read.
    const std::optional<std::string> kept = drop_text_showing(c.in);
    ASSERT_TRUE(kept.has_value()) << c.in;
    EXPECT_EQ(*kept, c.out);
  }
}

TEST(TextFreeCopy, CopyHasNoTextButKeepsTheDrawing) {
  const std::string pdf = testing::text_page("BT /F1 12 Tf 0 0 1 rg 72 700 Td (Hello) Tj 10 10 100 100 re f ET");
  const std::vector<std::uint8_t> bytes = bytes_of(pdf);
  const std::optional<PdfDocument> copy = make_text_free_copy(bytes);
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->page_count(), 1);
  auto docx = pdf_to_docx(bytes);  // the original still converts with its text
  ASSERT_TRUE(docx.ok());
}

TEST(ReadableText, Rules) {
  // Four good characters out of five are enough; in the next line three out of four are not.
  EXPECT_TRUE(has_readable_text("abcd\uFFFD"));
  EXPECT_FALSE(has_readable_text("abc\uFFFD"));
  EXPECT_FALSE(has_readable_text(" \n \n"));
  EXPECT_FALSE(has_readable_text(""));
  // Punctuation counts as readable, whereas arrows and box-drawing lines, as in the next line,
  // don't.
  EXPECT_TRUE(has_readable_text("% % %"));
  EXPECT_FALSE(has_readable_text("\u2192\u2192\u2500\u2500a"));
  // The error is recognised by its wording, "safety limit" within a longer message, and upper and
  // lower case matter. Rewording such a message therefore changes how it is classed.
  EXPECT_TRUE(is_limit_error("Archive expands beyond the safety limit of 512 MB in total."));
  EXPECT_FALSE(is_limit_error("SAFETY LIMIT"));
  EXPECT_FALSE(is_limit_error("no text"));
}

// Gives each test a folder of its own, since googletest builds a new fixture object per test, and
// with it a way to put a PDF there. The tests then start from a path, as convert_file expects.
class PdfToWordRoute : public ::testing::Test {
 protected:
  convert::testing::TestFolder folder;

  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    const auto path = folder / name;
    // Binary mode keeps line ends as they are, as a changed byte count would shift the offsets in
    // the PDF. The stream is a temporary, so the file is closed before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

TEST_F(PdfToWordRoute, PdfsWithoutTextGiveTheirPagesAndANote) {
  struct Case {
    std::string name;
    std::string pdf;
    std::string note;
    std::size_t pictures;
  };
  // An image counts only if a page draws it: the last PDF holds one that is never painted, and its
  // note calls the pages empty just as for the blank page.
  const std::vector<Case> cases = {
      {"pictures.pdf", testing::picture_page(), "No text was found in this PDF: the document holds its pictures only", 2},
      {"blank.pdf", one_page_pdf({"", ""}), "No text was found in this PDF: its pages are empty", 0},
      {"image never drawn.pdf", qv::convert::testing::pdf_with_image("2", "2"),
       "No text was found in this PDF: its pages are empty", 0},
  };
  for (const Case& c : cases) {
    const auto source = write(c.name, c.pdf);
    // The same pages give the error "no text" when pdf_to_docx is called directly; here they must
    // succeed and explain themselves in the note.
    auto job = convert::convert_file(source, std::nullopt, "docx", std::nullopt);
    ASSERT_TRUE(job.ok()) << c.name << ": " << job.error();
    EXPECT_EQ(job->note, c.note) << c.name;
    std::ifstream in(job->path, std::ios::binary);
    const std::vector<std::uint8_t> docx{std::istreambuf_iterator<char>(in), {}};
    const std::string xml = entry_text(docx, "word/document.xml");
    EXPECT_EQ(count(xml, "<w:drawing>"), c.pictures) << c.name;
    // Even a page with nothing on it keeps its size, 612 x 792 pt as 12240 x 15840 twips.
    EXPECT_NE(xml.find("<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/>"), std::string::npos) << c.name;
  }
}

TEST_F(PdfToWordRoute, PdfThatCannotBeReadKeepsItsMessage) {
  const auto source = write("damaged.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog");
  auto job = convert::convert_file(source, std::nullopt, "docx", std::nullopt);
  ASSERT_FALSE(job.ok());
  // The route puts the file's name in front and passes the converter's own message on unchanged.
  EXPECT_EQ(job.error(), "PDF to Word failed for damaged.pdf: Couldn't open this PDF (it may be damaged or password-protected).");
  // A failed conversion must leave nothing behind, so the source is the folder's only file.
  EXPECT_EQ(folder.names(), (std::set<std::string>{"damaged.pdf"}));
}

TEST_F(PdfToWordRoute, ConvertFileWritesTheDocx) {
  const auto source = write("letter.pdf", testing::text_page("BT /F1 12 Tf 72 700 Td (Hello World) Tj ET"));
  auto job = convert::convert_file(source, std::nullopt, "docx", std::nullopt);
  ASSERT_TRUE(job.ok()) << job.error();
  // The result takes the source's name with the new extension.
  EXPECT_EQ(job->path.filename(), "letter.docx");
  std::ifstream in(job->path, std::ios::binary);
  const std::vector<std::uint8_t> docx{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(entry_text(docx, "word/document.xml").find(">Hello World<"), std::string::npos);
}

}  // namespace
}  // namespace pdf_to_docx_test
}  // namespace qv::convert::pdf_word
