// Word documents through the built qv: where floating pictures and shapes stand, how
// they meet the page's foot, and the rules between text columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../../metafile/metafile_bytes.h"
#include "converted_docx.h"
#include "header_drawings_fixture.h"
#include "word_places_fixture.h"

namespace kestrevane::parser::docx {
namespace word_floats_e2e_test {
namespace {

using testing::Anchor;
using testing::Converted;
using testing::PlacedDocument;
using testing::tools_available;

constexpr long kEmuPerPoint = 12700;

std::string paragraphs(int count, const std::string& word) {
  std::string out;
  for (int i = 0; i < count; ++i) out += testing::para(word + std::to_string(i));
  return out;
}

// The section of `section()` with `cols` in place of its one-column w:cols.
std::string section_with_columns(const std::string& cols) {
  std::string out = testing::section();
  const std::string one = "<w:cols w:space=\"720\"/>";
  out.replace(out.find(one), one.size(), cols);
  return out;
}

// A picture of `w` by `h` points wrapped square on both sides, `x` and `y` points from
// the frames Word measures it from.
Anchor square_picture(long x, long y, long w, long h, const char* h_from = "column",
                      const char* v_from = "paragraph") {
  Anchor picture;
  picture.h_from = h_from;
  picture.v_from = v_from;
  picture.h_position = testing::offset(x * kEmuPerPoint);
  picture.v_position = testing::offset(y * kEmuPerPoint);
  picture.cx = w * kEmuPerPoint;
  picture.cy = h * kEmuPerPoint;
  picture.wrap = "<wp:wrapSquare wrapText=\"bothSides\"/>";
  return picture;
}

bool dark(const Converted& converted, int page, int x, int y) {
  const auto colour = converted.pixel(page, x, y);
  return colour && (*colour)[0] < 140 && (*colour)[1] < 140 && (*colour)[2] < 140;
}

TEST(WordFloats, OffsetsFromThePageAndTheMarginsCountFromThere) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.pictures["rIdRed"] = testing::flat_png(4, 4, 255, 0, 0);
  Anchor picture;
  picture.h_position = testing::offset(300 * kEmuPerPoint);
  picture.v_position = testing::offset(400 * kEmuPerPoint);
  picture.cx = 100 * kEmuPerPoint;
  picture.cy = 50 * kEmuPerPoint;
  picture.wrap = "<wp:wrapSquare wrapText=\"bothSides\"/>";
  Anchor shape;
  shape.h_from = "margin";
  shape.v_from = "margin";
  shape.h_position = testing::offset(50 * kEmuPerPoint);
  shape.v_position = testing::offset(150 * kEmuPerPoint);
  shape.cx = 80 * kEmuPerPoint;
  shape.cy = 40 * kEmuPerPoint;
  document.body = testing::para("Opening") + testing::para("Second paragraph") +
                  "<w:p>" + testing::floating_picture(picture, "rIdRed") +
                  testing::floating_rectangle(shape, "00A000") + testing::text_run("Anchor") + "</w:p>" +
                  testing::section();
  const Converted converted(testing::placed_package(document));
  const auto red = converted.colour_box(1, {255, 0, 0});
  const auto green = converted.colour_box(1, {0, 160, 0});
  ASSERT_TRUE(red && green);
  EXPECT_NEAR((*red)[0], 300, 1);
  EXPECT_NEAR((*red)[1], 400, 1);
  EXPECT_NEAR((*red)[2], 399, 1);
  EXPECT_NEAR((*green)[0], 72 + 50, 1);
  EXPECT_NEAR((*green)[1], 72 + 150, 1);
  EXPECT_NEAR((*green)[3], 72 + 189, 1);
}

TEST(WordFloats, PictureTooTallForThePagesFootGoesOverWithItsParagraph) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.pictures["rIdBlue"] = testing::flat_png(4, 4, 0, 0, 255);
  for (const char* wrap : {"<wp:wrapSquare wrapText=\"bothSides\"/>", "<wp:wrapTopAndBottom/>"}) {
    Anchor picture = square_picture(0, 0, 200, 320);
    picture.wrap = wrap;
    // 1.08 × 11 pt lines and 8 pt after: twenty paragraphs leave about 250 pt of the page.
    document.body = paragraphs(20, "Line") + "<w:p>" + testing::floating_picture(picture, "rIdBlue") +
                    testing::text_run("Anchored") + "</w:p>" + testing::para("Closing") + testing::section();
    const Converted converted(testing::placed_package(document));
    SCOPED_TRACE(wrap);
    const auto anchored = converted.find("Anchored");
    ASSERT_TRUE(anchored);
    EXPECT_EQ(anchored->page, 2);
    EXPECT_FALSE(converted.colour_box(1, {0, 0, 255}));
    const auto blue = converted.colour_box(2, {0, 0, 255});
    ASSERT_TRUE(blue);
    EXPECT_NEAR((*blue)[1], 72, 1);
    EXPECT_NEAR((*blue)[3], 72 + 319, 1);
  }
}

// A top-and-bottom picture set down from its paragraph: the picture stands that far below
// the paragraph's top and the text after it resumes below the picture. One that starts
// within its paragraph's empty line pushes that line below it; one set down past the line
// leaves it above, in the room over the picture.
TEST(WordFloats, TopAndBottomPictureSetDownFromItsParagraphKeepsItsOffset) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.pictures["rIdBlue"] = testing::flat_png(4, 4, 0, 0, 255);
  const struct {
    long down;
    double least, most;  // from the picture's foot to the next paragraph's text
  } cases[] = {{0, 14.0, 34.0}, {40, 0.0, 20.0}};
  std::vector<double> tops;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.down);
    Anchor picture;
    picture.h_from = "column";
    picture.v_from = "paragraph";
    picture.h_position = testing::offset(0);
    picture.v_position = testing::offset(c.down * kEmuPerPoint);
    picture.cx = 100 * kEmuPerPoint;
    picture.cy = 60 * kEmuPerPoint;
    picture.wrap = "<wp:wrapTopAndBottom/>";
    document.body = testing::para("Opening") + "<w:p>" + testing::floating_picture(picture, "rIdBlue") + "</w:p>" +
                    testing::para("Following") + testing::section();
    const Converted converted(testing::placed_package(document));
    const auto opening = converted.find("Opening");
    const auto following = converted.find("Following");
    const auto blue = converted.colour_box(1, {0, 0, 255});
    ASSERT_TRUE(opening && following && blue);
    tops.push_back((*blue)[1] - opening->y);
    EXPECT_GT(following->y - (*blue)[3], c.least);
    EXPECT_LT(following->y - (*blue)[3], c.most);
  }
  EXPECT_NEAR(tops[1] - tops[0], 40.0, 1.0);
}

TEST(WordFloats, PicturesAlignedDownThePageOrItsMarginsStandThere) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    const char* from;
    const char* align;
    int top;  // pt from the page's top edge
  };
  // 100 pt tall on a 792 pt page with 72 pt margins.
  const Case cases[] = {{"page", "top", 0}, {"page", "bottom", 692}, {"margin", "center", 346}, {"margin", "top", 72}};
  for (const Case& c : cases) {
    PlacedDocument document;
    document.pictures["rIdRed"] = testing::flat_png(4, 4, 255, 0, 0);
    Anchor picture;
    picture.h_from = "margin";
    picture.v_from = c.from;
    picture.h_position = testing::offset(0);
    picture.v_position = testing::aligned(c.align);
    picture.cx = 100 * kEmuPerPoint;
    picture.cy = 100 * kEmuPerPoint;
    picture.wrap = "<wp:wrapSquare wrapText=\"bothSides\"/>";
    document.body = testing::para("Opening") + testing::para("Second") + "<w:p>" +
                    testing::floating_picture(picture, "rIdRed") + testing::text_run("Anchor") + "</w:p>" +
                    testing::section();
    const Converted converted(testing::placed_package(document));
    SCOPED_TRACE(std::string(c.from) + " " + c.align);
    const auto red = converted.colour_box(1, {255, 0, 0});
    ASSERT_TRUE(red);
    EXPECT_NEAR((*red)[1], c.top, 1);
    EXPECT_NEAR((*red)[3], c.top + 99, 1);
  }
}

TEST(WordFloats, CoverPictureTheSizeOfThePageHasThePageToItself) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  // Two covers as a report's first pages often are: each a picture of the page's size at
  // its top, wrapped square, in a paragraph of its own; the text follows on the third page.
  PlacedDocument document;
  document.pictures["rIdRed"] = testing::flat_png(4, 4, 255, 0, 0);
  document.pictures["rIdBlue"] = testing::flat_png(4, 4, 0, 0, 255);
  Anchor cover;
  cover.h_position = testing::aligned("right");
  cover.v_position = testing::aligned("top");
  cover.cx = 610 * kEmuPerPoint;
  cover.cy = 790 * kEmuPerPoint;
  cover.wrap = "<wp:wrapSquare wrapText=\"bothSides\"/>";
  document.body = "<w:p>" + testing::floating_picture(cover, "rIdRed") + "</w:p><w:p>" +
                  testing::floating_picture(cover, "rIdBlue") + "</w:p>" + testing::para("Introduction") +
                  testing::para("Body text") + testing::section();
  const Converted converted(testing::placed_package(document));
  EXPECT_EQ(converted.pages(), 3);
  const auto heading = converted.find("Introduction");
  ASSERT_TRUE(heading);
  EXPECT_EQ(heading->page, 3);
  EXPECT_LT(heading->y, 90);
  const auto red = converted.colour_box(1, {255, 0, 0});
  const auto blue = converted.colour_box(2, {0, 0, 255});
  ASSERT_TRUE(red && blue);
  EXPECT_NEAR((*red)[0], 2, 1);
  EXPECT_NEAR((*red)[1], 0, 1);
  EXPECT_NEAR((*blue)[1], 0, 1);
  EXPECT_FALSE(converted.colour_box(1, {0, 0, 255}));
  EXPECT_FALSE(converted.colour_box(3, {0, 0, 255}));
}

TEST(WordFloats, PicturePlacedOnTheMarginsGoesToThePageItsParagraphStartsOn) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.pictures["rIdRed"] = testing::flat_png(4, 4, 255, 0, 0);
  Anchor picture = square_picture(0, 200, 100, 50, "margin", "margin");
  // Twenty-seven paragraphs 22.5 pt apart leave about 40 pt of the first page: too little
  // for the anchor's 72 pt line, which starts the second page and takes its picture there.
  document.body = paragraphs(27, "Line") + "<w:p>" + testing::floating_picture(picture, "rIdRed") +
                  testing::text_run("Anchored", "<w:sz w:val=\"144\"/>") + "</w:p>" + testing::section();
  const Converted converted(testing::placed_package(document));
  const auto anchored = converted.find("Anchored");
  const auto last = converted.find("Line26");
  ASSERT_TRUE(anchored && last);
  EXPECT_EQ(last->page, 1);
  EXPECT_EQ(anchored->page, 2);
  EXPECT_FALSE(converted.colour_box(1, {255, 0, 0}));
  const auto red = converted.colour_box(2, {255, 0, 0});
  ASSERT_TRUE(red);
  EXPECT_NEAR((*red)[1], 72 + 200, 1);
}

TEST(WordFloats, PictureCentredByItsParagraphStyleStandsCentred) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.pictures["rIdRed"] = testing::flat_png(4, 4, 255, 0, 0);
  document.body = "<w:p><w:pPr><w:pStyle w:val=\"Figure\"/></w:pPr>" +
                  testing::inline_picture("rIdRed", 144 * kEmuPerPoint, 72 * kEmuPerPoint, 1) + "</w:p>" +
                  testing::section();
  testing::Parts parts = testing::placed_package(document);
  std::string& styles = parts["word/styles.xml"];
  styles.insert(styles.rfind("</w:styles>"),
                "<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"Figure\"><w:name w:val=\"Figure\"/>"
                "<w:basedOn w:val=\"Normal\"/><w:qFormat/><w:pPr><w:jc w:val=\"center\"/></w:pPr></w:style>");
  const Converted converted(parts);
  const auto red = converted.colour_box(1, {255, 0, 0});
  ASSERT_TRUE(red);
  EXPECT_NEAR((*red)[0], 72 + (468 - 144) / 2, 1);
}

TEST(WordFloats, ColumnSeparatorRunsDownEveryPageOfTheColumns) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.body = paragraphs(90, "Word") +
                  section_with_columns("<w:cols w:num=\"2\" w:sep=\"1\" w:space=\"720\"/>");
  const Converted converted(testing::placed_package(document));
  ASSERT_GE(converted.pages(), 2);
  // Two 216 pt columns and a 36 pt gap: the rule stands 234 pt into the column area.
  for (int page = 1; page <= 2; ++page) {
    EXPECT_TRUE(dark(converted, page, 72 + 234, 100)) << page;
    EXPECT_TRUE(dark(converted, page, 72 + 234, 300)) << page;
    EXPECT_FALSE(dark(converted, page, 72 + 234, 60)) << page;
  }
}

TEST(WordFloats, UnequalColumnsKeepTheirOwnGapsWithTheRuleInTheMiddle) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  const std::string column_break = "<w:r><w:br w:type=\"column\"/></w:r>";
  document.body = "<w:p>" + testing::text_run("First") + column_break + "</w:p>" + "<w:p>" +
                  testing::text_run("Second") + column_break + "</w:p>" + paragraphs(12, "Third") +
                  section_with_columns(
                      "<w:cols w:num=\"3\" w:sep=\"1\" w:space=\"720\" w:equalWidth=\"0\"><w:col w:w=\"2880\" "
                      "w:space=\"720\"/><w:col w:w=\"1440\" w:space=\"1440\"/><w:col w:w=\"2160\"/></w:cols>");
  const Converted converted(testing::placed_package(document));
  // Columns of 144, 72 and 108 pt with gaps of 36 and 72 pt after the first two.
  const auto second = converted.find("Second");
  const auto third = converted.find("Third0");
  ASSERT_TRUE(second && third);
  EXPECT_NEAR(second->x, 72 + 144 + 36, 1);
  EXPECT_NEAR(third->x, 72 + 144 + 36 + 72 + 72, 1);
  for (const int x : {72 + 144 + 18, 72 + 144 + 36 + 72 + 36}) {
    EXPECT_TRUE(dark(converted, 1, x, 100)) << x;
    EXPECT_TRUE(dark(converted, 1, x, 250)) << x;
    // The rules end with the longest column.
    EXPECT_FALSE(dark(converted, 1, x, 600)) << x;
  }
  EXPECT_FALSE(dark(converted, 1, 72 + 144 + 30, 100));
}

TEST(WordFloats, TextKeepsClearOfANotBesideFrame) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  // 3 in wide, 1 in high, 2 in from the page's top-left corner.
  const std::string frame =
      "<w:framePr w:w=\"4320\" w:h=\"1440\" w:hRule=\"exact\" w:wrap=\"notBeside\" w:vAnchor=\"page\" "
      "w:hAnchor=\"page\" w:x=\"2880\" w:y=\"2880\"/>";
  document.body = testing::para("Framed", frame) + paragraphs(20, "Body") + testing::section();
  const Converted converted(testing::placed_package(document));
  const auto framed = converted.find("Framed");
  ASSERT_TRUE(framed) << converted.page_text(1);
  EXPECT_NEAR(framed->x, 144, 1);
  int below = 0;
  for (const auto& word : converted.words()) {
    if (word.page != 1 || word.text.rfind("Body", 0) != 0) continue;
    // Nothing beside the frame, across the whole column.
    EXPECT_FALSE(word.y + 10 > 144 && word.y < 216) << word.text << " at " << word.y;
    if (word.y >= 216) ++below;
  }
  EXPECT_GT(below, 5);
}

TEST(WordFloats, EmbeddedObjectShowsItsPreview) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.pictures["rIdPreview"] = testing::flat_png(4, 4, 255, 0, 0);
  document.body = testing::para("Above") +
                  "<w:p><w:r><w:object w:dxaOrig=\"2880\" w:dyaOrig=\"1440\"><v:shapetype id=\"_x0000_t75\" "
                  "coordsize=\"21600,21600\" o:spt=\"75\" o:preferrelative=\"t\" path=\"m@4@5l@4@11@9@11@9@5xe\" "
                  "filled=\"f\" stroked=\"f\"/><v:shape id=\"_x0000_i1025\" type=\"#_x0000_t75\" "
                  "style=\"width:144pt;height:72pt\" o:ole=\"\"><v:imagedata r:id=\"rIdPreview\" o:title=\"\"/>"
                  "</v:shape><o:OLEObject Type=\"Embed\" ProgID=\"Excel.Sheet.12\" ShapeID=\"_x0000_i1025\" "
                  "DrawAspect=\"Content\" ObjectID=\"_1700000001\"/></w:object></w:r></w:p>" +
                  testing::para("Below") + testing::section();
  const Converted converted(testing::placed_package(document));
  const auto red = converted.colour_box(1, {255, 0, 0});
  ASSERT_TRUE(red);
  EXPECT_NEAR((*red)[0], 72, 1);
  EXPECT_NEAR((*red)[2] - (*red)[0], 143, 1);
  EXPECT_NEAR((*red)[3] - (*red)[1], 71, 1);
  const auto below = converted.find("Below");
  ASSERT_TRUE(below);
  EXPECT_GT(below->y, (*red)[3]);
}

// A form's crest as Word keeps it: an embedded object whose preview is a metafile holding
// a bitmap, after a few spaces in a centred paragraph. The crest prints at the shape's size
// and its line is as tall as it, the spaces beside it.
TEST(WordFloats, EmbeddedObjectsMetafilePreviewSetsItsLine) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.body = "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t xml:space=\"preserve\">   </w:t></w:r>"
                  "<w:r><w:object w:dxaOrig=\"1238\" w:dyaOrig=\"1286\"><v:shapetype id=\"_x0000_t75\" "
                  "coordsize=\"21600,21600\" o:spt=\"75\" o:preferrelative=\"t\" path=\"m@4@5l@4@11@9@11@9@5xe\" "
                  "filled=\"f\" stroked=\"f\"/><v:shape id=\"_x0000_i1025\" type=\"#_x0000_t75\" "
                  "style=\"width:57.75pt;height:66pt\" o:ole=\"\" filled=\"t\"><v:fill color2=\"black\"/>"
                  "<v:imagedata r:id=\"rIdCrest\" o:title=\"\"/></v:shape><o:OLEObject Type=\"Embed\" "
                  "ProgID=\"Word.Picture.8\" ShapeID=\"_x0000_i1025\" DrawAspect=\"Content\" "
                  "ObjectID=\"_1718710876\"/></w:object></w:r></w:p>" +
                  testing::para("Below") + testing::section();
  testing::Parts parts = testing::placed_package(document);
  // Word's previews keep a font among their objects and draw in a window of their own.
  const auto crest = metafile::testing::Wmf(0, 0, 259, 267)
                         .record(0x02FB, metafile::testing::Bytes().i16(-13).i16(0).i16(0).i16(0).i16(400))
                         .select(0)
                         .record(0x020C, metafile::testing::Bytes().i16(10).i16(20))
                         .stretch_dib(0, 0, 20, 10)
                         .eof();
  parts["word/media/image1.wmf"] = std::string(crest.data().begin(), crest.data().end());
  std::string& rels = parts["word/_rels/document.xml.rels"];
  rels.insert(rels.rfind("</Relationships>"),
              "<Relationship Id=\"rIdCrest\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
              "Target=\"media/image1.wmf\"/>");
  std::string& types = parts["[Content_Types].xml"];
  types.insert(types.rfind("</Types>"), "<Default Extension=\"wmf\" ContentType=\"image/x-wmf\"/>");
  const Converted converted(parts);
  // The bitmap's left half is red, its right half blue.
  const auto red = converted.colour_box(1, {255, 0, 0});
  const auto blue = converted.colour_box(1, {0, 0, 255});
  ASSERT_TRUE(red && blue);
  EXPECT_NEAR((*blue)[2] + 1 - (*red)[0], 57.75, 1.5);
  EXPECT_NEAR((*red)[3] + 1 - (*red)[1], 66, 1.5);
  EXPECT_NEAR((*red)[1], 72, 1.5);
  // Centred with the spaces before it: a little right of the column's middle.
  EXPECT_NEAR(((*red)[0] + (*blue)[2]) / 2.0, 306, 6);
  // One line, the crest's: the spaces take no line of their own under it.
  const auto below = converted.find("Below");
  ASSERT_TRUE(below);
  EXPECT_GT(below->y, (*red)[3]);
  EXPECT_LT(below->y, (*red)[3] + 20);
}

// An equation of Word's old editor is an embedded object whose preview metafile writes
// the formula as text: it prints in the line, or at its offsets when the shape is placed.
TEST(WordFloats, EquationObjectsPrintTheTextOfTheirPreview) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    const char* style;
    double left;  // pt, where the preview's box starts
  };
  const Case cases[] = {
      {"width:100pt;height:25pt", 72},
      {"position:absolute;margin-left:105pt;margin-top:10pt;width:100pt;height:25pt;z-index:1", 177},
  };
  // A 200 x 50 box: "ab" in Times New Roman and Symbol's "p", which shows a pi.
  const auto font = [](const std::string& face, std::uint8_t charset) {
    metafile::testing::Bytes params;
    params.i16(-30).i16(0).i16(0).i16(0).i16(400).bytes({0, 0, 0, charset, 0, 0, 0, 0});
    std::string padded = face + '\0';
    if (padded.size() % 2 != 0) padded += '\0';
    for (const char c : padded) params.bytes({static_cast<std::uint8_t>(c)});
    return params;
  };
  const auto text = [](int x, const std::string& chars) {
    metafile::testing::Bytes params;
    params.i16(40).i16(x).i16(static_cast<int>(chars.size())).u16(0);
    for (const char c : chars) params.bytes({static_cast<std::uint8_t>(c)});
    if (chars.size() % 2 != 0) params.bytes({0});
    return params;
  };
  const auto preview = metafile::testing::Wmf(0, 0, 200, 50)
                           .record(0x020C, metafile::testing::Bytes().i16(50).i16(200))
                           .record(0x02FB, font("Times New Roman", 0))
                           .select(0)
                           .record(0x012E, metafile::testing::Bytes().u16(24))
                           .record(0x0A32, text(20, "ab"))
                           .record(0x02FB, font("Symbol", 2))
                           .select(1)
                           .record(0x0A32, text(120, "p"))
                           .eof();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    PlacedDocument document;
    document.body = std::string("<w:p><w:r><w:object w:dxaOrig=\"2000\" w:dyaOrig=\"500\"><v:shapetype "
                                "id=\"_x0000_t75\" coordsize=\"21600,21600\" o:spt=\"75\" o:preferrelative=\"t\" "
                                "path=\"m@4@5l@4@11@9@11@9@5xe\" filled=\"f\" stroked=\"f\"/><v:shape "
                                "id=\"_x0000_s1026\" type=\"#_x0000_t75\" style=\"") +
                    c.style +
                    "\"><v:imagedata r:id=\"rIdEquation\" o:title=\"\"/></v:shape><o:OLEObject Type=\"Embed\" "
                    "ProgID=\"Equation.3\" ShapeID=\"_x0000_s1026\" DrawAspect=\"Content\" "
                    "ObjectID=\"_1721643184\"/></w:object></w:r></w:p>" +
                    testing::para("Below") + testing::section();
    testing::Parts parts = testing::placed_package(document);
    parts["word/media/image1.wmf"] = std::string(preview.data().begin(), preview.data().end());
    std::string& rels = parts["word/_rels/document.xml.rels"];
    rels.insert(rels.rfind("</Relationships>"),
                "<Relationship Id=\"rIdEquation\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                "Target=\"media/image1.wmf\"/>");
    std::string& types = parts["[Content_Types].xml"];
    types.insert(types.rfind("</Types>"), "<Default Extension=\"wmf\" ContentType=\"image/x-wmf\"/>");
    const Converted converted(parts);
    const auto latin = converted.find("ab");
    const auto pi = converted.find("\u03c0");
    ASSERT_TRUE(latin && pi);
    // A tenth of the box's width in, and the pi half of it further.
    EXPECT_NEAR(latin->x, c.left + 10, 2);
    EXPECT_NEAR(pi->x - latin->x, 50, 2);
  }
}

// A picture Word 2003 placed with `position:absolute`: at its offsets from the column and
// its paragraph, text running on under it unless a w10:wrap says otherwise.
TEST(WordFloats, AbsoluteVmlPictureFloatsAtItsOffsets) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    const char* wrap;
    bool text_clears_it;
  };
  for (const Case& c : {Case{"", false}, Case{"<w10:wrap type=\"square\"/>", true}}) {
    SCOPED_TRACE(c.wrap);
    PlacedDocument document;
    document.pictures["rIdRed"] = testing::flat_png(4, 4, 255, 0, 0);
    document.body = testing::para("Heading") +
                    "<w:p><w:r><w:rPr><w:noProof/></w:rPr><w:pict><v:shapetype id=\"_x0000_t75\" "
                    "coordsize=\"21600,21600\" o:spt=\"75\" o:preferrelative=\"t\" path=\"m@4@5l@4@11@9@11@9@5xe\" "
                    "filled=\"f\" stroked=\"f\"><v:path o:extrusionok=\"f\" gradientshapeok=\"t\" "
                    "o:connecttype=\"rect\"/><o:lock v:ext=\"edit\" aspectratio=\"t\"/></v:shapetype><v:shape "
                    "id=\"_x0000_s1026\" type=\"#_x0000_t75\" style=\"position:absolute;left:0;text-align:left;"
                    "margin-left:-36pt;margin-top:60pt;width:200pt;height:100pt;z-index:251660288\">"
                    "<v:imagedata r:id=\"rIdRed\" o:title=\"Diagram\"/>" +
                    std::string(c.wrap) + "</v:shape></w:pict></w:r>" + testing::text_run("Anchor") + "</w:p>" +
                    paragraphs(12, "Below") + testing::section();
    const Converted converted(testing::placed_package(document));
    const auto red = converted.colour_box(1, {255, 0, 0});
    const auto anchor = converted.find("Anchor");
    ASSERT_TRUE(red && anchor);
    // The anchor paragraph stays in its place after the heading, the picture below it.
    EXPECT_LT(anchor->y, 110);
    EXPECT_NEAR((*red)[0], 72 - 36, 1);
    EXPECT_NEAR((*red)[1], anchor->y + 60, 4);
    EXPECT_NEAR((*red)[3] - (*red)[1], 99, 1);
    bool text_over = false;
    for (const testing::Word& word : converted.words()) {
      if (word.text.starts_with("Below") && word.y > (*red)[1] && word.y < (*red)[3] && word.x < (*red)[2]) {
        text_over = true;
      }
    }
    EXPECT_NE(text_over, c.text_clears_it);
  }
}

TEST(WordFloats, VmlTextBoxKeepsItsFill) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.body = testing::para("Opening") +
                  "<w:p><w:r><w:pict><v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
                  "path=\"m,l,21600r21600,l21600,xe\"/><v:shape id=\"Text Box 2\" type=\"#_x0000_t202\" "
                  "style=\"position:absolute;margin-left:100pt;margin-top:20pt;width:150pt;height:50pt;z-index:1\" "
                  "fillcolor=\"#ffc000\"><v:textbox><w:txbxContent><w:p><w:r><w:t>Boxed</w:t></w:r></w:p>"
                  "</w:txbxContent></v:textbox><w10:wrap type=\"square\"/></v:shape></w:pict></w:r></w:p>" +
                  testing::para("Closing") + testing::section();
  const Converted converted(testing::placed_package(document));
  const auto fill = converted.colour_box(1, {255, 192, 0});
  ASSERT_TRUE(fill);
  EXPECT_NEAR((*fill)[2] - (*fill)[0], 149, 2);
  EXPECT_TRUE(converted.find("Boxed"));
}

TEST(WordFloats, VmlTextBoxSetsItsParagraphsAsWordDoes) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.body =
      testing::para("Opening") +
      "<w:p><w:r><w:pict><v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
      "path=\"m,l,21600r21600,l21600,xe\"/><v:shape id=\"Text Box 2\" type=\"#_x0000_t202\" "
      "style=\"position:absolute;margin-left:100pt;margin-top:20pt;width:200pt;height:120pt;z-index:1;"
      "v-text-anchor:bottom\" fillcolor=\"#ffc000\"><v:textbox inset=\"18pt,9pt,18pt,9pt\"><w:txbxContent>"
      "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:b/><w:color w:val=\"FF0000\"/><w:sz w:val=\"32\"/>"
      "</w:rPr><w:t>Heading</w:t></w:r></w:p><w:p><w:pPr><w:spacing w:after=\"0\"/></w:pPr><w:r><w:t>Left</w:t>"
      "</w:r></w:p></w:txbxContent></v:textbox><w10:wrap type=\"square\"/></v:shape></w:pict></w:r></w:p>" +
      "<w:p><w:pPr><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"00B0F0\"/></w:pPr>" +
      testing::text_run("Shaded after the box") + "</w:p>" + testing::section();
  const Converted converted(testing::placed_package(document));
  const auto fill = converted.colour_box(1, {255, 192, 0});
  const auto heading = converted.colour_box(1, {255, 0, 0});
  const auto left = converted.find("Left");
  ASSERT_TRUE(fill && heading && left);
  // Centred, in its own size and colour (11 pt letters would stand about 9 pt tall).
  EXPECT_NEAR(((*heading)[0] + (*heading)[2]) / 2.0, ((*fill)[0] + (*fill)[2]) / 2.0, 2);
  EXPECT_GT((*heading)[3] - (*heading)[1], 11);
  // The inset keeps the text 18 pt from the left side; the text sits at the box's foot.
  EXPECT_NEAR(left->x, (*fill)[0] + 18, 1.5);
  EXPECT_GT(left->y, (*fill)[1] + 85);
  EXPECT_LT(left->y, (*fill)[3] - 9);
  // The paragraphs after the box keep their own properties.
  EXPECT_TRUE(converted.colour_box(1, {0, 176, 240}));
}

TEST(WordFloats, VmlTextBoxInsideAVmlTextBoxKeepsItsText) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  const auto box = [](const std::string& id, int left, const std::string& content) {
    return "<w:p><w:r><w:pict><v:shape id=\"" + id + "\" type=\"#_x0000_t202\" style=\"position:absolute;margin-left:" +
           std::to_string(left) + "pt;margin-top:0;width:200pt;height:100pt;z-index:1\"><v:textbox><w:txbxContent>" +
           content + "</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>";
  };
  document.body = box("Outer", 100, testing::para("Outside") + box("Inner", 20, testing::para("Inside"))) +
                  testing::para("Closing") + testing::section();
  const Converted converted(testing::placed_package(document));
  const auto outside = converted.find("Outside");
  const auto inside = converted.find("Inside");
  ASSERT_TRUE(outside && inside && converted.find("Closing"));
  EXPECT_GT(inside->x, outside->x + 10);
}

TEST(WordFloats, TablesInAndAfterAVmlTextBoxKeepTheirStyle) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  const auto table = [](const std::string& left, const std::string& right) {
    return "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>"
           "<w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid><w:tr><w:tc>" +
           testing::para(left) + "</w:tc><w:tc>" + testing::para(right) + "</w:tc></w:tr></w:tbl>";
  };
  document.body = "<w:p><w:r><w:pict><v:shape id=\"Text Box 1\" type=\"#_x0000_t202\" style=\"position:absolute;"
                  "margin-left:200pt;margin-top:0;width:220pt;height:80pt;z-index:1\" fillcolor=\"#ffc000\">"
                  "<v:textbox><w:txbxContent>" +
                  testing::para("Boxed") + table("In1", "In2") + testing::para("") +
                  "</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>" + testing::para("Between") +
                  table("After1", "After2") + testing::section();
  const Converted converted(testing::placed_package(document));
  const auto in = converted.find("In2");
  const auto after = converted.find("After2");
  ASSERT_TRUE(in && after);
  // The grid's line stands just left of each second cell's text.
  const auto ruled = [&](const testing::Word& word) {
    for (int x = static_cast<int>(word.x) - 9; x < static_cast<int>(word.x); ++x) {
      if (dark(converted, 1, x, static_cast<int>(word.y) + 4)) return true;
    }
    return false;
  };
  EXPECT_TRUE(ruled(*in));
  EXPECT_TRUE(ruled(*after));
}

TEST(WordFloats, DoubleTableBordersStayWithinTheTable) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  const std::string border = "w:val=\"double\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"";
  const std::string cell = "<w:tc><w:tcPr><w:tcW w:w=\"4680\" w:type=\"dxa\"/></w:tcPr>" + testing::para("Cell") +
                           "</w:tc>";
  document.body = "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders><w:top " + border +
                  "/><w:left " + border + "/><w:bottom " + border + "/><w:right " + border + "/><w:insideH " +
                  border + "/><w:insideV " + border +
                  "/></w:tblBorders><w:tblLook w:val=\"04A0\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"4680\"/>"
                  "<w:gridCol w:w=\"4680\"/></w:tblGrid><w:tr>" +
                  cell + cell + "</w:tr><w:tr>" + cell + cell + "</w:tr></w:tbl>" + testing::para("After the table") +
                  testing::section();
  const Converted converted(testing::placed_package(document));
  const auto after = converted.find("After");
  ASSERT_TRUE(after);
  // The table's left side has its lines; below the table, the text and nothing else.
  bool side = false;
  for (int x = 66; x <= 76; ++x) side = side || dark(converted, 1, x, static_cast<int>(after->y) - 12);
  EXPECT_TRUE(side);
  for (int y = static_cast<int>(after->y) + 14; y < 720; y += 4) {
    for (int x = 66; x <= 76; ++x) EXPECT_FALSE(dark(converted, 1, x, y)) << x << ", " << y;
  }
}

TEST(WordFloats, ShapeOutlineKeepsItsDash) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  Anchor shape;
  shape.h_position = testing::offset(100 * kEmuPerPoint);
  shape.v_position = testing::offset(300 * kEmuPerPoint);
  shape.cx = 300 * kEmuPerPoint;
  shape.cy = 60 * kEmuPerPoint;
  std::string run = testing::floating_rectangle(shape, "FFFFFF");
  run.replace(run.find("<a:ln><a:noFill/></a:ln>"), 24,
              "<a:ln w=\"38100\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:prstDash val=\"dash\"/>"
              "</a:ln>");
  PlacedDocument document;
  document.body = "<w:p>" + run + testing::text_run("Anchor") + "</w:p>" + testing::section();
  const Converted converted(testing::placed_package(document));
  int red = 0;
  for (int x = 120; x < 380; ++x) {
    const auto colour = converted.pixel(1, x, 300);
    if (colour && (*colour)[0] > 200 && (*colour)[1] < 80) ++red;
  }
  EXPECT_GT(red, 60);
  EXPECT_LT(red, 220);
}

// A drawing shape takes colours of every kind and a path gradient as Word paints them:
// a fill given by hue, an outline in linear light, and a square filled outward from its
// centre.
TEST(WordFloats, ShapeColoursOfEveryKindAndPathGradients) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  Anchor box;
  box.h_position = testing::offset(100 * kEmuPerPoint);
  box.v_position = testing::offset(300 * kEmuPerPoint);
  box.cx = 300 * kEmuPerPoint;
  box.cy = 60 * kEmuPerPoint;
  std::string coloured = testing::floating_rectangle(box, "FFFFFF");
  const std::string plain = "<a:solidFill><a:srgbClr val=\"FFFFFF\"/></a:solidFill><a:ln><a:noFill/></a:ln>";
  coloured.replace(coloured.find(plain), plain.size(),
                   "<a:solidFill><a:hslClr hue=\"14400000\" sat=\"100000\" lum=\"50000\"/></a:solidFill>"
                   "<a:ln w=\"38100\"><a:solidFill><a:scrgbClr r=\"100000\" g=\"0\" b=\"0\"/></a:solidFill></a:ln>");
  Anchor square;
  square.h_position = testing::offset(100 * kEmuPerPoint);
  square.v_position = testing::offset(420 * kEmuPerPoint);
  square.cx = square.cy = 200 * kEmuPerPoint;
  std::string radial = testing::floating_rectangle(square, "FFFFFF");
  radial.replace(radial.find(plain), plain.size(),
                 "<a:gradFill flip=\"none\" rotWithShape=\"1\"><a:gsLst><a:gs pos=\"0\"><a:prstClr val=\"red\"/></a:gs>"
                 "<a:gs pos=\"100000\"><a:prstClr val=\"lime\"/></a:gs></a:gsLst><a:path path=\"circle\"><a:fillToRect "
                 "l=\"50000\" t=\"50000\" r=\"50000\" b=\"50000\"/></a:path><a:tileRect/></a:gradFill>"
                 "<a:ln><a:noFill/></a:ln>");
  PlacedDocument document;
  document.body = "<w:p>" + coloured + radial + testing::text_run("Anchor") + "</w:p>" + testing::section();
  const Converted converted(testing::placed_package(document));
  const auto at = [&](int x, int y) { return converted.pixel(1, x, y).value_or(std::array<int, 3>{-1, -1, -1}); };
  const auto blue = at(250, 330), edge = at(100, 330);
  EXPECT_TRUE(blue[2] > 200 && blue[0] < 60 && blue[1] < 60) << blue[0] << " " << blue[1];
  EXPECT_TRUE(edge[0] > 200 && edge[1] < 60 && edge[2] < 60) << edge[1] << " " << edge[2];
  const auto centre = at(200, 520), corner = at(102, 422), side = at(102, 520), top = at(200, 422);
  EXPECT_TRUE(centre[0] > 200 && centre[1] < 60) << centre[1];
  EXPECT_TRUE(corner[1] > 200 && corner[0] < 60) << corner[0];
  // Halfway out along both axes alike, as a circle is.
  EXPECT_NEAR(side[0], top[0], 16);
  EXPECT_GT(side[0], 40);
  EXPECT_GT(side[1], 40);
}

// An EMF as Office writes its drawings: a blue rectangle, a red ellipse and a line of
// text, in 0.01 mm.
std::vector<std::uint8_t> office_emf() {
  using kestrevane::metafile::testing::Bytes;
  kestrevane::metafile::testing::Emf emf;
  const auto box = [](int l, int t, int r, int b) { return Bytes().i32(l).i32(t).i32(r).i32(b); };
  emf.brush(1, 0xFF0000).select(1).record(43, box(0, 0, 4000, 2000));
  emf.brush(2, 0x0000FF).select(2).record(42, box(2000, 500, 3800, 1500));
  Bytes font = Bytes().u32(3).i32(-300).i32(0).i32(0).i32(0).i32(400).bytes({0, 0, 0, 0, 0, 0, 0, 0});
  for (const char c : std::string("Arial")) font.u16(static_cast<std::uint8_t>(c));
  for (int i = 5; i < 32; ++i) font.u16(0);
  emf.record(82, font).select(3).record(22, Bytes().u32(24));
  Bytes text = box(0, 0, 0, 0).u32(1).u32(0).u32(0).i32(200).i32(1000).u32(4).u32(76).u32(0);
  text.i32(0).i32(0).i32(0).i32(0).u32(0).u16('T').u16('e').u16('x').u16('t');
  emf.record(84, text).eof();
  return emf.data();
}

// A document whose first paragraph holds `emf`, 288 × 144 pt, over a caption.
testing::Parts emf_document(std::vector<std::uint8_t> emf) {
  PlacedDocument document;
  document.pictures["rIdEmf"] = std::move(emf);
  document.body = "<w:p>" + testing::inline_picture("rIdEmf", 288 * kEmuPerPoint, 144 * kEmuPerPoint, 1) + "</w:p>" +
                  testing::para("Caption") + testing::section();
  testing::Parts parts = testing::placed_package(document);
  // As Word stores it: an .emf part of its own type.
  parts["word/media/image1.emf"] = parts["word/media/document-rIdEmf.png"];
  parts.erase("word/media/document-rIdEmf.png");
  std::string& rels = parts["word/_rels/document.xml.rels"];
  rels.replace(rels.find("media/document-rIdEmf.png"), 25, "media/image1.emf");
  std::string& types = parts["[Content_Types].xml"];
  types.insert(types.rfind("</Types>"), "<Default Extension=\"emf\" ContentType=\"image/x-emf\"/>");
  return parts;
}

TEST(WordFloats, EmfPictureDrawsItsFigures) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const Converted converted(emf_document(office_emf()));
  const auto blue = converted.colour_box(1, {0, 0, 255});
  const auto red = converted.colour_box(1, {255, 0, 0});
  ASSERT_TRUE(blue && red);
  // The rectangle fills the picture; the ellipse its right half's middle.
  EXPECT_NEAR((*blue)[0], 72, 1);
  EXPECT_NEAR((*blue)[2], 72 + 287, 1);
  EXPECT_NEAR((*red)[0], 72 + 144, 2);
  EXPECT_NEAR((*red)[1], (*blue)[1] + 36, 2);
}

TEST(WordFloats, EmfTextInFontsThisMachineLacksPrintsInTheirSubstitutes) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  using kestrevane::metafile::testing::Bytes;
  kestrevane::metafile::testing::Emf emf;
  emf.brush(9, 0xFFFF00).select(9).record(43, Bytes().i32(0).i32(0).i32(4000).i32(2000));
  // Three lines of text over it, each in a face Office has and this machine does not.
  const char* faces[] = {"Calibri", "Courier New", "Segoe UI"};
  for (int i = 0; i < 3; ++i) {
    Bytes font = Bytes().u32(3 + i).i32(-300).i32(0).i32(0).i32(0).i32(400).bytes({0, 0, 0, 0, 0, 0, 0, 0});
    const std::string face = faces[i];
    for (const char c : face) font.u16(static_cast<std::uint8_t>(c));
    for (std::size_t k = face.size(); k < 32; ++k) font.u16(0);
    Bytes text = Bytes().i32(0).i32(0).i32(0).i32(0).u32(1).u32(0).u32(0).i32(100).i32(400 + 500 * i).u32(4);
    text.u32(76).u32(0).i32(0).i32(0).i32(0).i32(0).u32(0).u16('T').u16('e').u16('x').u16('t');
    emf.record(82, font).select(3 + i).record(84, text);
  }
  emf.eof();
  const Converted converted(emf_document(emf.data()));
  const std::string fonts = testing::rt::run_command("pdffonts '" + converted.pdf().string() + "' 2>&1").out;
  // Segoe UI prints in its metric twin, drawn from Selawik.
  for (const char* substitute : {"Carlito", "LiberationMono", "SegoeUITwin"}) {
    EXPECT_NE(fonts.find(substitute), std::string::npos) << substitute << "\n" << fonts;
  }
}

TEST(WordFloats, EmfPictureKeepsItsMappingAndWorldTransforms) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  using kestrevane::metafile::testing::Bytes;
  const auto box = [](int l, int t, int r, int b) { return Bytes().i32(l).i32(t).i32(r).i32(b); };
  // Logical units half as tall as wide; the red square drawn as is, the blue one moved
  // its width to the right by the world transform, and a green bar turned a quarter
  // onto the red square's middle in a saved state.
  kestrevane::metafile::testing::Emf emf;
  emf.record(17, Bytes().u32(8)).record(9, Bytes().i32(2000).i32(1000)).record(11, Bytes().i32(2000).i32(2000));
  emf.brush(1, 0x0000FF).select(1).record(43, box(0, 0, 1000, 500));
  emf.record(36, Bytes().f32(1).f32(0).f32(0).f32(1).f32(1000).f32(0).u32(4));
  emf.brush(2, 0xFF0000).select(2).record(43, box(0, 0, 1000, 500));
  emf.record(33, Bytes()).record(36, Bytes().f32(0).f32(1).f32(-1).f32(0).f32(1000).f32(-250).u32(4));
  emf.brush(3, 0x00FF00).select(3).record(43, box(450, 200, 550, 800)).record(34, Bytes().i32(-1)).eof();
  const Converted converted(emf_document(emf.data()));
  const auto red = converted.colour_box(1, {255, 0, 0});
  const auto blue = converted.colour_box(1, {0, 0, 255});
  const auto green = converted.colour_box(1, {0, 255, 0});
  ASSERT_TRUE(red && blue && green);
  // Two squares side by side fill the 288 × 144 pt picture.
  EXPECT_NEAR((*red)[0], 72, 1);
  EXPECT_NEAR((*red)[2], 72 + 143, 1);
  EXPECT_NEAR((*blue)[0], 72 + 144, 2);
  EXPECT_NEAR((*blue)[2], 72 + 287, 1);
  EXPECT_NEAR((*red)[3] - (*red)[1], 143, 1);
  // The bar, 100 by 600 units upright, lies across the red square once turned.
  EXPECT_NEAR((*green)[0], 72 + 29, 2);
  EXPECT_NEAR((*green)[2] - (*green)[0], 86, 2);
  EXPECT_NEAR((*green)[3] - (*green)[1], 29, 2);
}

// A double-spaced list item of two lines and a picture anchored in it: one that meets the
// first line narrows the item; one below the second line's text, within the spacing under
// it, leaves the item its whole width.
TEST(WordFloats, ListItemNarrowedOnlyWhereItsTextMeetsAPicture) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.pictures["rIdBlue"] = testing::flat_png(4, 4, 0, 0, 255);
  const std::string words =
      "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma tau upsilon "
      "phi chi psi omega one two";
  for (const auto& [down, narrowed] : {std::pair{20L, true}, std::pair{46L, false}}) {
    SCOPED_TRACE(down);
    Anchor picture = square_picture(360, down, 100, 30);
    document.body = testing::para("Opening") +
                    "<w:p><w:pPr><w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId "
                    "w:val=\"1\"/></w:numPr><w:spacing w:line=\"480\" w:lineRule=\"auto\"/></w:pPr>" +
                    testing::floating_picture(picture, "rIdBlue") + testing::text_run("Item " + words) + "</w:p>" +
                    testing::para("Closing") + testing::section();
    const Converted converted(testing::placed_package(document));
    const auto blue = converted.colour_box(1, {0, 0, 255});
    const auto item = converted.find("Item");
    const auto closing = converted.find("Closing");
    ASSERT_TRUE(blue && item && closing);
    double right = 0;
    for (const auto& word : converted.words()) {
      if (word.page == 1 && word.y >= item->y - 1 && word.y < closing->y - 1) right = std::max(right, word.right);
    }
    if (narrowed) {
      EXPECT_LT(right, (*blue)[0]);
    } else {
      EXPECT_GT(right, (*blue)[0] + 20.0);
    }
  }
}

// A picture placed down the margins from a paragraph further on its page: the text before
// that paragraph keeps clear of it too.
TEST(WordFloats, TextBeforeTheAnchorOfAPagePlacedPictureKeepsClearOfIt) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.pictures["rIdBlue"] = testing::flat_png(4, 4, 0, 0, 255);
  Anchor picture = square_picture(320, 0, 140, 60, "margin", "margin");
  const std::string words =
      "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma tau upsilon "
      "phi chi psi omega";
  document.body = testing::para("Early " + words) + "<w:p>" + testing::floating_picture(picture, "rIdBlue") +
                  testing::text_run("Anchor " + words) + "</w:p>" + testing::para("Late " + words + " " + words) +
                  testing::section();
  const Converted converted(testing::placed_package(document));
  const auto blue = converted.colour_box(1, {0, 0, 255});
  ASSERT_TRUE(blue);
  EXPECT_NEAR((*blue)[1], 72, 1);
  for (const auto& word : converted.words()) {
    if (word.page == 1 && word.y < (*blue)[3]) {
      EXPECT_LT(word.right, (*blue)[0]) << word.text;
    }
  }
}

// A paragraph holding only a picture that text wraps beside or runs over keeps its empty
// line, as one holding nothing does.
TEST(WordFloats, ParagraphOfAFloatingPictureAloneKeepsItsLine) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.pictures["rIdBlue"] = testing::flat_png(4, 4, 0, 0, 255);
  const auto gap = [&](const std::string& middle) {
    document.body = testing::para("Before") + "<w:p>" + middle + "</w:p>" + testing::para("After") +
                    testing::section();
    const Converted converted(testing::placed_package(document));
    const auto before = converted.find("Before");
    const auto after = converted.find("After");
    EXPECT_TRUE(before && after);
    return before && after ? after->y - before->y : 0.0;
  };
  const double empty = gap("");
  for (const char* wrap : {"<wp:wrapSquare wrapText=\"bothSides\"/>", "<wp:wrapNone/>"}) {
    SCOPED_TRACE(wrap);
    Anchor picture = square_picture(350, 0, 20, 10);
    picture.wrap = wrap;
    EXPECT_NEAR(gap(testing::floating_picture(picture, "rIdBlue")), empty, 0.5);
  }
}

// A paragraph holding a square-wrapped picture set down from it: at the top of a page its
// space before goes as any paragraph's does there; in mid-page it stays.
TEST(WordFloats, SpaceBeforeOfAPictureAnchorGoesAtThePageTop) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.pictures["rIdBlue"] = testing::flat_png(4, 4, 0, 0, 255);
  Anchor picture = square_picture(320, 30, 100, 40);
  const std::string exact = "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"exact\"/>";
  // Fifty-four 12 pt lines fill the 648 pt of text: the next paragraph starts page 2.
  for (const int fillers : {3, 54}) {
    std::vector<double> tops;
    for (const bool with_picture : {false, true}) {
      SCOPED_TRACE(std::to_string(fillers) + (with_picture ? " with picture" : " without"));
      std::string body;
      for (int i = 0; i < fillers; ++i) body += testing::para("Filler" + std::to_string(i), exact);
      body += "<w:p><w:pPr><w:keepNext/><w:spacing w:before=\"360\" w:after=\"0\"/></w:pPr>" +
              (with_picture ? testing::floating_picture(picture, "rIdBlue") : std::string()) +
              testing::text_run("Heading") + "</w:p>" + testing::para("Following") + testing::section();
      document.body = body;
      const Converted converted(testing::placed_package(document));
      const auto heading = converted.find("Heading");
      ASSERT_TRUE(heading);
      EXPECT_EQ(heading->page, fillers == 54 ? 2 : 1);
      tops.push_back(heading->y);
      if (fillers == 54) {
        EXPECT_LT(heading->y, 76.0);
      }
      if (with_picture && fillers == 54) {
        const auto blue = converted.colour_box(2, {0, 0, 255});
        ASSERT_TRUE(blue);
        EXPECT_NEAR((*blue)[1], 72 + 30, 1);
      }
    }
    EXPECT_NEAR(tops[0], tops[1], 0.5);
  }
}

// List items beside a picture on their right break their lines short of it, the marker
// where the list puts it; an item below the picture has the whole width again.
TEST(WordFloats, ListItemsBesideAPictureKeepClearOfIt) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.pictures["rIdBlue"] = testing::flat_png(4, 4, 0, 0, 255);
  Anchor picture = square_picture(300, 0, 150, 60);
  const std::string words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi";
  document.body = "<w:p>" + testing::floating_picture(picture, "rIdBlue") + testing::text_run("Opening") + "</w:p>" +
                  testing::list_item("Beside " + words, 1, 0) + testing::list_item("Also " + words, 1, 0) +
                  testing::para("Gap") + testing::para("Gap") + testing::para("Gap") +
                  testing::list_item("Below " + words + " rho sigma tau upsilon", 1, 0) + testing::section();
  const Converted converted(testing::placed_package(document));
  const auto blue = converted.colour_box(1, {0, 0, 255});
  const auto below = converted.find("Below");
  ASSERT_TRUE(blue && below);
  ASSERT_GT(below->y, (*blue)[3]);
  double beside_right = 0;
  double below_right = 0;
  for (const auto& word : converted.words()) {
    if (word.page != 1) continue;
    if (word.y < (*blue)[3] && word.y > (*blue)[1] - 4) beside_right = std::max(beside_right, word.right);
    if (std::abs(word.y - below->y) < 1) below_right = std::max(below_right, word.right);
  }
  EXPECT_GT(beside_right, 200.0);
  EXPECT_LT(beside_right, (*blue)[0] - 4.0);
  EXPECT_GT(below_right, (*blue)[0] + 20.0);
  const auto marker_x = [&](const std::string& first) {
    double x = 1e9;
    for (const auto& word : converted.words()) {
      if (word.text == first) {
        for (const auto& other : converted.words()) {
          if (std::abs(other.y - word.y) < 1 && other.x < word.x) x = std::min(x, other.x);
        }
      }
    }
    return x;
  };
  EXPECT_NEAR(marker_x("Beside"), marker_x("Below"), 0.5);
}

}  // namespace
}  // namespace word_floats_e2e_test
}  // namespace kestrevane::parser::docx
