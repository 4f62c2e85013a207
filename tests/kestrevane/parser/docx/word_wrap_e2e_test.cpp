// Word documents through the built qv: text beside square- and tight-wrapped objects,
// floating tables and frames is narrowed only on the lines that stand beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "converted_docx.h"
#include "header_drawings_fixture.h"
#include "word_places_fixture.h"

namespace kestrevane::parser::docx {
namespace word_wrap_e2e_test {
namespace {

using testing::Anchor;
using testing::Converted;
using testing::PlacedDocument;
using testing::tools_available;

constexpr long kEmuPerPoint = 12700;

// One printed line: the top of its highest word box, its left and right ends.
struct Line {
  double y = 0;
  double left = 0;
  double right = 0;
  std::string first;
};

// The lines of `page` made of words starting with `prefix`, top to bottom.
std::vector<Line> lines(const Converted& converted, int page, const std::string& prefix) {
  std::map<long, Line> by_y;
  for (const auto& word : converted.words()) {
    if (word.page != page || word.text.rfind(prefix, 0) != 0) continue;
    const long key = std::lround(word.y);
    auto [at, fresh] = by_y.try_emplace(key, Line{word.y, word.x, word.right, word.text});
    if (!fresh) {
      if (word.x < at->second.left) at->second.first = word.text;
      at->second.left = std::min(at->second.left, word.x);
      at->second.right = std::max(at->second.right, word.right);
    }
  }
  std::vector<Line> out;
  for (const auto& [key, line] : by_y) out.push_back(line);
  return out;
}

std::string words(int count, const std::string& stem) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? " " : "") + stem + std::to_string(i);
  return out;
}

// Where the text of a line may run beside an object: from `left` to `right` (pt on the page).
struct Span {
  double left;
  double right;
};

struct WrapCase {
  const char* name;
  std::string wrap;
  double x;  // pt from the column's left edge
  Span beside;
};

TEST(WordWrap, OnlyTheLinesBesideAWrappedPictureAreNarrowed) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  // A 150 × 60 pt picture at the top of a paragraph of about fifteen lines, 9 pt of room
  // left and right of it (Word's default distances for a square wrap).
  const std::vector<WrapCase> cases = {
      {"square, text right of it", "<wp:wrapSquare wrapText=\"bothSides\"/>", 0, {72 + 150 + 9, 540}},
      {"tight, text only on its left", "<wp:wrapTight wrapText=\"left\"><wp:wrapPolygon edited=\"0\"><wp:start x=\"0\" "
       "y=\"0\"/><wp:lineTo x=\"0\" y=\"21600\"/><wp:lineTo x=\"21600\" y=\"21600\"/><wp:lineTo x=\"21600\" y=\"0\"/>"
       "<wp:lineTo x=\"0\" y=\"0\"/></wp:wrapPolygon></wp:wrapTight>",
       160, {72, 72 + 160 - 9}},
      {"square, text only on its right", "<wp:wrapSquare wrapText=\"right\"/>", 200, {72 + 200 + 150 + 9, 540}},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlacedDocument document;
    document.pictures["rIdRed"] = testing::flat_png(4, 4, 255, 0, 0);
    Anchor picture;
    picture.h_from = "column";
    picture.v_from = "paragraph";
    picture.h_position = testing::offset(static_cast<long>(c.x * kEmuPerPoint));
    picture.v_position = testing::offset(0);
    picture.cx = 150 * kEmuPerPoint;
    picture.cy = 60 * kEmuPerPoint;
    picture.wrap = c.wrap;
    document.body = "<w:p>" + testing::floating_picture(picture, "rIdRed") + testing::text_run(words(150, "w")) +
                    "</w:p>" + testing::section();
    const Converted converted(testing::placed_package(document));
    const auto red = converted.colour_box(1, {255, 0, 0});
    ASSERT_TRUE(red);
    const double bottom = (*red)[3] + 1;
    const std::vector<Line> found = lines(converted, 1, "w");
    ASSERT_GT(found.size(), 8u);
    // The first line starts at the paragraph's top, the margin: later lines stand at the
    // same distance from their tops.
    const double ascent = found.front().y - 72;
    int narrowed = 0;
    for (std::size_t i = 0; i + 1 < found.size(); ++i) {
      const Line& line = found[i];
      SCOPED_TRACE(line.first);
      if (line.y - ascent < bottom) {
        ++narrowed;
        EXPECT_GE(line.left, c.beside.left - 1);
        EXPECT_LE(line.right, c.beside.right + 1);
      } else {
        // Full lines again, from margin to margin.
        EXPECT_NEAR(line.left, 72, 1);
        EXPECT_GT(line.right, 500);
      }
    }
    EXPECT_GE(narrowed, 4);
    EXPECT_LE(narrowed, 5);
  }
}

// Columns of 3 in with a half-inch gap (72–288 and 324–540 pt): a square-wrapped picture
// or a floating table takes its column's text around it as a page of one column does, and
// the other column's text runs past its height untouched.
TEST(WordWrap, FloatsInColumnsWrapTheTextOfTheirOwnColumn) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const std::string columns = "<w:cols w:num=\"2\" w:space=\"720\"/>";
  struct Case {
    const char* name;
    const char* position;  // the inside of positionH, or none for a floating table
    bool second_column;    // a column break before the float's paragraph
    double centre;         // where the float's middle stands, pt on the page
    long width = 72;       // the picture's, pt
  };
  const Case cases[] = {
      {"picture at an offset", "<wp:posOffset>1143000</wp:posOffset>", false, 72 + 90 + 36},
      // An inch of room on both sides of it.
      {"picture centred in its column", "<wp:align>center</wp:align>", false, 180, 50},
      {"picture in the second column", "<wp:posOffset>0</wp:posOffset>", true, 324 + 36},
      {"floating table", nullptr, false, 72 + 10 + 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlacedDocument document;
    document.pictures["rIdRed"] = testing::flat_png(4, 4, 255, 0, 0);
    std::string opening;
    if (c.position) {
      Anchor picture;
      picture.h_from = "column";
      picture.v_from = "paragraph";
      picture.h_position = c.position;
      picture.v_position = testing::offset(12 * kEmuPerPoint);
      picture.cx = c.width * kEmuPerPoint;
      picture.cy = 72 * kEmuPerPoint;
      picture.wrap = "<wp:wrapSquare wrapText=\"bothSides\"/>";
      opening = testing::floating_picture(picture, "rIdRed");
    }
    std::string floating_table;
    if (!c.position) {
      // 72 pt wide, 10 pt into the column, red cells.
      floating_table = "<w:tbl><w:tblPr><w:tblpPr w:leftFromText=\"180\" w:rightFromText=\"180\" w:vertAnchor=\"text\" "
                       "w:horzAnchor=\"text\" w:tblpX=\"200\" w:tblpY=\"240\"/><w:tblW w:w=\"1440\" w:type=\"dxa\"/>"
                       "</w:tblPr><w:tblGrid><w:gridCol w:w=\"1440\"/></w:tblGrid>";
      for (int row = 0; row < 4; ++row) {
        floating_table += "<w:tr><w:tc><w:tcPr><w:tcW w:w=\"1440\" w:type=\"dxa\"/><w:shd w:val=\"clear\" "
                          "w:color=\"auto\" w:fill=\"FF0000\"/></w:tcPr><w:p><w:pPr><w:spacing w:after=\"0\"/></w:pPr>"
                          "</w:p></w:tc></w:tr>";
      }
      floating_table += "</w:tbl>";
    }
    std::string body;
    if (c.second_column) body += testing::para(words(20, "v")) + "<w:p><w:r><w:br w:type=\"column\"/></w:r></w:p>";
    body += floating_table + "<w:p>" + opening + testing::text_run(words(160, "w")) + "</w:p>" +
            testing::para(words(200, "v")) + testing::section("", columns);
    document.body = body;
    const Converted converted(testing::placed_package(document));
    const auto red = converted.colour_box(1, {255, 0, 0});
    ASSERT_TRUE(red);
    const double left = (*red)[0];
    const double top = (*red)[1];
    const double right = (*red)[2] + 1;
    const double bottom = (*red)[3] + 1;
    EXPECT_NEAR((left + right) / 2, c.centre, 2);
    // No word of its column runs over it; its column's lines beside it are narrowed.
    int beside = 0;
    for (const auto& word : converted.words()) {
      if (word.page != 1 || word.y + 10 < top || word.y > bottom) continue;
      EXPECT_TRUE(word.right <= left || word.x >= right) << word.text << " over the float";
      const bool own_column = c.second_column ? word.x > 300 : word.x < 300;
      if (own_column) ++beside;
      // The other column keeps its whole width.
      if (!own_column && word.text[0] == 'v') {
        EXPECT_TRUE(word.x < 300 ? word.right < 290 : word.x > 320);
      }
    }
    EXPECT_GT(beside, 0);
  }
}

// A Letter section with 1 in margins set in the columns `cols` (its w:cols), as Word writes it.
std::string columns_section(const std::string& cols) {
  return "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
         "w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/>" +
         cols + "<w:docGrid w:linePitch=\"360\"/></w:sectPr>";
}

// A column on the page, from its left to its right edge (pt).
struct ColumnEdges {
  double left;
  double right;
};

// Columns of 2.5 in and 3.5 in with a half-inch gap (72–252 and 288–540 pt): a float
// takes its own column's text around it at that column's width, the other column's text
// runs past it untouched, whether its column comes by a break or by the flow, on the
// section's first page or the next.
TEST(WordWrap, FloatsInColumnsOfUnequalWidthWrapTheTextOfTheirOwnColumn) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const std::string cols = "<w:cols w:num=\"2\" w:space=\"720\" w:equalWidth=\"0\"><w:col w:w=\"3600\" "
                           "w:space=\"720\"/><w:col w:w=\"5040\"/></w:cols>";
  const ColumnEdges columns[] = {{72, 252}, {288, 540}};
  const std::string tight = "<wp:wrapTight wrapText=\"bothSides\"><wp:wrapPolygon edited=\"0\"><wp:start x=\"0\" "
                            "y=\"0\"/><wp:lineTo x=\"0\" y=\"21600\"/><wp:lineTo x=\"21600\" y=\"21600\"/><wp:lineTo "
                            "x=\"21600\" y=\"0\"/><wp:lineTo x=\"0\" y=\"0\"/></wp:wrapPolygon></wp:wrapTight>";
  struct Case {
    const char* name;
    const char* position;  // the inside of positionH, or none for a floating table
    std::string before;    // what stands before the float's paragraph
    int column;            // the float's column
    double centre;         // where the float's middle stands, pt on the page
    std::string wrap = "<wp:wrapSquare wrapText=\"bothSides\"/>";
    int page = 1;
  };
  const std::string column_break = "<w:p><w:r><w:br w:type=\"column\"/></w:r></w:p>";
  const Case cases[] = {
      {"picture at an offset", "<wp:posOffset>1143000</wp:posOffset>", "", 0, 72 + 90 + 36},
      {"picture in the second column after a break", "<wp:posOffset>0</wp:posOffset>",
       testing::para(words(20, "v")) + column_break, 1, 288 + 36},
      {"tight picture in the second column", "<wp:posOffset>0</wp:posOffset>",
       testing::para(words(20, "v")) + column_break, 1, 288 + 36, tight},
      {"picture centred in the second column", "<wp:align>center</wp:align>",
       testing::para(words(20, "v")) + column_break, 1, 288 + 126},
      // The first column filled, its paragraph runs on into the second.
      {"picture in the second column by the flow", "<wp:posOffset>0</wp:posOffset>", testing::para(words(500, "v")),
       1, 288 + 36},
      {"floating table", nullptr, "", 0, 72 + 10 + 36},
      {"picture on the next page", "<wp:posOffset>0</wp:posOffset>", testing::para(words(800, "v")), 0, 72 + 36,
       "<wp:wrapSquare wrapText=\"bothSides\"/>", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlacedDocument document;
    document.pictures["rIdRed"] = testing::flat_png(4, 4, 255, 0, 0);
    std::string opening;
    std::string floating_table;
    if (c.position) {
      Anchor picture;
      picture.h_from = "column";
      picture.v_from = "paragraph";
      picture.h_position = c.position;
      picture.v_position = testing::offset(12 * kEmuPerPoint);
      picture.cx = 72 * kEmuPerPoint;
      picture.cy = 72 * kEmuPerPoint;
      picture.wrap = c.wrap;
      opening = testing::floating_picture(picture, "rIdRed");
    } else {
      // 72 pt wide, 10 pt into the column, red cells.
      floating_table = "<w:tbl><w:tblPr><w:tblpPr w:leftFromText=\"180\" w:rightFromText=\"180\" w:vertAnchor=\"text\" "
                       "w:horzAnchor=\"text\" w:tblpX=\"200\" w:tblpY=\"240\"/><w:tblW w:w=\"1440\" w:type=\"dxa\"/>"
                       "</w:tblPr><w:tblGrid><w:gridCol w:w=\"1440\"/></w:tblGrid>";
      for (int row = 0; row < 4; ++row) {
        floating_table += "<w:tr><w:tc><w:tcPr><w:tcW w:w=\"1440\" w:type=\"dxa\"/><w:shd w:val=\"clear\" "
                          "w:color=\"auto\" w:fill=\"FF0000\"/></w:tcPr><w:p><w:pPr><w:spacing w:after=\"0\"/></w:pPr>"
                          "</w:p></w:tc></w:tr>";
      }
      floating_table += "</w:tbl>";
    }
    document.body = c.before + floating_table + "<w:p>" + opening + testing::text_run(words(80, "w")) + "</w:p>" +
                    testing::para(words(300, "x")) + columns_section(cols);
    const Converted converted(testing::placed_package(document));
    const auto red = converted.colour_box(c.page, {255, 0, 0});
    ASSERT_TRUE(red);
    const double left = (*red)[0];
    const double top = (*red)[1];
    const double right = (*red)[2] + 1;
    const double bottom = (*red)[3] + 1;
    EXPECT_NEAR((left + right) / 2, c.centre, 2);
    int beside = 0;
    for (const auto& word : converted.words()) {
      if (word.page != c.page) continue;
      // Every column's text keeps to its own width.
      const int column = word.x < 270 ? 0 : 1;
      EXPECT_GE(word.x, columns[column].left - 1) << word.text;
      EXPECT_LE(word.right, columns[column].right + 1) << word.text;
      if (word.y + 10 < top || word.y > bottom) continue;
      EXPECT_TRUE(word.right <= left || word.x >= right) << word.text << " over the float";
      if (column == c.column) ++beside;
    }
    EXPECT_GT(beside, 0);
  }
}

// Two columns of 3 in with a half-inch gap (72–288 and 324–540 pt): a picture placed from
// the margin or the page stands there, whatever column its paragraph is in, and the text
// of each column it reaches keeps clear of it.
TEST(WordWrap, APicturePlacedOnThePageInColumnsNarrowsEveryColumnItReaches) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    const char* name;
    const char* from;
    std::string position;  // the inside of positionH
    long width;            // pt
    double centre;         // pt on the page
  };
  const Case cases[] = {
      {"across the gap from the margin", "margin", testing::offset(180 * kEmuPerPoint), 144, 72 + 180 + 72},
      {"centred on the margins", "margin", "<wp:align>center</wp:align>", 100, 306},
      {"from the page's edge", "page", testing::offset(288 * kEmuPerPoint), 72, 324},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlacedDocument document;
    document.pictures["rIdRed"] = testing::flat_png(4, 4, 255, 0, 0);
    Anchor picture;
    picture.h_from = c.from;
    picture.v_from = "paragraph";
    picture.h_position = c.position;
    picture.v_position = testing::offset(12 * kEmuPerPoint);
    picture.cx = c.width * kEmuPerPoint;
    picture.cy = 72 * kEmuPerPoint;
    picture.wrap = "<wp:wrapSquare wrapText=\"bothSides\"/>";
    document.body = "<w:p>" + testing::floating_picture(picture, "rIdRed") + testing::text_run(words(60, "w")) +
                    "</w:p><w:p><w:r><w:br w:type=\"column\"/></w:r></w:p>" + testing::para(words(200, "v")) +
                    columns_section("<w:cols w:num=\"2\" w:space=\"720\"/>");
    const Converted converted(testing::placed_package(document));
    const auto red = converted.colour_box(1, {255, 0, 0});
    ASSERT_TRUE(red);
    const double left = (*red)[0];
    const double top = (*red)[1];
    const double right = (*red)[2] + 1;
    const double bottom = (*red)[3] + 1;
    EXPECT_NEAR((left + right) / 2, c.centre, 2);
    int beside[2] = {0, 0};
    for (const auto& word : converted.words()) {
      if (word.page != 1 || word.y + 10 < top || word.y > bottom) continue;
      EXPECT_TRUE(word.right <= left || word.x >= right) << word.text << " over the picture";
      ++beside[word.x < 306 ? 0 : 1];
    }
    EXPECT_GT(beside[0], 0);
    EXPECT_GT(beside[1], 0);
  }
}

// A paragraph beside a picture that opens with a space run keeps that space on its first
// line with the first word: the text starts at the paragraph's top, not a line lower.
TEST(WordWrap, OpeningSpaceBesideAPictureStaysWithTheFirstWord) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  std::vector<double> tops;
  for (const std::string opening : {"", " "}) {
    SCOPED_TRACE("[" + opening + "]");
    PlacedDocument document;
    document.pictures["rIdRed"] = testing::flat_png(4, 4, 255, 0, 0);
    Anchor picture;
    picture.h_from = "column";
    picture.v_from = "paragraph";
    picture.h_position = testing::offset(0);
    picture.v_position = testing::offset(0);
    picture.cx = 150 * kEmuPerPoint;
    picture.cy = 60 * kEmuPerPoint;
    picture.wrap = "<wp:wrapSquare wrapText=\"bothSides\"/>";
    std::string runs = testing::text_run(words(12, "w"));
    if (!opening.empty()) runs = testing::text_run(opening, "<w:b/><w:sz w:val=\"28\"/>") + runs;
    document.body = "<w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr>" + testing::floating_picture(picture, "rIdRed") +
                    runs + "</w:p>" + testing::section();
    const Converted converted(testing::placed_package(document));
    const auto first = converted.find("w0");
    ASSERT_TRUE(first);
    tops.push_back(first->y);
  }
  EXPECT_NEAR(tops[1], tops[0], 3.0);
}

TEST(WordWrap, APictureReachingIntoTheNextParagraphNarrowsItsFirstLinesOnly) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  PlacedDocument document;
  document.pictures["rIdBlue"] = testing::flat_png(4, 4, 0, 0, 255);
  Anchor picture;
  picture.h_from = "column";
  picture.v_from = "paragraph";
  picture.h_position = testing::offset(0);
  picture.v_position = testing::offset(0);
  picture.cx = 120 * kEmuPerPoint;
  picture.cy = 100 * kEmuPerPoint;
  picture.wrap = "<wp:wrapSquare wrapText=\"bothSides\"/>";
  document.body = "<w:p>" + testing::floating_picture(picture, "rIdBlue") + testing::text_run(words(20, "a")) +
                  "</w:p>" + testing::para(words(160, "b")) + testing::section();
  const Converted converted(testing::placed_package(document));
  const auto blue = converted.colour_box(1, {0, 0, 255});
  ASSERT_TRUE(blue);
  const double bottom = (*blue)[3] + 1;
  const std::vector<Line> first = lines(converted, 1, "a");
  const std::vector<Line> second = lines(converted, 1, "b");
  ASSERT_FALSE(first.empty());
  ASSERT_GT(second.size(), 6u);
  const double ascent = first.front().y - 72;
  for (const Line& line : first) EXPECT_NEAR(line.left, 72 + 120 + 9, 1) << line.first;
  int beside = 0;
  for (std::size_t i = 0; i + 1 < second.size(); ++i) {
    const Line& line = second[i];
    SCOPED_TRACE(line.first);
    if (line.y - ascent < bottom) {
      ++beside;
      EXPECT_NEAR(line.left, 72 + 120 + 9, 1);
    } else {
      EXPECT_NEAR(line.left, 72, 1);
      EXPECT_GT(line.right, 500);
    }
  }
  EXPECT_GE(beside, 1);
  // The words follow on, none lost or doubled: each band takes up where the one above ended.
  std::vector<std::string> printed;
  for (const auto& word : converted.words()) {
    if (word.text.rfind("b", 0) == 0) printed.push_back(word.text);
  }
  const std::vector<std::string> expected = [] {
    std::vector<std::string> all;
    for (int i = 0; i < 160; ++i) all.push_back("b" + std::to_string(i));
    return all;
  }();
  EXPECT_EQ(printed, expected);
}

TEST(WordWrap, TextFlowsBesideAFrameItWrapsAround) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  // A 2 × 1 in frame 1 in from the page's left edge and 2 in from its top, 9 pt of room
  // beside it; the body's text starts above it at the top margin.
  const std::string frame =
      "<w:framePr w:w=\"2880\" w:h=\"1440\" w:hRule=\"exact\" w:hSpace=\"180\" w:wrap=\"around\" "
      "w:vAnchor=\"page\" w:hAnchor=\"page\" w:x=\"1440\" w:y=\"2880\"/>";
  PlacedDocument document;
  document.body = testing::para("Framed", frame) + testing::para(words(300, "w")) + testing::section();
  const Converted converted(testing::placed_package(document));
  const auto framed = converted.find("Framed");
  ASSERT_TRUE(framed);
  EXPECT_NEAR(framed->x, 72, 1);
  EXPECT_GT(framed->y, 144 - 1);
  EXPECT_LT(framed->y, 160);
  const std::vector<Line> found = lines(converted, 1, "w");
  ASSERT_GT(found.size(), 12u);
  const double ascent = found.front().y - 72;
  const double pitch = found[1].y - found[0].y;
  int above = 0;
  int beside = 0;
  int below = 0;
  for (std::size_t i = 0; i + 1 < found.size(); ++i) {
    const Line& line = found[i];
    SCOPED_TRACE(line.first);
    const double top = line.y - ascent;
    // A line whose height reaches into the frame's runs beside it.
    if (top < 216 - 0.1 && top + pitch > 144 + 0.1) {
      ++beside;
      EXPECT_NEAR(line.left, 72 + 144 + 9, 1) << "line at " << top;
    } else {
      ++(top < 144 ? above : below);
      EXPECT_NEAR(line.left, 72, 1) << "line at " << top;
      EXPECT_GT(line.right, 500);
    }
  }
  EXPECT_GE(above, 3);
  EXPECT_GE(beside, 4);
  EXPECT_GE(below, 3);
}

// A one-cell table 72 pt high, shaded green, floating as `tblppr` says.
std::string shaded_floating_table(const std::string& tblppr) {
  return "<w:tbl><w:tblPr>" + tblppr +
         "<w:tblW w:w=\"2880\" w:type=\"dxa\"/><w:tblLook w:val=\"04A0\"/></w:tblPr><w:tblGrid><w:gridCol "
         "w:w=\"2880\"/></w:tblGrid><w:tr><w:trPr><w:trHeight w:val=\"1440\" w:hRule=\"exact\"/></w:trPr><w:tc>"
         "<w:tcPr><w:tcW w:w=\"2880\" w:type=\"dxa\"/><w:shd w:val=\"clear\" w:color=\"auto\" "
         "w:fill=\"00A000\"/></w:tcPr><w:p><w:r><w:t>Cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
}

TEST(WordWrap, FloatingTablesAlignedDownThePageOrItsMargins) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  // Margins of half an inch above and an inch and a half below: the margins' box runs from
  // 36 to 684 pt, its middle at 360; the page's middle is at 396.
  const std::string section =
      "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"720\" w:right=\"1440\" "
      "w:bottom=\"2160\" w:left=\"1440\" w:header=\"360\" w:footer=\"720\" w:gutter=\"0\"/><w:cols "
      "w:space=\"720\"/></w:sectPr>";
  struct Case {
    const char* tblppr;
    double top;  // of the table on the page
  };
  const Case cases[] = {
      {"<w:tblpPr w:leftFromText=\"180\" w:rightFromText=\"180\" w:horzAnchor=\"margin\" w:tblpYSpec=\"center\"/>",
       360 - 36},
      {"<w:tblpPr w:vertAnchor=\"page\" w:horzAnchor=\"margin\" w:tblpYSpec=\"center\"/>", 396 - 36},
      {"<w:tblpPr w:vertAnchor=\"page\" w:horzAnchor=\"margin\" w:tblpYSpec=\"bottom\"/>", 792 - 72},
      {"<w:tblpPr w:vertAnchor=\"page\" w:horzAnchor=\"margin\" w:tblpYSpec=\"top\"/>", 0},
      {"<w:tblpPr w:vertAnchor=\"margin\" w:horzAnchor=\"margin\" w:tblpYSpec=\"bottom\" "
       "w:bottomFromText=\"720\"/>",
       684 - 72},
      {"<w:tblpPr w:vertAnchor=\"margin\" w:horzAnchor=\"margin\" w:tblpYSpec=\"inside\"/>", 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tblppr);
    PlacedDocument document;
    // As Word's cover pages hold it: the table inside a content control.
    document.body = "<w:sdt><w:sdtPr><w:docPartObj><w:docPartGallery w:val=\"Cover Pages\"/><w:docPartUnique/>"
                    "</w:docPartObj></w:sdtPr><w:sdtContent>" +
                    shaded_floating_table(c.tblppr) + testing::para("") + "</w:sdtContent></w:sdt>" +
                    testing::para("Following") + section;
    const Converted converted(testing::placed_package(document));
    const auto green = converted.colour_box(1, {0, 160, 0});
    ASSERT_TRUE(green);
    EXPECT_NEAR((*green)[1], c.top, 1);
    EXPECT_NEAR((*green)[3] + 1 - (*green)[1], 72, 1);
    // The text keeps clear of the table: above it, beside it or moved below it.
    const auto following = converted.find("Following");
    ASSERT_TRUE(following);
    EXPECT_TRUE(following->y + 10 < (*green)[1] || following->y > (*green)[3] || following->x > (*green)[2])
        << following->x << ", " << following->y;
  }
}

// A cover's table set 2074 twips down: from the page's edge whatever the empty paragraphs
// before it hold, from the top margin when it names the margin.
TEST(WordWrap, FloatingTablesOffsetFromThePageOrItsMargins) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const std::string section =
      "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1417\" w:right=\"1417\" "
      "w:bottom=\"1134\" w:left=\"1417\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/><w:cols "
      "w:space=\"708\"/></w:sectPr>";
  struct Case {
    const char* tblppr;
    double top;  // of the table on the page
  };
  const Case cases[] = {
      {"<w:tblpPr w:leftFromText=\"187\" w:rightFromText=\"187\" w:vertAnchor=\"page\" w:horzAnchor=\"margin\" "
       "w:tblpXSpec=\"center\" w:tblpY=\"2074\"/>",
       103.7},
      {"<w:tblpPr w:vertAnchor=\"margin\" w:horzAnchor=\"margin\" w:tblpXSpec=\"center\" w:tblpY=\"2074\"/>",
       70.85 + 103.7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tblppr);
    PlacedDocument document;
    document.body = "<w:sdt><w:sdtPr><w:docPartObj><w:docPartGallery w:val=\"Cover Pages\"/><w:docPartUnique/>"
                    "</w:docPartObj></w:sdtPr><w:sdtContent>" +
                    testing::para("") + testing::para("") + "</w:sdtContent></w:sdt>" + testing::para("") +
                    shaded_floating_table(c.tblppr) + testing::para("Following") + section;
    const Converted converted(testing::placed_package(document));
    const auto green = converted.colour_box(1, {0, 160, 0});
    ASSERT_TRUE(green);
    EXPECT_NEAR((*green)[1], c.top, 1);
    // The text after it keeps clear of it: beside it or below it.
    const auto following = converted.find("Following");
    ASSERT_TRUE(following);
    EXPECT_TRUE(following->y > (*green)[3] || following->x > (*green)[2] || following->x + 40 < (*green)[0])
        << following->x << ", " << following->y;
  }
}

// Empty paragraphs after a cover's wide floating table keep their places in the narrow
// room beside it, as Word sets them; with no room beside it they go below it.
TEST(WordWrap, EmptyParagraphsFitBesideAWideFloatingTable) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  const auto cover = [](const std::string& width) {
    std::string body = testing::para("") + testing::para("") + testing::para("");
    if (!width.empty()) {
      body += "<w:tbl><w:tblPr><w:tblpPr w:leftFromText=\"187\" w:rightFromText=\"187\" w:vertAnchor=\"page\" "
              "w:horzAnchor=\"margin\" w:tblpXSpec=\"center\" w:tblpY=\"2074\"/><w:tblW w:w=\"" + width +
              "\" w:type=\"dxa\"/><w:tblLook w:val=\"04A0\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"" + width +
              "\"/></w:tblGrid><w:tr><w:trPr><w:trHeight w:val=\"1440\" w:hRule=\"exact\"/></w:trPr><w:tc><w:tcPr>"
              "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"00A000\"/></w:tcPr><w:p><w:r><w:t>Title</w:t>"
              "</w:r></w:p></w:tc></w:tr></w:tbl>";
    }
    body += testing::para("") + testing::para("") + testing::para("") + testing::para("") +
            testing::para("Following") + testing::section();
    PlacedDocument document;
    document.body = body;
    return document;
  };
  const Converted plain(testing::placed_package(cover("")));
  const auto unmoved = plain.find("Following");
  ASSERT_TRUE(unmoved);
  struct Case {
    const char* width;  // twips of the 9360 between the margins
    bool beside;
  };
  const Case cases[] = {{"7488", true}, {"9360", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const Converted converted(testing::placed_package(cover(c.width)));
    const auto green = converted.colour_box(1, {0, 160, 0});
    const auto following = converted.find("Following");
    ASSERT_TRUE(green && following);
    EXPECT_NEAR((*green)[1], 103.7, 1);
    ASSERT_GT(unmoved->y, (*green)[3]);
    if (c.beside) {
      EXPECT_NEAR(following->y, unmoved->y, 1.0);
    } else {
      EXPECT_GT(following->y, unmoved->y + 30);
    }
  }
}

TEST(WordWrap, ShapesAlignedOnThePageStandThereAndABackdropStaysBehindTheText) {
  if (!tools_available()) GTEST_SKIP() << "poppler-utils missing";
  // A cover page as Word's templates make it: a backdrop the size of the page behind the
  // text, a band across the top of the page and a rule at the foot of the margins, all
  // anchored in a paragraph below the title.
  Anchor backdrop;
  backdrop.h_position = testing::aligned("center");
  backdrop.v_position = testing::aligned("center");
  backdrop.cx = 612 * kEmuPerPoint;
  backdrop.cy = 792 * kEmuPerPoint;
  backdrop.behind = true;
  Anchor band;
  band.h_position = testing::aligned("center");
  band.v_position = testing::aligned("top");
  band.cx = 468 * kEmuPerPoint;
  band.cy = 162 * kEmuPerPoint;
  Anchor rule;
  rule.h_from = "margin";
  rule.v_from = "margin";
  rule.h_position = testing::aligned("right");
  rule.v_position = testing::aligned("bottom");
  rule.cx = 234 * kEmuPerPoint;
  rule.cy = 6 * kEmuPerPoint;
  PlacedDocument document;
  document.body = testing::para("") + testing::para("") + testing::para("") + testing::para("") +
                  testing::para("") + testing::para("") + testing::para("") + testing::para("") +
                  testing::para("") + testing::para("") + testing::para("") + testing::para("") +
                  testing::para("Title") + "<w:p>" + testing::floating_rectangle(backdrop, "FFFF00") +
                  testing::floating_rectangle(band, "0000FF") + testing::floating_rectangle(rule, "FF0000") +
                  "</w:p>" + testing::section();
  const Converted converted(testing::placed_package(document));
  const auto blue = converted.colour_box(1, {0, 0, 255});
  const auto red = converted.colour_box(1, {255, 0, 0});
  const auto yellow = converted.colour_box(1, {255, 255, 0});
  ASSERT_TRUE(blue && red && yellow);
  EXPECT_NEAR((*blue)[0], 72, 1);
  EXPECT_NEAR((*blue)[1], 0, 1);
  EXPECT_NEAR((*blue)[2] + 1, 540, 1);
  EXPECT_NEAR((*blue)[3] + 1, 162, 1);
  EXPECT_NEAR((*red)[0], 540 - 234, 1);
  EXPECT_NEAR((*red)[3] + 1, 720, 1);
  // The backdrop fills the page from its corner, under the title's letters.
  EXPECT_NEAR((*yellow)[0], 0, 1);
  EXPECT_NEAR((*yellow)[3] + 1, 792, 1);
  const auto title = converted.find("Title");
  ASSERT_TRUE(title);
  bool inked = false;
  for (int x = static_cast<int>(title->x); x < static_cast<int>(title->right); ++x) {
    for (int y = static_cast<int>(title->y); y < static_cast<int>(title->y) + 8; ++y) {
      const auto colour = converted.pixel(1, x, y);
      inked = inked || (colour && (*colour)[0] < 120 && (*colour)[1] < 120 && (*colour)[2] < 120);
    }
  }
  EXPECT_TRUE(inked);
}

}  // namespace
}  // namespace word_wrap_e2e_test
}  // namespace kestrevane::parser::docx
