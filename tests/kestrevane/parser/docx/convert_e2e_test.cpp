// Whole conversions of Word documents through the built qv.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../../render/test_support.h"
#include "docx_fixture.h"

namespace kestrevane::parser::docx {
namespace {

namespace fs = std::filesystem;
namespace rt = kestrevane::render::testing;

std::string run(const std::string& inner) { return "<w:r>" + inner + "</w:r>"; }
std::string text_run(const std::string& text) { return run("<w:t xml:space=\"preserve\">" + text + "</w:t>"); }
std::string field_char(const char* type) { return run(std::string("<w:fldChar w:fldCharType=\"") + type + "\"/>"); }

// Number 5 is the w:numId that the list test defines in its numbering part; levels count from 0.
std::string list_para(const std::string& text, int level) {
  return testing::para(text, "<w:numPr><w:ilvl w:val=\"" + std::to_string(level) +
                                 "\"/><w:numId w:val=\"5\"/></w:numPr>");
}

// A complex field: the instruction stands between begin and separate, the stored result between
// separate and end. The stored result is 7 in every caption, so a converter that copies it instead
// of counting is caught.
std::string caption(const std::string& text) {
  return "<w:p>" + text_run("Figure ") + field_char("begin") +
         run("<w:instrText xml:space=\"preserve\"> SEQ Figure \\* ARABIC </w:instrText>") + field_char("separate") +
         text_run("7") + field_char("end") + text_run(text) + "</w:p>";
}

// `parts` as x.docx in `dir`, converted there by qv.
rt::CommandOutput convert_docx(const rt::TempDir& dir, const testing::Parts& parts) {
  rt::write_bytes(dir.path() / "x.docx", testing::zip_parts(parts));
  // Error output is merged into the captured text, so a failing check can print it. The PDF is
  // written beside the input, as x.pdf.
  return rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "x.docx").string() + "' pdf 2>&1");
}

std::string page_text(const fs::path& pdf, int page) {
  // The first and the last page are the same, which limits the output to one page.
  const std::string p = std::to_string(page);
  return rt::run_command("pdftotext -layout -f " + p + " -l " + p + " '" + pdf.string() + "' - 2>&1").out;
}

TEST(DocxConvert, ListsCaptionsControlsAndBreaksReachThePdf) {
  if (!rt::tool_available("pdftotext") || !rt::tool_available("pdfinfo")) GTEST_SKIP() << "poppler-utils missing";
  const std::string body =
      list_para("Alpha item", 0) + list_para("Sub item", 1) + list_para("Beta item", 0) + caption(": A cat") +
      caption(": A dog") + "<w:p><w:sdt><w:sdtPr/><w:sdtContent>" + text_run("Inside control") +
      "</w:sdtContent></w:sdt></w:p>" + "<w:p>" + text_run("Before") + run("<w:br w:type=\"page\"/>") +
      text_run("After break") + "</w:p>" +
      "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
      "w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\"/></w:sectPr>";
  testing::Parts parts = testing::word_package(body);
  // The number 5 used by the paragraphs points to the abstract list 3. Level 0 counts 1., 2. and
  // level 1 counts a), so the items read 1., a), 2.: the sub item does not disturb the outer
  // count.
  parts["word/numbering.xml"] =
      "<?xml version=\"1.0\"?><w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:abstractNum w:abstractNumId=\"3\">"
      "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/>"
      "<w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl>"
      "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"lowerLetter\"/><w:lvlRestart w:val=\"1\"/>"
      "<w:lvlText w:val=\"%2)\"/><w:pPr><w:ind w:left=\"1440\" w:hanging=\"360\"/></w:pPr></w:lvl>"
      "</w:abstractNum><w:num w:numId=\"5\"><w:abstractNumId w:val=\"3\"/></w:num></w:numbering>";

  const rt::TempDir dir;
  const auto result = convert_docx(dir, parts);
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const fs::path pdf = dir.path() / "x.pdf";
  const std::string first = page_text(pdf, 1);
  // The captions must read 1 and 2, counted afresh, and the text in the content control must not
  // be lost with its wrapper.
  for (const char* expected : {"1. Alpha item", "a) Sub item", "2. Beta item", "Figure 1: A cat", "Figure 2: A dog",
                               "Inside control", "Before"}) {
    EXPECT_NE(first.find(expected), std::string::npos) << expected << "\n" << first;
  }
  // The break sits in the middle of a paragraph, so the runs of one paragraph end up on two pages.
  EXPECT_EQ(first.find("After break"), std::string::npos) << first;
  EXPECT_NE(page_text(pdf, 2).find("After break"), std::string::npos);
  const auto info = rt::pdf_info(rt::read_bytes(pdf));
  ASSERT_TRUE(info);
  // Page sizes are given in twentieths of a point: 12240 / 20 is 612 and 15840 / 20 is 792.
  EXPECT_NE(info->find("612 x 792"), std::string::npos) << *info;
}

// A viewer opens whatever a link names: only web and mail addresses stay links.
TEST(DocxConvert, OnlyWebAndMailLinksReachThePdf) {
  if (!rt::tool_available("pdftotext") || !rt::tool_available("pdfinfo")) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    const char* target;
    bool linked;
  };
  // The scheme is matched without regard to case, so HTTP: is kept. A leading space, or the tab
  // that &#9; becomes in the middle of the word, must not hide a script scheme. A drive letter
  // looks like a scheme and is dropped as well, and so is a relative file name.
  const Case cases[] = {{"https://example.com/a", true}, {"HTTP://example.com/b", true},
                        {"mailto:someone@example.com", true}, {"file:///etc/passwd", false},
                        {"javascript:alert(1)", false}, {" JavaScript:alert(2)", false},
                        {"java&#9;script:alert(3)", false}, {"C:\\Windows\\notepad.exe", false},
                        {"report.docx", false}};
  std::string body;
  std::string rels;
  // The index ties each paragraph, its relationship and its visible text together, so a failure
  // can be traced to one target.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string id = "rIdL" + std::to_string(i);
    body += "<w:p><w:hyperlink r:id=\"" + id + "\">" + text_run("Link" + std::to_string(i)) + "</w:hyperlink></w:p>";
    rels += "<Relationship Id=\"" + id +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" Target=\"" +
            cases[i].target + "\" TargetMode=\"External\"/>";
  }
  testing::Parts parts = testing::word_package(body + testing::kLetterSection);
  std::string& document_rels = parts["word/_rels/document.xml.rels"];
  document_rels.insert(document_rels.rfind("</Relationships>"), rels);

  const rt::TempDir dir;
  const auto result = convert_docx(dir, parts);
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const fs::path pdf = dir.path() / "x.pdf";
  const std::string urls = rt::run_command("pdfinfo -url '" + pdf.string() + "' 2>&1").out;
  const std::string text = page_text(pdf, 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Dropping a link must not drop the words it was set on.
    EXPECT_NE(text.find("Link" + std::to_string(i)), std::string::npos) << "the text stays: " << cases[i].target;
  }
  std::size_t links = 0;
  // pdfinfo prints one row with the word Annotation for each link, so counting the word counts the
  // links.
  for (std::size_t at = urls.find("Annotation"); at != std::string::npos; at = urls.find("Annotation", at + 1)) ++links;
  std::size_t expected_links = 0;
  for (const Case& c : cases) {
    if (!c.linked) continue;
    ++expected_links;
    // The address must appear exactly as written, capitals in the scheme included.
    EXPECT_NE(urls.find(c.target), std::string::npos) << c.target << "\n" << urls;
  }
  // The count catches a forbidden link even if its address was rewritten on the way and a search
  // for the original text would miss it.
  EXPECT_EQ(links, expected_links) << urls;
}

// A main part with no body is a damaged file, not a blank page; an empty body is a blank
// document Word opens as one.
TEST(DocxConvert, AMainPartWithoutBodyIsRefused) {
  struct Case {
    const char* document;
    bool converts;
  };
  const Case cases[] = {
      {"", false},
      {"not XML at all", false},
      {"<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>",
       false},
      {"<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
       "<w:body/></w:document>",
       true},
  };
  for (const Case& c : cases) {
    testing::Parts parts = testing::word_package(testing::para("x"));
    // The main part is replaced as a whole; the rest of the package stays valid, so a refusal can
    // be put down to this part alone.
    parts["word/document.xml"] = c.document;
    const rt::TempDir dir;
    const auto result = convert_docx(dir, parts);
    EXPECT_EQ(result.exit_code == 0, c.converts) << c.document << "\n" << result.out;
    // A refused document must not leave a PDF behind, not even an empty one.
    EXPECT_EQ(fs::exists(dir.path() / "x.pdf"), c.converts) << c.document;
    if (c.converts) continue;
    EXPECT_NE(result.out.find("holds no document body"), std::string::npos) << result.out;
    // The message is meant for users, so the namespace of the code must not appear in it.
    EXPECT_EQ(result.out.find("kestrevane"), std::string::npos) << result.out;
  }
}

}  // namespace
}  // namespace kestrevane::parser::docx

namespace kestrevane::parser::docx {
namespace {

// A word as pdftotext reports it, in points with y growing down the page, so later lines have a
// larger y_min.
struct PdfWord {
  std::string text;
  double x_min = 0, y_min = 0, x_max = 0;
};

// Reads the word elements from the bounding box output in the order they are printed. The text is
// taken as it stands there, with entities such as &amp; left undecoded, so callers should use
// words without such characters.
std::vector<PdfWord> pdf_words(const fs::path& pdf) {
  const std::string out = rt::run_command("pdftotext -bbox '" + pdf.string() + "' - 2>&1").out;
  std::vector<PdfWord> words;
  const std::string open = "<word xMin=\"";
  for (std::size_t at = out.find(open); at != std::string::npos; at = out.find(open, at + 1)) {
    PdfWord w;
    double y_max = 0;
    // Four values must be read for the word to count. y_max is needed to match the whole tag but
    // is not kept.
    if (std::sscanf(out.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">", &w.x_min, &w.y_min,
                    &w.x_max, &y_max) != 4) {
      continue;
    }
    // The search for the closing bracket begins at this tag, and the word runs from there to the
    // next opening bracket.
    const std::size_t text = out.find('>', at) + 1;
    w.text = out.substr(text, out.find('<', text) - text);
    words.push_back(w);
  }
  return words;
}

// Aptos is not installed: its lines are as wide as Word's, each word at Aptos's own
// advances, and they break where those advances make them break, at Word's line pitch.
TEST(DocxConvert, AptosTextSetsAtAptosWidthsAndLinePitch) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  // Aptos Regular advances of 2048 units, as Word exports them.
  const std::map<char, int> advance = {{' ', 416},  {'a', 1088}, {'e', 1079}, {'i', 489},  {'l', 533}, {'m', 1747},
                                       {'n', 1129}, {'o', 1130}, {'r', 685},  {'s', 995}, {'t', 662}, {'u', 1144}};
  const std::vector<std::string> vocabulary = {"minimum", "aluminium", "tune",     "mail",   "lemon",
                                               "summit",  "rain",      "ultimate", "normal", "resume"};
  std::vector<std::string> text_words;
  std::string text;
  // 7 and 10 have no common factor, so the steps 0, 7, 4, 1 and so on reach all ten words before
  // repeating. The text has a fixed, mixed order without random numbers.
  for (int k = 0; k < 60; ++k) {
    text_words.push_back(vocabulary[(k * 7) % vocabulary.size()]);
    text += (k ? " " : "") + text_words.back();
  }
  const auto width = [&](const std::string& s) {
    double units = 0;
    // A letter outside the table makes at() throw, so new vocabulary needs its advances added
    // first.
    for (const char c : s) units += advance.at(c);
    // Size 22 is in half points, hence 11 pt. The word "rain" has 685 + 1088 + 489 + 1129 = 3391
    // units, which makes about 18.21 pt.
    return units * 11.0 / 2048.0;
  };
  const std::string body = "<w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr><w:r><w:rPr>"
                           "<w:rFonts w:ascii=\"Aptos\" w:hAnsi=\"Aptos\"/><w:sz w:val=\"22\"/></w:rPr><w:t>" +
                           text + "</w:t></w:r></w:p>" + testing::kLetterSection;
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "aptos.docx", testing::zip_parts(testing::word_package(body)));
  const auto result = rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "aptos.docx").string() +
                                      "' pdf 2>&1");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const std::vector<PdfWord> words = pdf_words(dir.path() / "aptos.pdf");
  // The loops below index the words by position, so a different count has to stop the test here.
  ASSERT_EQ(words.size(), text_words.size());

  // Greedy breaking at the table's advances over the 468 pt between the margins.
  std::vector<std::string> expected_lines;
  std::string line;
  for (const std::string& word : text_words) {
    const std::string longer = line.empty() ? word : line + " " + word;
    // The width is tried with the space and the next word included. The first word of a line is
    // taken without a test, so no empty line can arise.
    if (!line.empty() && width(longer) > 468.0) {
      expected_lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
  }
  // The loop stores a line when the next one starts, so the last line is still waiting here.
  expected_lines.push_back(line);

  std::vector<std::pair<std::size_t, std::size_t>> lines;  // first and last word of each PDF line
  for (std::size_t k = 0; k < words.size(); ++k) {
    // Words whose tops lie within 1 pt of each other belong to the same line; the expected pitch
    // of more than 13 pt is well above that.
    if (k == 0 || std::abs(words[k].y_min - words[k - 1].y_min) > 1.0) lines.emplace_back(k, k);
    lines.back().second = k;
  }
  ASSERT_EQ(lines.size(), expected_lines.size());
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::string got;
    for (std::size_t w = lines[k].first; w <= lines[k].second; ++w) got += (w > lines[k].first ? " " : "") + words[w].text;
    EXPECT_EQ(got, expected_lines[k]);
    // Measured from the left edge of the first word to the right edge of the last, so the spaces
    // count too. The ratio may be off by half a percent, about 2.3 pt on a full line of 468 pt.
    const double measured = words[lines[k].second].x_max - words[lines[k].first].x_min;
    EXPECT_NEAR(measured / width(expected_lines[k]), 1.0, 0.005) << expected_lines[k];
    if (k > 0) {
      // The pitch is 2500 units of 2048 at 11 pt, which is about 13.43 pt.
      EXPECT_NEAR(words[lines[k].first].y_min - words[lines[k - 1].first].y_min, 11.0 * 2500.0 / 2048.0, 0.05);
    }
  }
}

// A word wider than the line is broken at the right margin whatever its alphabet, every
// letter kept and none printed past the margin, as Word breaks it.
TEST(DocxConvert, OverlongWordsOfAnyAlphabetBreakAtTheMargin) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    const char* name;
    const char* letter;
  };
  // Apart from the ASCII one, each letter takes two bytes in UTF-8, so a break made by bytes
  // instead of letters would damage the text.
  const Case cases[] = {{"ASCII", "a"}, {"accented", "\xC3\xA9"}, {"Cyrillic", "\xD0\x96"}, {"Greek", "\xCE\xB1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string word;
    for (int i = 0; i < 200; ++i) word += c.letter;
    const rt::TempDir dir;
    const auto result = convert_docx(
        dir, testing::word_package("<w:p>" + text_run("Start " + word + " end") + "</w:p>" + testing::kLetterSection));
    ASSERT_EQ(result.exit_code, 0) << result.out;
    std::string letters;
    for (const PdfWord& w : pdf_words(dir.path() / "x.pdf")) {
      if (w.text == "Start" || w.text == "end") continue;
      // Each line of the broken word is reported as a word of its own. Joined in order, the pieces
      // must give the original again, which shows both lost and doubled letters.
      letters += w.text;
      // With 468 pt between equal margins on a page 612 pt wide, the right edge is at 540, and the
      // bound allows one point more.
      EXPECT_LT(w.x_max, 541.0) << "past the right margin";
    }
    EXPECT_EQ(letters, word);
  }
}

// A face drawn by a stand-in at a smaller size (Angsana New's small Latin) is measured at
// that size: a long token that fits the line stays whole; one that does not still breaks.
TEST(DocxConvert, LongTokensInAScaledStandInBreakOnlyWhenTheyOverrunTheLine) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  // The token has no space, so the line can only be filled by breaking inside it. It fits the line
  // once, while three copies in a row do not.
  const std::string token = "v8::internal::OrderedHashTable::OrderedHashSet::NextTableOffset+38102+00007FF630B18A36";
  struct Case {
    std::string word;
    bool whole;
  };
  const Case cases[] = {{token, true}, {token + token + token, false}};
  // The properties have to stand before the text inside the run, which is why the run is put
  // together here and not by text_run. Size 28 is 14 pt.
  const std::string rpr =
      "<w:rPr><w:rFonts w:ascii=\"Angsana New\" w:hAnsi=\"Angsana New\" w:cs=\"Angsana New\"/>"
      "<w:sz w:val=\"28\"/><w:szCs w:val=\"28\"/></w:rPr>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.whole);
    const rt::TempDir dir;
    const auto result = convert_docx(
        dir, testing::word_package("<w:p>" + run(rpr + "<w:t xml:space=\"preserve\">Start " + c.word + "</w:t>") +
                                   "</w:p>" + testing::kLetterSection));
    ASSERT_EQ(result.exit_code, 0) << result.out;
    std::string letters;
    std::size_t pieces = 0;
    for (const PdfWord& w : pdf_words(dir.path() / "x.pdf")) {
      if (w.text == "Start") continue;
      letters += w.text;
      // Counts the pieces the token was printed in: one means it was left whole.
      ++pieces;
      EXPECT_LT(w.x_max, 541.0) << "past the right margin";
    }
    // Whether broken or not, the token must come out with the same characters, with no hyphen
    // added at a break.
    EXPECT_EQ(letters, c.word);
    if (c.whole) {
      EXPECT_EQ(pieces, 1u) << "broken though it fits the line";
    } else {
      EXPECT_GE(pieces, 2u);
    }
  }
}

}  // namespace
}  // namespace kestrevane::parser::docx
