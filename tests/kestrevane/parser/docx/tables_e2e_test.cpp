// A Word document with a merged table, a linked header and a page-numbered footer, through the built qv.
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
std::string field(const std::string& instruction, const std::string& cached) {
  return run("<w:fldChar w:fldCharType=\"begin\"/>") +
         run("<w:instrText xml:space=\"preserve\"> " + instruction + " </w:instrText>") +
         run("<w:fldChar w:fldCharType=\"separate\"/>") + text_run(cached) + run("<w:fldChar w:fldCharType=\"end\"/>");
}
std::string tc(const std::string& text, const std::string& tcpr = "") {
  return "<w:tc><w:tcPr>" + tcpr + "</w:tcPr>" + testing::para(text) + "</w:tc>";
}

std::string page_text(const fs::path& pdf, int page) {
  const std::string p = std::to_string(page);
  return rt::run_command("pdftotext -layout -f " + p + " -l " + p + " '" + pdf.string() + "' - 2>&1").out;
}

constexpr const char* kNs = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

TEST(DocxConvert, TablesHeadersAndPageNumbersReachThePdf) {
  if (!rt::tool_available("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  std::string borders = "<w:tblBorders>";
  for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
    borders += std::string("<w:") + side + " w:val=\"single\" w:sz=\"4\"/>";
  }
  borders += "</w:tblBorders>";
  const std::string table =
      "<w:tbl><w:tblPr>" + borders + "</w:tblPr><w:tblGrid><w:gridCol w:w=\"2880\"/><w:gridCol w:w=\"2880\"/>"
      "<w:gridCol w:w=\"2880\"/></w:tblGrid>"
      "<w:tr>" + tc("Wide heading", "<w:gridSpan w:val=\"2\"/>") + tc("Merged", "<w:vMerge w:val=\"restart\"/>") +
      "</w:tr><w:tr>" + tc("Alpha") + tc("Beta") + tc("", "<w:vMerge/>") +
      "</w:tr><w:tr>" + tc("Orphan", "<w:vMerge/>") + tc("Gamma") + tc("Delta") +
      "</w:tr><w:tr>" + tc("Huge span", "<w:gridSpan w:val=\"4000000000\"/>") + "</w:tr></w:tbl>";
  const std::string body =
      testing::para("Before the table") + table + "<w:p>" + run("<w:br w:type=\"page\"/>") +
      text_run("Second page") + "</w:p>" +
      "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH\"/>"
      "<w:footerReference w:type=\"default\" r:id=\"rIdF\"/><w:pgSz w:w=\"12240\" w:h=\"15840\"/>"
      "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" "
      "w:footer=\"720\"/></w:sectPr>";
  testing::Parts parts = testing::word_package(body);
  const std::string rels = parts["word/_rels/document.xml.rels"];
  parts["word/_rels/document.xml.rels"] =
      rels.substr(0, rels.rfind("</Relationships>")) +
      "<Relationship Id=\"rIdH\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
      "Target=\"header1.xml\"/>"
      "<Relationship Id=\"rIdF\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
      "Target=\"footer1.xml\"/>"
      "<Relationship Id=\"rIdL\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
      "Target=\"http://www.example.com\" TargetMode=\"External\"/></Relationships>";
  parts["word/header1.xml"] = std::string("<w:hdr ") + kNs + "><w:p><w:hyperlink r:id=\"rIdL\">" +
                              text_run("www.example.com") + "</w:hyperlink></w:p></w:hdr>";
  parts["word/footer1.xml"] = std::string("<w:ftr ") + kNs + "><w:p>" + text_run("Page ") + field("PAGE", "9") +
                              text_run(" of ") + field("NUMPAGES", "9") + "</w:p></w:ftr>";

  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "x.docx", testing::zip_parts(parts));
  const auto result = rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "x.docx").string() +
                                      "' pdf 2>&1");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const fs::path pdf = dir.path() / "x.pdf";
  const std::string first = page_text(pdf, 1);
  const std::string second = page_text(pdf, 2);
  for (const char* expected : {"Wide heading", "Merged", "Alpha", "Beta", "Orphan", "Gamma", "Delta", "Huge span",
                               "www.example.com", "Page 1 of 2"}) {
    EXPECT_NE(first.find(expected), std::string::npos) << expected << "\n" << first;
  }
  // The orphan continue cell keeps its own column, left of Gamma and Delta.
  const std::size_t orphan_line = first.find("Orphan");
  ASSERT_NE(orphan_line, std::string::npos);
  EXPECT_LT(orphan_line, first.find("Gamma"));
  EXPECT_EQ(first.find('9'), std::string::npos) << first;
  EXPECT_NE(second.find("Page 2 of 2"), std::string::npos) << second;
  EXPECT_NE(second.find("www.example.com"), std::string::npos) << second;
}

}  // namespace
}  // namespace kestrevane::parser::docx
