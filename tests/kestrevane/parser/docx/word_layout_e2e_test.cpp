// Word documents through the built qv: columns of their own widths, text on both sides of
// an object, raised runs, frames placed by their own rules, and VML boxes and watermarks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "converted_docx.h"
#include "docx_fixture.h"
#include "header_drawings_fixture.h"
#include "word_places_fixture.h"

namespace kestrevane::parser::docx {
namespace word_layout_e2e_test {
namespace {

using testing::Converted;
using testing::tools_available;

// A US Letter section with one-inch margins and `inside` (columns, a header) in it.
std::string letter_section(const std::string& inside) {
  return "<w:sectPr>" + inside +
         "<w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
         "w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>";
}

// Words w<first> … w<first + count - 1> in one run.
std::string numbered_words(int first, int count) {
  std::string out;
  for (int i = first; i < first + count; ++i) out += (i > first ? " w" : "w") + std::to_string(i);
  return out;
}

TEST(WordLayout, TextRunsFromEachUnequalColumnIntoTheNext) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  // Columns of 1.5, 2.5 and 1.5 in with half-inch gaps: 72–180, 216–396, 432–540 pt.
  constexpr int kParagraphs = 24;
  constexpr int kWords = 40;
  std::string body;
  for (int p = 0; p < kParagraphs; ++p) body += testing::para(numbered_words(p * kWords, kWords));
  body += letter_section(
      "<w:cols w:num=\"3\" w:space=\"720\" w:equalWidth=\"0\"><w:col w:w=\"2160\" w:space=\"720\"/>"
      "<w:col w:w=\"3600\" w:space=\"720\"/><w:col w:w=\"2160\"/></w:cols>");
  const Converted converted(testing::word_package(body));
  const double lefts[] = {72, 216, 432};
  const double rights[] = {180, 396, 540};
  // Read column by column, page by page, the words come in order, each inside its column.
  std::map<std::tuple<int, int, long, double>, int> reading;  // page, column, line, x → word
  for (const auto& word : converted.words()) {
    if (word.text.size() < 2 || word.text[0] != 'w') continue;
    int column = -1;
    for (int c = 0; c < 3; ++c) {
      if (word.x >= lefts[c] - 1 && word.right <= rights[c] + 1) column = c;
    }
    ASSERT_GE(column, 0) << word.text << " stands outside the columns at " << word.x << "–" << word.right;
    reading[{word.page, column, std::lround(word.y), word.x}] = std::stoi(word.text.substr(1));
  }
  int expected = 0;
  std::map<std::pair<int, int>, int> per_column;  // words in each page's columns
  for (const auto& [at, number] : reading) {
    ASSERT_EQ(number, expected) << "page " << std::get<0>(at) << ", column " << std::get<1>(at);
    ++expected;
    ++per_column[{std::get<0>(at), std::get<1>(at)}];
  }
  EXPECT_EQ(expected, kParagraphs * kWords);
  // The first page's three columns all hold text, the middle one in lines wider than the
  // narrow columns could take.
  ASSERT_TRUE(per_column.contains({1, 2}));
  double widest = 0;
  for (const auto& word : converted.words()) {
    if (word.page == 1 && word.x >= lefts[1] - 1 && word.right <= rights[1] + 1) widest = std::max(widest, word.right);
  }
  EXPECT_GT(widest - lefts[1], 150);
  EXPECT_EQ(converted.pages(), 2);
}

TEST(WordLayout, UnequalColumnsKeepWidowsAndOrphansOffTheirEdges) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  // Exact 12 pt lines, 54 to a column; one-line paragraphs fill the first column down to
  // a paragraph of five lines of seven words.
  struct Case {
    const char* name;
    int filler;
    const char* control;
    int first_column_lines;
  };
  const Case cases[] = {
      {"a last line alone would head the next column", 50, "", 3},
      {"a first line alone would end the column", 53, "", 0},
      {"widow control off", 50, "<w:widowControl w:val=\"0\"/>", 4},
  };
  const std::string exact = "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"exact\"/>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body;
    for (int i = 0; i < c.filler; ++i) body += testing::para("a" + std::to_string(i), exact);
    std::string words;
    for (int i = 10; i < 40; ++i) words += (i > 10 ? " b" : "b") + std::to_string(i);
    body += testing::para(words, exact + c.control) +
            letter_section("<w:cols w:num=\"3\" w:space=\"360\" w:equalWidth=\"0\"><w:col w:w=\"2880\" "
                           "w:space=\"360\"/><w:col w:w=\"2880\" w:space=\"360\"/><w:col w:w=\"2160\"/></w:cols>");
    const Converted converted(testing::word_package(body));
    std::map<long, int> first_column;  // line → words
    int words_seen = 0;
    for (const auto& word : converted.words()) {
      if (word.text[0] != 'b') continue;
      ++words_seen;
      if (word.x < 216) ++first_column[std::lround(word.y)];
    }
    EXPECT_EQ(words_seen, 30);
    EXPECT_EQ(static_cast<int>(first_column.size()), c.first_column_lines);
  }
}

TEST(WordLayout, RaisedAndLoweredRunsKeepTheirTrailingSpaces) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const std::string body =
      "<w:p><w:r><w:t xml:space=\"preserve\">Plain </w:t></w:r><w:r><w:rPr><w:position w:val=\"6\"/></w:rPr>"
      "<w:t xml:space=\"preserve\">RAISED </w:t></w:r><w:r><w:t xml:space=\"preserve\">BASE </w:t></w:r><w:r><w:rPr>"
      "<w:position w:val=\"-6\"/></w:rPr><w:t xml:space=\"preserve\">LOWERED </w:t></w:r><w:r><w:t>END</w:t></w:r>"
      "</w:p>" +
      letter_section("");
  const Converted converted(testing::word_package(body));
  const auto plain = converted.find("Plain");
  const auto raised = converted.find("RAISED");
  const auto base = converted.find("BASE");
  const auto lowered = converted.find("LOWERED");
  const auto end = converted.find("END");
  ASSERT_TRUE(plain && raised && base && lowered && end);
  const double space = raised->x - plain->right;
  EXPECT_GT(space, 1.5);
  EXPECT_NEAR(base->x - raised->right, space, 0.3);
  EXPECT_NEAR(end->x - lowered->right, space, 0.3);
  EXPECT_LT(raised->y, base->y - 2);
  EXPECT_GT(lowered->y, base->y + 2);
}


// A form's fill-in line is an underlined tab: Word draws the underline across the tab's
// whole advance, to a default stop and to a set one, and draws none under a plain tab.
TEST(WordLayout, UnderlinedTabsDrawTheirLine) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const auto line = [](const std::string& label, const std::string& tab_rpr, const std::string& ppr) {
    return "<w:p><w:pPr>" + ppr + "</w:pPr><w:r><w:t>" + label + "</w:t></w:r><w:r><w:rPr>" + tab_rpr +
           "</w:rPr><w:tab/></w:r><w:r><w:t>" + label + "End</w:t></w:r></w:p>";
  };
  const std::string body = line("N", "<w:u w:val=\"single\"/>", "") + line("D", "", "") +
                           line("Place", "<w:u w:val=\"single\"/>",
                                "<w:tabs><w:tab w:val=\"left\" w:pos=\"4320\"/></w:tabs>") +
                           letter_section("");
  const Converted converted(testing::word_package(body));
  struct Case {
    const char* label;
    bool underlined;
  };
  for (const Case c : {Case{"N", true}, Case{"D", false}, Case{"Place", true}}) {
    const auto label = converted.find(c.label);
    const auto end = converted.find(std::string(c.label) + "End");
    ASSERT_TRUE(label && end) << c.label;
    EXPECT_GT(end->x - label->right, 20.0) << c.label;
    // Below the baseline, near each end of the tab and in its middle.
    for (const double x : {label->right + 2.0, (label->right + end->x) / 2.0, end->x - 2.0}) {
      bool inked = false;
      for (int y = static_cast<int>(label->y) + 6; y < static_cast<int>(label->y) + 16; ++y) {
        const auto rgb = converted.pixel(1, static_cast<int>(x), y);
        inked = inked || (rgb && (*rgb)[0] < 200 && (*rgb)[1] < 200 && (*rgb)[2] < 200);
      }
      EXPECT_EQ(inked, c.underlined) << c.label << " at x " << x;
    }
  }
}

// A w:pict run of one VML shape element `element` (v:shape, v:rect, v:oval) with `attributes`
// and a text box of one paragraph.
std::string vml_box(const std::string& element, const std::string& attributes, const std::string& text) {
  return "<w:p><w:r><w:pict><v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
         "path=\"m,l,21600r21600,l21600,xe\"><v:stroke joinstyle=\"miter\"/><v:path gradientshapeok=\"t\" "
         "o:connecttype=\"rect\"/></v:shapetype><v:" +
         element + " " + attributes + "><v:textbox><w:txbxContent><w:p><w:pPr><w:spacing w:after=\"0\"/></w:pPr><w:r>"
         "<w:t>" + text + "</w:t></w:r></w:p></w:txbxContent></v:textbox><w10:wrap type=\"square\"/></v:" + element +
         "></w:pict></w:r></w:p>";
}

bool reddish(const std::optional<std::array<int, 3>>& rgb) {
  return rgb && (*rgb)[0] > 150 && (*rgb)[1] < 80 && (*rgb)[2] < 80;
}

TEST(WordLayout, VmlBoxesDrawTheirOutlinesAndShapesAroundTheirText) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const std::string body =
      vml_box("shape", "type=\"#_x0000_t202\" style=\"position:absolute;margin-left:36pt;margin-top:18pt;width:180pt;"
                       "height:72pt\" strokecolor=\"#c00000\" strokeweight=\"3pt\"",
              "Stroked") +
      vml_box("shape", "type=\"#_x0000_t202\" style=\"position:absolute;margin-left:36pt;margin-top:130pt;width:180pt;"
                       "height:72pt\" strokecolor=\"#c00000\" stroked=\"f\"",
              "Unstroked") +
      vml_box("oval", "style=\"position:absolute;margin-left:260pt;margin-top:0;width:180pt;height:100pt\" "
                      "fillcolor=\"#00b050\" strokecolor=\"#c00000\" strokeweight=\"2pt\"",
              "Oval") +
      vml_box("rect", "style=\"position:absolute;margin-left:260pt;margin-top:150pt;width:180pt;height:60pt\" "
                      "fillcolor=\"#00b050\"",
              "Rectangle") +
      letter_section("");
  testing::Parts parts = testing::word_package(body);
  parts["word/document.xml"] = "<?xml version=\"1.0\"?><w:document" + std::string(testing::kDrawingRootNamespaces) +
                               "><w:body>" + body + "</w:body></w:document>";
  const Converted converted(parts);
  // The outline runs along the box's top edge, 3.6 pt above its text's inset; none where
  // the shape is not stroked.
  const auto stroked = converted.find("Stroked");
  const auto unstroked = converted.find("Unstroked");
  ASSERT_TRUE(stroked && unstroked);
  const auto outline_above = [&](const testing::Word& word) {
    for (int y = static_cast<int>(word.y) - 9; y < static_cast<int>(word.y); ++y) {
      if (reddish(converted.pixel(1, static_cast<int>(word.x) + 30, y))) return true;
    }
    return false;
  };
  EXPECT_TRUE(outline_above(*stroked));
  EXPECT_FALSE(outline_above(*unstroked));
  // The rectangle and the oval keep their text, and the oval its shape: filled at its
  // middle, not in its box's corner.
  const auto oval = converted.find("Oval");
  ASSERT_TRUE(oval);
  EXPECT_TRUE(converted.find("Rectangle"));
  const auto green = converted.colour_box(1, {0, 176, 80});
  ASSERT_TRUE(green);
  // The oval's text stands inside the ellipse, its insets in from the rectangle in it.
  const int left = static_cast<int>(oval->x - 7.2 - 180 * 0.1464);
  const int top = static_cast<int>(oval->y - 3.6 - 100 * 0.1464);
  const auto middle = converted.pixel(1, left + 90, top + 50);
  const auto corner = converted.pixel(1, left + 6, top + 6);
  ASSERT_TRUE(middle && corner);
  EXPECT_LT((*middle)[0], 60);
  EXPECT_GT((*corner)[0], 200);
}

TEST(WordLayout, VmlShapeTextStartsAtItsInsetsInsideTheShapesTextRectangle) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  // A 180 × 100 pt shape 36 pt into the column and 18 pt below the paragraph's top
  // (box at 108, 90 pt on the page).
  struct Case {
    const char* element;
    const char* inset;  // the v:textbox's, or none for Word's 0.1 in × 0.05 in
    double left;        // pt from the box's left to the text
    double top;         // pt from the box's top to the first line's top
  };
  const Case cases[] = {
      {"rect", nullptr, 7.2, 3.6},
      {"rect", "0.2in,0.1in,0.2in,0.1in", 14.4, 7.2},
      {"oval", nullptr, 180 * 0.1464 + 7.2, 100 * 0.1464 + 3.6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.element) + (c.inset ? " with its own inset" : ""));
    std::string body = vml_box(c.element,
                               "style=\"position:absolute;margin-left:36pt;margin-top:18pt;width:180pt;height:100pt\" "
                               "fillcolor=\"#DDEBF7\" strokecolor=\"green\" strokeweight=\"1.5pt\"",
                               "Inside") +
                       letter_section("");
    if (c.inset) body.replace(body.find("<v:textbox>"), 11, std::string("<v:textbox inset=\"") + c.inset + "\">");
    testing::Parts parts = testing::word_package(body);
    parts["word/document.xml"] = "<?xml version=\"1.0\"?><w:document" + std::string(testing::kDrawingRootNamespaces) +
                                 "><w:body>" + body + "</w:body></w:document>";
    const Converted converted(parts);
    const auto inside = converted.find("Inside");
    ASSERT_TRUE(inside);
    EXPECT_NEAR(inside->x, 108 + c.left, 1);
    // The glyphs' top stands a little below the line's.
    EXPECT_GE(inside->y, 90 + c.top - 0.5);
    EXPECT_LE(inside->y, 90 + c.top + 4);
  }
}

TEST(WordLayout, HeaderAndFooterVmlShapesDrawTheirFillAndOutlineUnderTheirText) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  // A 144 × 50 pt shape 200 pt into the column, at the top of the header's or footer's text.
  struct Case {
    const char* element;
    bool ellipse;
    const char* type = "";  // a v:shape's shape type
  };
  const Case cases[] = {
      {"rect", false}, {"oval", true}, {"roundrect", false}, {"shape", false, "type=\"#_x0000_t202\" "}};
  const auto near = [](const std::optional<std::array<int, 3>>& rgb, std::array<int, 3> want) {
    return rgb && std::abs((*rgb)[0] - want[0]) < 16 && std::abs((*rgb)[1] - want[1]) < 16 &&
           std::abs((*rgb)[2] - want[2]) < 16;
  };
  for (const Case& c : cases) {
    for (const bool footer : {false, true}) {
      SCOPED_TRACE(std::string(c.element) + (footer ? " in the footer" : " in the header"));
      const std::string shape = vml_box(
          c.element,
          std::string(c.type) + "style=\"position:absolute;margin-left:200pt;margin-top:0;width:144pt;height:50pt;z-index:251659264;"
          "mso-position-horizontal-relative:text;mso-position-vertical-relative:text\" fillcolor=\"#DDEBF7\" "
          "strokecolor=\"green\" strokeweight=\"1.5pt\"",
          "Boxed");
      const Converted converted(testing::header_footer_package(testing::para("Body text."), footer ? "" : shape,
                                                               footer ? shape : ""));
      const auto boxed = converted.find("Boxed");
      ASSERT_TRUE(boxed);
      const int left = 272;
      const int top = footer ? 792 - 36 - 50 : 36;
      EXPECT_GT(boxed->x, left);
      EXPECT_LT(boxed->right, left + 144);
      // The fill, in the box and (an oval) not in its corner; the outline along its top.
      EXPECT_TRUE(near(converted.pixel(1, left + 100, top + 38), {221, 235, 247}));
      EXPECT_EQ(near(converted.pixel(1, left + 4, top + 4), {221, 235, 247}), !c.ellipse);
      bool outlined = false;
      for (int y = top - 2; y <= top + 2; ++y) outlined = outlined || near(converted.pixel(1, left + 72, y), {0, 128, 0});
      EXPECT_TRUE(outlined);
    }
  }
}

TEST(WordLayout, HeaderVmlTextBoxAndTextWatermarkPrint) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const std::string watermark =
      "<w:p><w:pPr><w:pStyle w:val=\"Header\"/></w:pPr><w:r><w:rPr><w:noProof/></w:rPr><w:pict><v:shapetype "
      "id=\"_x0000_t136\" coordsize=\"21600,21600\" o:spt=\"136\" adj=\"10800\" path=\"m@7,l@8,m@5,21600l@6,21600e\">"
      "<v:path textpathok=\"t\" o:connecttype=\"custom\"/><v:textpath on=\"t\" fitshape=\"t\"/><o:lock v:ext=\"edit\" "
      "text=\"t\" shapetype=\"t\"/></v:shapetype><v:shape id=\"PowerPlusWaterMarkObject1\" o:spid=\"_x0000_s2049\" "
      "type=\"#_x0000_t136\" style=\"position:absolute;margin-left:0;margin-top:0;width:412.4pt;height:247.45pt;"
      "rotation:315;z-index:-251657216;mso-position-horizontal:center;mso-position-horizontal-relative:margin;"
      "mso-position-vertical:center;mso-position-vertical-relative:margin\" o:allowincell=\"f\" fillcolor=\"silver\" "
      "stroked=\"f\"><v:fill opacity=\".5\"/><v:textpath style=\"font-family:&quot;Calibri&quot;;font-size:1pt\" "
      "string=\"DRAFT\"/><w10:wrap anchorx=\"margin\" anchory=\"margin\"/></v:shape></w:pict></w:r></w:p>";
  const std::string box = vml_box(
      "shape", "type=\"#_x0000_t202\" style=\"position:absolute;margin-left:360pt;margin-top:20pt;width:144pt;"
               "height:28pt;mso-position-horizontal-relative:page;mso-position-vertical-relative:page\"",
      "Boxed");
  const testing::Parts parts =
      testing::header_footer_package(testing::para("Body text."), watermark + box, "");
  const Converted converted(parts);
  // The box's text at its place on the page, inside its insets.
  const auto boxed = converted.find("Boxed");
  ASSERT_TRUE(boxed);
  EXPECT_NEAR(boxed->x, 367.2, 1);
  EXPECT_NEAR(boxed->y, 23.6, 2);
  // The watermark: light grey letters below the body's few lines, turned up the page and
  // centred on the text area (72–540 × 72–720 pt).
  int left = 612;
  int right = 0;
  int top = 792;
  int bottom = 0;
  for (int y = 150; y < 792; ++y) {
    for (int x = 0; x < 612; ++x) {
      const auto rgb = converted.pixel(1, x, y);
      if (!rgb || (*rgb)[0] < 200 || (*rgb)[0] > 240 || std::abs((*rgb)[0] - (*rgb)[2]) > 8) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  ASSERT_LT(left, right);
  EXPECT_NEAR((left + right) / 2.0, 306, 15);
  EXPECT_NEAR((top + bottom) / 2.0, 396, 15);
  EXPECT_GT(right - left, 250);
  EXPECT_GT(bottom - top, 250);
  std::string letters;
  for (const auto& word : converted.words()) letters += word.text;
  EXPECT_NE(letters.find("DR"), std::string::npos) << letters;
}

TEST(WordLayout, TextStandsOnBothSidesOfAPictureInMidColumn) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  constexpr long kEmuPerPoint = 12700;
  // A 150 × 60 pt picture 160 pt into the 468 pt column, 9 pt of room around it: about
  // 150 pt of column on each side.
  struct Case {
    const char* wrap;
    bool both;
  };
  for (const Case& c : {Case{"bothSides", true}, Case{"largest", false}}) {
    SCOPED_TRACE(c.wrap);
    testing::PlacedDocument document;
    document.pictures["rIdRed"] = testing::flat_png(4, 4, 255, 0, 0);
    testing::Anchor picture;
    picture.h_from = "column";
    picture.v_from = "paragraph";
    picture.h_position = testing::offset(160 * kEmuPerPoint);
    picture.v_position = testing::offset(30 * kEmuPerPoint);
    picture.cx = 150 * kEmuPerPoint;
    picture.cy = 60 * kEmuPerPoint;
    picture.wrap = std::string("<wp:wrapSquare wrapText=\"") + c.wrap + "\"/>";
    document.body = "<w:p>" + testing::floating_picture(picture, "rIdRed") +
                    testing::text_run(numbered_words(0, 200)) + "</w:p>" + testing::section();
    const Converted converted(testing::placed_package(document));
    const auto red = converted.colour_box(1, {255, 0, 0});
    ASSERT_TRUE(red);
    int left_words = 0;
    int right_words = 0;
    int previous = -1;
    // In reading order, line by line and left to right, the words keep their order and
    // none stands over the picture.
    std::map<std::pair<long, double>, int> reading;
    for (const auto& word : converted.words()) {
      if (word.page != 1 || word.text[0] != 'w') continue;
      reading[{std::lround(word.y), word.x}] = std::stoi(word.text.substr(1));
      const bool beside = word.y + 8 > (*red)[1] && word.y < (*red)[3];
      if (!beside) continue;
      EXPECT_TRUE(word.right <= (*red)[0] - 8 || word.x >= (*red)[2] + 8) << word.text;
      (word.x < (*red)[0] ? left_words : right_words)++;
    }
    for (const auto& [at, number] : reading) {
      EXPECT_EQ(number, previous + 1);
      previous = number;
    }
    EXPECT_EQ(previous, 199);
    if (c.both) {
      EXPECT_GT(left_words, 8);
      EXPECT_GT(right_words, 8);
    } else {
      EXPECT_EQ(std::min(left_words, right_words), 0);
      EXPECT_GT(std::max(left_words, right_words), 8);
    }
  }
}

TEST(WordLayout, TextStandsOnBothSidesOfAFloatingTableInMidColumn) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  // A 2 in table 2.25 in into the column, 9 pt from the text on each side.
  std::string rows;
  for (int i = 0; i < 4; ++i) {
    rows += "<w:tr><w:tc><w:tcPr><w:tcW w:w=\"1440\" w:type=\"dxa\"/></w:tcPr>" +
            testing::para("Cell" + std::to_string(i), "<w:spacing w:after=\"0\"/>") +
            "</w:tc><w:tc><w:tcPr><w:tcW w:w=\"1440\" w:type=\"dxa\"/></w:tcPr>" +
            testing::para("Val" + std::to_string(i), "<w:spacing w:after=\"0\"/>") + "</w:tc></w:tr>";
  }
  const std::string body =
      "<w:tbl><w:tblPr><w:tblpPr w:leftFromText=\"180\" w:rightFromText=\"180\" w:vertAnchor=\"text\" "
      "w:horzAnchor=\"margin\" w:tblpX=\"3240\" w:tblpY=\"300\"/><w:tblW w:w=\"2880\" w:type=\"dxa\"/></w:tblPr>"
      "<w:tblGrid><w:gridCol w:w=\"1440\"/><w:gridCol w:w=\"1440\"/></w:tblGrid>" +
      rows + "</w:tbl>" + testing::para(numbered_words(0, 150)) + letter_section("");
  const Converted converted(testing::word_package(body));
  const auto cell = converted.find("Cell1");
  const auto value = converted.find("Val1");
  ASSERT_TRUE(cell && value);
  int left = 0;
  int right = 0;
  for (const auto& word : converted.words()) {
    if (word.text[0] != 'w' || std::abs(word.y - cell->y) > 3) continue;
    EXPECT_TRUE(word.right < cell->x - 6 || word.x > value->right + 9) << word.text;
    (word.x < cell->x ? left : right)++;
  }
  EXPECT_GT(left, 0);
  EXPECT_GT(right, 0);
}

TEST(WordLayout, FramesWithoutAHeightStandBesideTheTextAndAlignedFramesAreCentred) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const std::string borders =
      "<w:pBdr><w:top w:val=\"single\" w:sz=\"4\" w:space=\"1\" w:color=\"auto\"/><w:left w:val=\"single\" w:sz=\"4\" "
      "w:space=\"4\" w:color=\"auto\"/><w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"1\" w:color=\"auto\"/><w:right "
      "w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"auto\"/></w:pBdr>";
  // A 2 in frame at the column's right, as tall as its text; a 3 in frame centred on the page.
  const std::string body =
      testing::para("Sidenote in a frame as tall as its own few lines of text.",
                    "<w:framePr w:w=\"2880\" w:hSpace=\"180\" w:wrap=\"around\" w:vAnchor=\"text\" "
                    "w:hAnchor=\"margin\" w:xAlign=\"right\" w:y=\"1\"/>" + borders) +
      testing::para(numbered_words(0, 120)) +
      testing::para("Centred", "<w:framePr w:w=\"4320\" w:hSpace=\"180\" w:wrap=\"around\" w:vAnchor=\"page\" "
                               "w:hAnchor=\"page\" w:xAlign=\"center\" w:yAlign=\"center\"/><w:jc w:val=\"center\"/>") +
      testing::para(numbered_words(1000, 20)) + letter_section("");
  const Converted converted(testing::word_package(body));
  const auto side = converted.find("Sidenote");
  const auto first = converted.find("w0");
  ASSERT_TRUE(side && first);
  // Beside the text, at the right of the column (540 − 144 pt), next to the first line.
  EXPECT_NEAR(side->x, 396, 2);
  EXPECT_NEAR(side->y, first->y, 4);
  // The lines beside it end short of it; those below it run to the margin again.
  double beside_right = 0;
  double below_right = 0;
  for (const auto& word : converted.words()) {
    if (word.text[0] != 'w' || word.text.size() > 4) continue;
    if (word.y < side->y + 30) beside_right = std::max(beside_right, word.right);
    if (word.y > side->y + 40) below_right = std::max(below_right, word.right);
  }
  EXPECT_LT(beside_right, 396);
  EXPECT_GT(below_right, 500);
  // The aligned frame stands at the page's middle, the text around it where it was.
  const auto centred = converted.find("Centred");
  ASSERT_TRUE(centred);
  EXPECT_NEAR((centred->x + centred->right) / 2, 306, 3);
  EXPECT_NEAR(centred->y + 5.5, 396, 6);
  const auto after = converted.find("w1000");
  ASSERT_TRUE(after);
  EXPECT_LT(after->y, 300);
}

TEST(WordLayout, TextBesideAFrameKeepsClearOfItsBorderAndItsDistance) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  // A 2 in frame of automatic height at the column's left (72–216 pt). Word draws a framed
  // paragraph's box rule outside its text, its space plus the line (4 + 1.44 pt) away.
  const std::string boxed =
      "<w:pBdr><w:top w:val=\"single\" w:sz=\"4\" w:space=\"1\" w:color=\"auto\"/><w:left w:val=\"single\" "
      "w:sz=\"4\" w:space=\"4\" w:color=\"auto\"/><w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"1\" "
      "w:color=\"auto\"/><w:right w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"auto\"/></w:pBdr>"
      "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"D9E2F3\"/>";
  struct Case {
    const char* what;
    const char* h_space;
    bool bordered;
    double text_from;  // where the lines beside the frame start, pt
  };
  const Case cases[] = {
      {"plain, 9 pt away", " w:hSpace=\"180\"", false, 216 + 9},
      {"bordered and shaded, no distance", "", true, 216 + 5.44},
      {"bordered and shaded, 9 pt away", " w:hSpace=\"180\"", true, 216 + 5.44 + 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string frame = std::string("<w:framePr w:w=\"2880\"") + c.h_space +
                              " w:wrap=\"around\" w:vAnchor=\"text\" w:hAnchor=\"text\" w:y=\"1\"/>";
    const std::string body =
        testing::para("Framed note text that runs over a few lines inside its frame.",
                      frame + (c.bordered ? boxed : "")) +
        testing::para(numbered_words(0, 150)) + letter_section("");
    const Converted converted(testing::word_package(body));
    const auto note = converted.find("Framed");
    const auto first = converted.find("w0");
    ASSERT_TRUE(note && first);
    EXPECT_NEAR(note->x, 72, 1);
    EXPECT_NEAR(first->y, note->y, 4);
    EXPECT_NEAR(first->x, c.text_from, 1);
    // Every line beside the frame starts there; none runs into its border or shading.
    std::map<long, double> line_starts;  // y → the line's first x
    for (const auto& word : converted.words()) {
      if (word.text[0] != 'w' || word.y > note->y + 20) continue;
      const auto [at, fresh] = line_starts.try_emplace(std::lround(word.y), word.x);
      if (!fresh) at->second = std::min(at->second, word.x);
    }
    EXPECT_GE(line_starts.size(), 2u);
    for (const auto& [y, x] : line_starts) EXPECT_NEAR(x, c.text_from, 1) << "line at " << y;
    if (c.bordered) {
      // The shading fills the frame; the distance between its rule and the text stays white.
      const int y = static_cast<int>(note->y) + 4;
      const auto inside = converted.pixel(1, 212, y);
      ASSERT_TRUE(inside);
      EXPECT_LT((*inside)[0], 235);
      if (c.text_from > 226) {
        const auto gap = converted.pixel(1, static_cast<int>(c.text_from) - 3, y);
        ASSERT_TRUE(gap);
        EXPECT_GT((*gap)[0], 250);
      }
    }
  }
}

TEST(WordLayout, FooterTallerThanTheBottomMarginLiftsTheBodysFoot) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  // Word's page-number footer: a line with no spacing, then empty paragraphs of the
  // document's default spacing, which Word keeps and stacks up from the footer distance.
  struct Case {
    int blanks;
    double foot_top;  // where the footer's line starts (its box top), pt
  };
  const Case cases[] = {
      {0, 792 - 36 - 13.4},              // fits the 1 in margin: the body keeps its foot at 720
      {3, 792 - 36 - 13.4 - 3 * 22.5},   // 14.5 pt lines with 8 pt after each
  };
  for (const auto& [c, unequal] : {std::pair{cases[0], false}, {cases[1], false}, {cases[1], true}}) {
    SCOPED_TRACE(::testing::Message() << c.blanks << (unequal ? " blanks, unequal columns" : " blanks"));
    std::string footer = testing::para("Foot", "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>");
    for (int i = 0; i < c.blanks; ++i) footer += "<w:p/>";
    std::string body;
    for (int i = 0; i < 100; ++i) body += testing::para("Body" + std::to_string(i));
    testing::Parts parts = testing::header_footer_package(body, "", footer);
    if (unequal) {
      std::string& document = parts["word/document.xml"];
      const std::string cols = "<w:cols w:space=\"720\"/>";
      const auto at = document.find(cols);
      ASSERT_NE(at, std::string::npos);
      document.replace(at, cols.size(),
                       "<w:cols w:num=\"2\" w:space=\"720\" w:equalWidth=\"0\"><w:col w:w=\"2880\" "
                       "w:space=\"720\"/><w:col w:w=\"5040\"/></w:cols>");
    }
    const Converted converted(parts);
    const auto foot = converted.find("Foot", 1);
    ASSERT_TRUE(foot);
    EXPECT_NEAR(foot->y, c.foot_top, 4);
    double lowest = 0;
    for (const auto& word : converted.words()) {
      if (word.page == 1 && word.text.starts_with("Body")) lowest = std::max(lowest, word.y);
    }
    // The last body line ends above the footer and no more than a line short of the foot.
    const double foot_of_body = std::min(720.0, c.foot_top);
    EXPECT_LT(lowest + 14.5, foot_of_body + 1);
    EXPECT_GT(lowest + 14.5, foot_of_body - 22.5 - 1);
  }
}

// Word writes the gaps of a spaced-out line as one-space runs with their own character
// spacing: each gap widens by it, justified or not.
TEST(WordLayout, CharacterSpacingOfALoneSpaceRunWidensTheGap) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const auto gap = [](const std::string& spacing, const std::string& jc) {
    const std::string rpr = "<w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\"/>" + spacing +
                            "<w:sz w:val=\"24\"/></w:rPr>";
    const std::string plain = "<w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\"/>"
                              "<w:sz w:val=\"24\"/></w:rPr>";
    const std::string body = "<w:p><w:pPr><w:jc w:val=\"" + jc + "\"/></w:pPr><w:r>" + plain +
                             "<w:t>alpha</w:t></w:r><w:r>" + rpr + "<w:t xml:space=\"preserve\"> </w:t></w:r><w:r>" +
                             plain + "<w:t>beta</w:t></w:r></w:p>" + letter_section("");
    const Converted doc(testing::word_package(body));
    const auto alpha = doc.find("alpha");
    const auto beta = doc.find("beta");
    EXPECT_TRUE(alpha && beta);
    return alpha && beta ? beta->x - alpha->right : 0.0;
  };
  struct Case {
    const char* spacing;
    double widening;
  };
  for (const Case c : {Case{"<w:spacing w:val=\"60\"/>", 3.0}, Case{"<w:spacing w:val=\"-20\"/>", -1.0}}) {
    for (const char* jc : {"left", "both"}) {
      EXPECT_NEAR(gap(c.spacing, jc) - gap("", jc), c.widening, 0.3) << c.spacing << " " << jc;
    }
  }
}


// A header's thick-and-thin rule reaches the thick line's width and 1.5 pt more, as Word
// prints it: a header that then still ends above the top margin leaves the body where it is.
TEST(WordLayout, ThickAndThinHeaderRuleTakesWordsReach) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const auto body_top = [](const std::string& border) {
    const std::string single = "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>";
    const std::string header = testing::para("Head", border + single) + testing::para("", single);
    const Converted converted(testing::header_footer_package(testing::para("Body"), header, ""));
    const auto word = converted.find("Body", 1);
    EXPECT_TRUE(word);
    return word ? word->y : 0.0;
  };
  const double plain = body_top("");
  for (const char* style : {"thickThinSmallGap", "thinThickSmallGap"}) {
    SCOPED_TRACE(style);
    // 6 pt thick: the header is 36 + 13.4 + 1 + 7.5 + 13.4 = 71.3 pt deep, inside the margin.
    const std::string border = std::string("<w:pBdr><w:bottom w:val=\"") + style +
                               "\" w:sz=\"48\" w:space=\"1\" w:color=\"622423\"/></w:pBdr>";
    EXPECT_NEAR(body_top(border), plain, 0.3);
  }
}


// Word sets a paragraph's top and bottom rules inside its room and leaves the space before
// a top rule unshaded: a ruled, shaded paragraph stands lower by its top rule and moves what
// follows by both.
TEST(WordLayout, ParagraphRulesStandInsideTheParagraphsRoom) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const std::string tight = "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>";
  const auto convert = [&](bool ruled) {
    const std::string rule = "w:val=\"single\" w:sz=\"24\" w:space=\"0\" w:color=\"0000FF\"/>";
    const std::string borders =
        ruled ? "<w:pBdr><w:top " + rule + "<w:left " + rule + "<w:bottom " + rule + "<w:right " + rule + "</w:pBdr>"
              : std::string();
    const std::string shading = ruled ? "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"00FF00\"/>" : "";
    const std::string heading = borders + shading +
                                "<w:spacing w:before=\"600\" w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>";
    return std::make_unique<Converted>(testing::word_package(testing::para("Above", tight) +
                                                             testing::para("Ruled", heading) +
                                                             testing::para("After", tight) + letter_section("")));
  };
  const auto plain = convert(false);
  const auto ruled = convert(true);
  const auto y = [](const Converted& doc, const char* word) {
    const auto found = doc.find(word);
    EXPECT_TRUE(found) << word;
    return found ? found->y : 0.0;
  };
  EXPECT_NEAR(y(*ruled, "Ruled") - y(*plain, "Ruled"), 3.0, 0.3);
  EXPECT_NEAR(y(*ruled, "After") - y(*plain, "After"), 6.0, 0.3);
  // The shading starts below the top rule, 30 pt under the paragraph above: not in that space.
  const auto shade = ruled->colour_box(1, {0, 255, 0});
  ASSERT_TRUE(shade);
  EXPECT_GE((*shade)[1], y(*ruled, "Ruled") - 4);
}


// A paragraph that opens with a space prints it, as Word does: its first word stands a
// space's width in from the margin.
TEST(WordLayout, LeadingSpaceOfAParagraphStaysOnItsFirstLine) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  for (const char* jc : {"left", "both"}) {
    SCOPED_TRACE(jc);
    const std::string ppr = std::string("<w:jc w:val=\"") + jc + "\"/>";
    // A word with a slash inside sends the paragraph through the writer that keeps such
    // words whole.
    const std::string body = testing::para("Plain ON/OFF words", ppr) + testing::para(" Spaced ON/OFF words", ppr) +
                             letter_section("");
    const Converted converted(testing::word_package(body));
    const auto plain = converted.find("Plain");
    const auto spaced = converted.find("Spaced");
    ASSERT_TRUE(plain && spaced);
    // Calibri's space at 11 pt.
    EXPECT_NEAR(spaced->x - plain->x, 0.226 * 11, 0.3);
  }
}


// Word's stop for a tab whose line has reached `pen` (pt from the start edge): the first set
// stop past it, else the next default one.
double next_stop(double pen, const std::vector<double>& stops) {
  for (const double stop : stops) {
    if (stop > pen + 0.5) return stop;
  }
  return (std::floor(pen / 36.0) + 1.0) * 36.0;
}

// A tab after text that wrapped goes from where the text's last line ends, in a paragraph,
// a list item and a table cell, to a default stop and to a set one with or without a leader.
TEST(WordLayout, TabAfterWrappedTextMeasuresFromItsLastLine) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const std::string text = "Opening " + numbered_words(0, 45) + " closing";
  const auto tabbed = [&](const std::string& ppr, const std::string& after) {
    return "<w:p><w:pPr>" + ppr + "</w:pPr><w:r><w:t>" + text + "</w:t></w:r><w:r><w:tab/><w:t>" + after +
           "</w:t></w:r></w:p>";
  };
  const std::string list = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>"
                           "<w:ind w:left=\"720\" w:hanging=\"360\"/>";
  const std::string cell = "<w:tbl><w:tblPr><w:tblW w:w=\"6480\" w:type=\"dxa\"/></w:tblPr><w:tblGrid><w:gridCol "
                           "w:w=\"6480\"/></w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w=\"6480\" w:type=\"dxa\"/></w:tcPr>" +
                           tabbed("", "Celled") + "</w:tc></w:tr></w:tbl>";
  const std::string body = tabbed("", "Plain") + tabbed("<w:tabs><w:tab w:val=\"left\" w:pos=\"5040\"/></w:tabs>", "Set") +
                           tabbed("<w:tabs><w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"5760\"/></w:tabs>", "12") +
                           tabbed(list, "Listed") + cell + tabbed("<w:ind w:left=\"1440\" w:hanging=\"1440\"/>", "Hung") +
                           tabbed("<w:ind w:firstLine=\"720\"/>", "Indented") + letter_section("");
  const Converted converted(testing::word_package(body));
  struct Case {
    const char* after;
    std::vector<double> stops;
    bool right_aligned;
    double first_line;  // pt from the start edge where the text begins
  };
  const std::vector<Case> cases = {{"Plain", {}, false, 0},   {"Set", {252}, false, 0},    {"12", {288}, true, 0},
                                   {"Listed", {36}, false, 36}, {"Celled", {}, false, 0}, {"Hung", {72}, false, 0},
                                   {"Indented", {}, false, 36}};
  std::size_t at = 0;  // the words of the paragraphs in turn
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    const auto& words = converted.words();
    const auto opening = std::find_if(words.begin() + static_cast<std::ptrdiff_t>(at), words.end(),
                                      [](const auto& w) { return w.text == "Opening"; });
    ASSERT_NE(opening, words.end());
    const auto closing = std::find_if(opening, words.end(), [](const auto& w) { return w.text == "closing"; });
    ASSERT_NE(closing, words.end());
    const auto after = std::find_if(closing, words.end(), [&](const auto& w) { return w.text == c.after; });
    ASSERT_NE(after, words.end());
    at = static_cast<std::size_t>(after - words.begin());
    const double start = opening->x - c.first_line;
    ASSERT_GT(closing->y, opening->y + 20);  // the text wrapped twice or more
    EXPECT_NEAR(after->y, closing->y, 1.0);
    const double target = start + next_stop(closing->right - start, c.stops);
    if (c.right_aligned) {
      EXPECT_NEAR(after->right, target, 1.0);
      const bool dotted = std::any_of(closing + 1, after, [](const auto& w) { return w.text.find("....") == 0; });
      EXPECT_TRUE(dotted);
    } else {
      EXPECT_NEAR(after->x, target, 1.0);
    }
  }
}


// A code the Symbol face has no glyph for prints the face's missing-glyph box, in a run's
// text and as a symbol character alike: 0.6 em wide, a frame 0.5 by 0.625 em on the
// baseline in the run's colour. Its space is a space of 0.25 em.
TEST(WordLayout, SymbolCodesWithoutAGlyphPrintAnEmptyBox) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const auto symbol = [](const std::string& colour) {
    return "<w:rPr><w:rFonts w:ascii=\"Symbol\" w:hAnsi=\"Symbol\"/><w:color w:val=\"" + colour +
           "\"/><w:sz w:val=\"144\"/></w:rPr>";
  };
  const std::string body =
      "<w:p><w:r><w:t>Left</w:t></w:r><w:r>" + symbol("FF0000") + "<w:t>\xEF\x83\xBF</w:t></w:r><w:r><w:t>Right</w:t>"
      "</w:r></w:p><w:p><w:r><w:t>Before</w:t></w:r><w:r>" + symbol("0000FF") +
      "<w:sym w:font=\"Symbol\" w:char=\"F0FF\"/></w:r><w:r><w:t>After</w:t></w:r></w:p>"
      "<w:p><w:r><w:t>Spaced</w:t></w:r><w:r>" + symbol("000000") + "<w:t>\xEF\x80\xA0</w:t></w:r><w:r><w:t>Out</w:t>"
      "</w:r></w:p>" + letter_section("");
  const Converted converted(testing::word_package(body));
  struct Case {
    const char* before;
    const char* after;
    std::array<int, 3> colour;
  };
  for (const Case c : {Case{"Left", "Right", {255, 0, 0}}, Case{"Before", "After", {0, 0, 255}}}) {
    SCOPED_TRACE(c.before);
    const auto before = converted.find(c.before);
    const auto after = converted.find(c.after);
    ASSERT_TRUE(before && after);
    EXPECT_NEAR(after->x - before->right, 0.6 * 72, 1.0);
    const auto frame = converted.colour_box(1, c.colour);
    ASSERT_TRUE(frame);
    const auto [left, top, right, bottom] = *frame;
    // Pixels at 72 dpi, the frame's antialiased edges left out.
    EXPECT_NEAR(left, before->right + 0.05 * 72, 2.5);
    EXPECT_NEAR(right - left, 0.5 * 72, 2.5);
    EXPECT_NEAR(bottom - top, 0.625 * 72, 2.5);
    const auto middle = converted.pixel(1, (left + right) / 2, (top + bottom) / 2);
    ASSERT_TRUE(middle);
    EXPECT_GT((*middle)[0] + (*middle)[1] + (*middle)[2], 700);  // hollow
  }
  const auto spaced = converted.find("Spaced");
  const auto out = converted.find("Out");
  ASSERT_TRUE(spaced && out);
  // The stand-in face's space is a little wider than Symbol's; its missing glyph is 0.78 em.
  EXPECT_NEAR(out->x - spaced->right, 0.25 * 72, 3.0);
}

}  // namespace
}  // namespace word_layout_e2e_test
}  // namespace kestrevane::parser::docx
