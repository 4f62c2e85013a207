// Whole conversions of Word documents through the built qv.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../render/test_support.h"
#include "docx_fixture.h"

namespace kestrevane::parser::docx {
namespace {

namespace fs = std::filesystem;
namespace rt = kestrevane::render::testing;

std::string run(const std::string& inner) { return "<w:r>" + inner + "</w:r>"; }
std::string text_run(const std::string& text) { return run("<w:t xml:space=\"preserve\">" + text + "</w:t>"); }
std::string field_char(const char* type) { return run(std::string("<w:fldChar w:fldCharType=\"") + type + "\"/>"); }

std::string list_para(const std::string& text, int level) {
  return testing::para(text, "<w:numPr><w:ilvl w:val=\"" + std::to_string(level) +
                                 "\"/><w:numId w:val=\"5\"/></w:numPr>");
}

std::string caption(const std::string& text) {
  return "<w:p>" + text_run("Figure ") + field_char("begin") +
         run("<w:instrText xml:space=\"preserve\"> SEQ Figure \\* ARABIC </w:instrText>") + field_char("separate") +
         text_run("7") + field_char("end") + text_run(text) + "</w:p>";
}

std::string page_text(const fs::path& pdf, int page) {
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
  parts["word/numbering.xml"] =
      "<?xml version=\"1.0\"?><w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:abstractNum w:abstractNumId=\"3\">"
      "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/>"
      "<w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl>"
      "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"lowerLetter\"/><w:lvlRestart w:val=\"1\"/>"
      "<w:lvlText w:val=\"%2)\"/><w:pPr><w:ind w:left=\"1440\" w:hanging=\"360\"/></w:pPr></w:lvl>"
      "</w:abstractNum><w:num w:numId=\"5\"><w:abstractNumId w:val=\"3\"/></w:num></w:numbering>";

  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "x.docx", testing::zip_parts(parts));
  const auto result = rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "x.docx").string() +
                                      "' pdf 2>&1");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const fs::path pdf = dir.path() / "x.pdf";
  const std::string first = page_text(pdf, 1);
  for (const char* expected : {"1. Alpha item", "a) Sub item", "2. Beta item", "Figure 1: A cat", "Figure 2: A dog",
                               "Inside control", "Before"}) {
    EXPECT_NE(first.find(expected), std::string::npos) << expected << "\n" << first;
  }
  EXPECT_EQ(first.find("After break"), std::string::npos) << first;
  EXPECT_NE(page_text(pdf, 2).find("After break"), std::string::npos);
  const auto info = rt::pdf_info(rt::read_bytes(pdf));
  ASSERT_TRUE(info);
  EXPECT_NE(info->find("612 x 792"), std::string::npos) << *info;
}

}  // namespace
}  // namespace kestrevane::parser::docx
