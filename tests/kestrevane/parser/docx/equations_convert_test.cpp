// A Word document with equations, converted to PDF by the driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../render/test_support.h"
#include "docx_fixture.h"

namespace kestrevane::parser::docx {
namespace {

namespace fs = std::filesystem;
using render::testing::run_command;

TEST(DocxEquations, ConvertToPdfInTheirPlace) {
  const std::string m = " xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"";
  const auto run = [](const std::string& text) { return "<m:r><m:t>" + text + "</m:t></m:r>"; };
  const std::string display = "<w:p><m:oMathPara" + m + "><m:oMath><m:f><m:num>" + run("1,5") +
                              "</m:num><m:den>" + run("2") + "</m:den></m:f>" + run("+") +
                              "<m:func><m:fName>" + run("sin") + "</m:fName><m:e>" + run("x") +
                              "</m:e></m:func></m:oMath></m:oMathPara></w:p>";
  const std::string inline_math = "<w:p><m:oMath" + m + ">" + run("a//b x2") + "</m:oMath></w:p>";
  const std::string body = testing::para("Before math") + display + inline_math + testing::para("After math");

  const render::testing::TempDir dir;
  const fs::path docx = dir.path() / "x.docx";
  render::testing::write_bytes(docx, testing::zip_parts(testing::word_package(body)));
  const auto converted =
      run_command("cd '" + dir.path().string() + "' && '" + std::string(QV_BIN) + "/qv' convert x.docx pdf 2>&1");
  ASSERT_EQ(converted.exit_code, 0) << converted.out;
  ASSERT_TRUE(fs::exists(dir.path() / "x.pdf")) << converted.out;

  if (!render::testing::tool_available("pdftotext")) GTEST_SKIP() << "pdftotext not installed";
  const auto text = run_command("pdftotext -layout '" + (dir.path() / "x.pdf").string() + "' - | tr -d ' \\n\\t\\f'");
  ASSERT_EQ(text.exit_code, 0);
  std::size_t at = 0;
  for (const char* piece : {"Beforemath", "1,5", "sin", "Aftermath"}) {
    const auto found = text.out.find(piece, at);
    ASSERT_NE(found, std::string::npos) << piece << " in " << text.out;
    at = found + std::string(piece).size();
  }
}

}  // namespace
}  // namespace kestrevane::parser::docx
