/*
 * Runs the typst subcommand of the qv binary as a child process and checks its exit code, its
 * printed text and the files it leaves. Inputs come from the fixtures or are written into a
 * TempDir, and their paths reach the shell through quoted() and run_qv(). The tests tell three
 * outcomes apart: 0 for a written PDF, 1 for a failed compilation and 2 for arguments that cannot
 * be used.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace kestrevane::render {
namespace {

namespace fs = std::filesystem;

std::string qv() { return std::string(QV_BIN) + "/qv"; }
// Single quotes keep spaces and shell characters literal, so the path itself must not contain a
// single quote.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// run_command captures standard output alone; the redirection brings error messages into
// result.out as well.
testing::CommandOutput run_qv(const std::string& args) { return testing::run_command(qv() + " typst " + args + " 2>&1"); }

std::size_t entries(const fs::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

TEST(QvTypst, CompilesWithThePicturesOfTheInputFolder) {
  const testing::TempDir out;
  const fs::path pdf = out.path() / "doc.pdf";
  const auto result = run_qv(quoted(fs::path(QV_FIXTURES) / "typst/picture_folder/doc.typ") + " " + quoted(pdf));
  ASSERT_EQ(result.exit_code, 0) << result.out;
  // The PDF goes to a folder of its own, so one entry means that nothing else was left beside it.
  EXPECT_EQ(entries(out.path()), 1u);
  if (!testing::tool_available("pdfinfo")) GTEST_SKIP() << "pdfinfo not installed";
  const auto info = testing::pdf_info(testing::read_bytes(pdf));
  ASSERT_TRUE(info);
  EXPECT_NE(info->find("Page    1 size:  200 x 100 pts"), std::string::npos) << *info;
}

TEST(QvTypst, FailurePrintsTheErrorAndLeavesNoFile) {
  const testing::TempDir dir;
  // Two errors in one source: the plus sign has no right operand and the call is never closed. The
  // message joins them with a semicolon.
  testing::write_bytes(dir.path() / "bad.typ", testing::bytes_of("#let f(x) = x +\n#g(\n"));
  const auto result = run_qv(quoted(dir.path() / "bad.typ") + " " + quoted(dir.path() / "bad.pdf"));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "Typst compilation failed: expected expression; unclosed delimiter\n");
  // The one entry is bad.typ itself, so neither a PDF nor a partial file was written.
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(QvTypst, LinkedPicturesAreNotServed) {
  const testing::TempDir dir;
  testing::write_bytes(dir.path() / "doc.typ", testing::bytes_of("#image(\"link.png\")"));
  // The link's target is a fixture that exists, so the refusal comes from the link and not from a
  // dangling target.
  fs::create_symlink(fs::path(QV_FIXTURES) / "typst/picture_folder/pixel.png", dir.path() / "link.png");
  const auto result = run_qv(quoted(dir.path() / "doc.typ") + " " + quoted(dir.path() / "doc.pdf"));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "Typst compilation failed: file not found (searched at link.png)\n");
}

TEST(QvTypst, PdfAOption) {
  const testing::TempDir dir;
  testing::write_bytes(dir.path() / "doc.typ", testing::bytes_of("Archived"));
  const auto result = run_qv(quoted(dir.path() / "doc.typ") + " " + quoted(dir.path() / "doc.pdf") + " --pdf-a");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const auto pdf = testing::read_bytes(dir.path() / "doc.pdf");
  EXPECT_NE(std::string(pdf.begin(), pdf.end()).find("pdfaid:part"), std::string::npos);
}

TEST(QvTypst, BadArgumentsShowTheUsage) {
  // No argument, one path too few, and an unknown flag after two paths.
  for (const char* args : {"", "only-one.typ", "a.typ b.pdf --unknown"}) {
    const auto result = run_qv(args);
    EXPECT_EQ(result.exit_code, 2) << args;
    EXPECT_NE(result.out.find("usage: qv typst"), std::string::npos) << args;
  }
}

}  // namespace
}  // namespace kestrevane::render
