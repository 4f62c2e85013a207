// Conversions whose converter step runs in the helper program: what it answers comes
// back as an in-process run's would, and a child that is stopped or killed by its limits
// leaves nothing in the folder and says why.
#include "convert/child/child_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>

#include "../image/image_test_util.h"
#include "../kestrevane/parser/xlsx/xlsx_fixture.h"
#include "convert/job.h"
#include "image/encode.h"
#include "pdf_fixture.h"
#include "test_folder.h"
#include "loaded_libraries.h"

namespace qv::convert {
namespace {

namespace fs = std::filesystem;
using testing::TestFolder;
using testing::write_file;

const fs::path kHelper = fs::path(QV_BIN) / "quintavellora-convert";

child::ChildSetup setup_with(child::ChildLimits limits, std::stop_token stop = {}) { return child::ChildSetup{kHelper, limits, stop}; }

child::ChildSetup roomy() { return setup_with(child::default_child_limits()); }

void write_png(const fs::path& path) {
  const base::Result<image::Bytes> png = image::encode_png(image::testing::blocks(64, 48));
  ASSERT_TRUE(png.ok());
  image::testing::write_file(path, *png);
}

std::string csv_of_rows(int rows) {
  std::string csv = "name,amount,when\n";
  for (int r = 0; r < rows; ++r) csv += "item " + std::to_string(r) + "," + std::to_string(r * 7) + ",2024-01-02\n";
  return csv;
}

TEST(ChildConversion, ResultsAndQualityComeBackFromTheChild) {
  TestFolder dir;
  write_png(dir / "pic.png");
  write_file(dir / "table.csv", csv_of_rows(30));
  const std::optional<CompressOptions> quality_50 = CompressOptions{std::nullopt, 50};

  const base::Result<ConvertOutput> jpeg = child::convert_file_in_child(roomy(), dir / "pic.png", std::nullopt, "jpg", quality_50);
  ASSERT_TRUE(jpeg.ok()) << jpeg.error();
  EXPECT_EQ(jpeg->path, dir / "pic.jpg");
  EXPECT_EQ(jpeg->quality, std::optional<std::uint8_t>(50));
  EXPECT_EQ(testing::read_file(jpeg->path).substr(0, 2), "\xFF\xD8");

  const base::Result<ConvertOutput> pdf = convert_file_in_child(roomy(), dir / "table.csv", std::nullopt, "pdf", {});
  ASSERT_TRUE(pdf.ok()) << pdf.error();
  EXPECT_EQ(testing::read_file(pdf->path).substr(0, 5), "%PDF-");
  EXPECT_EQ(dir.names(), (std::set<std::string>{"pic.png", "pic.jpg", "table.csv", "table.pdf"}));
}

// A file the converter refuses gets the converter's own words, not the child's.
TEST(ChildConversion, AConverterRefusalReadsAsItDoesInProcess) {
  TestFolder dir;
  write_file(dir / "broken.png", "\x89PNG\r\n\x1a\n not a png");
  write_file(dir / "letter.docx", "PK");
  for (const char* source : {"broken.png", "letter.docx"}) {
    SCOPED_TRACE(source);
    const std::string target = std::string(source) == "broken.png" ? "jpg" : "pdf";
    const base::Result<ConvertOutput> here = convert_file(dir / source, std::nullopt, target, std::nullopt);
    const base::Result<ConvertOutput> child = child::convert_file_in_child(roomy(), dir / source, std::nullopt, target, {});
    ASSERT_FALSE(here.ok());
    ASSERT_FALSE(child.ok());
    EXPECT_EQ(child.error(), here.error());
    EXPECT_NE(child.error(), kTooComplexMessage);
  }
  EXPECT_EQ(dir.names(), (std::set<std::string>{"broken.png", "letter.docx"}));
}

// Killed by its time, its memory or a stop: the staging file goes and the answer names
// the file as too much to convert.
TEST(ChildConversion, AChildEndedByItsLimitsLeavesNoFileAndSaysWhy) {
  TestFolder dir;
  write_file(dir / "table.csv", csv_of_rows(400));
  std::stop_source stopped;
  stopped.request_stop();
  struct Case {
    const char* name;
    child::ChildSetup setup;
  };
  const Case cases[] = {
      {"wall clock", setup_with(child::ChildLimits{child::default_child_limits().address_space_bytes, std::chrono::milliseconds(1)})},
      {"memory", setup_with(child::ChildLimits{std::uint64_t{1} << 20, std::chrono::minutes(5)})},
      {"resident memory", setup_with(child::ChildLimits{child::default_child_limits().address_space_bytes, std::chrono::minutes(5),
                                                 std::uint64_t{1} << 20})},
      {"stop", setup_with(child::default_child_limits(), stopped.get_token())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const base::Result<ConvertOutput> out = child::convert_file_in_child(c.setup, dir / "table.csv", std::nullopt, "pdf", {});
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), std::string("CSV to PDF failed for table.csv: ") + kTooComplexMessage);
    EXPECT_EQ(dir.names(), std::set<std::string>{"table.csv"});
  }
}

std::string two_page_pdf() {
  return testing::make_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 5 0 R >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 5 0 R >>",
      "<< /Length 23 >>\nstream\n0 0 1 rg 10 10 50 50 re f\nendstream",
  });
}

// Pages to pictures run the third-party PDF decoder, so they too run in the helper: its
// answer comes back whole, and its limits end it as they end any other conversion.
TEST(ChildConversion, PdfPagesBecomePicturesInTheChild) {
  TestFolder dir;
  write_file(dir / "deck.pdf", two_page_pdf());
  const base::Result<ConvertOutput> pages = child::convert_file_in_child(roomy(), dir / "deck.pdf", std::nullopt, "png", {});
  ASSERT_TRUE(pages.ok()) << pages.error();
  EXPECT_EQ(pages->note, std::optional<std::string>("2 pages saved as separate images"));
  EXPECT_EQ(testing::read_file(pages->path).substr(1, 3), "PNG");
  EXPECT_EQ(dir.names().size(), 3u);

  TestFolder limited;
  write_file(limited / "deck.pdf", two_page_pdf());
  std::stop_source stopped;
  stopped.request_stop();
  const child::ChildLimits one_millisecond{child::default_child_limits().address_space_bytes, std::chrono::milliseconds(1)};
  for (const child::ChildSetup& setup : {setup_with(one_millisecond), setup_with(child::default_child_limits(), stopped.get_token())}) {
    const base::Result<ConvertOutput> out = convert_file_in_child(setup, limited / "deck.pdf", std::nullopt, "png", {});
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), std::string("PDF to PNG failed for deck.pdf: ") + kTooComplexMessage);
    EXPECT_EQ(limited.names(), std::set<std::string>{"deck.pdf"});
  }
}

// Office documents to PDF start the helper that carries only the office package; every
// other request, and those requests when that helper is missing, the general one.
TEST(ChildConversion, OfficeDocumentsToPdfGoToTheOfficeHelper) {
  TestFolder dir;
  const fs::path general = dir / "helper";
  const fs::path office = dir / "helper-office";
  write_file(general, "");
  write_file(office, "");
  fs::permissions(general, fs::perms::owner_all);
  fs::permissions(office, fs::perms::owner_all);
  const auto request = [](std::string ext, std::string target) {
    DispatchRequest r;
    r.ext = std::move(ext);
    r.target = std::move(target);
    return r;
  };
  DispatchRequest compressed = request("docx", "pdf");
  compressed.compression = ResolvedCompression::quality_only(60);
  DispatchRequest compress_row = request("pptx", "pdf");
  compress_row.compress_row = true;
  struct Case {
    const char* what;
    DispatchRequest request;
    bool office_helper;
  };
  const Case cases[] = {
      {"Word", request("docx", "pdf"), true},
      {"PowerPoint", request("pptx", "pdf"), true},
      {"Excel", request("xlsx", "pdf"), true},
      {"Excel with macros", request("xlsm", "pdf"), true},
      {"old Excel", request("xls", "pdf"), false},
      {"Word to text", request("docx", "txt"), false},
      {"PDF to Word", request("pdf", "docx"), false},
      {"compressed afterwards", compressed, false},
      {"the compress row", compress_row, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(child::helper_for(general, c.request), c.office_helper ? office : general);
  }
  fs::permissions(office, fs::perms::none);
  EXPECT_EQ(child::helper_for(general, request("docx", "pdf")), general);
  fs::remove(office);
  EXPECT_EQ(child::helper_for(general, request("docx", "pdf")), general);
}

// A document's conversion is held to 1 GiB, a picture's or a PDF's to the general bound,
// which the largest picture the picture limits admit needs; a tighter or no bound is kept.
TEST(ChildConversion, DocumentsAreHeldCloserThanPicturesAndPdfs) {
  const child::ChildLimits limits = child::default_child_limits();
  const std::uint64_t one_gib = std::uint64_t{1} << 30;
  ASSERT_GT(limits.resident_bytes, one_gib);
  const auto request = [](std::string ext, std::string target, bool image = false) {
    DispatchRequest r;
    r.ext = std::move(ext);
    r.target = std::move(target);
    r.image_source = image;
    return r;
  };
  DispatchRequest compress_row = request("pptx", "pptx");
  compress_row.compress_row = true;
  struct Case {
    const char* what;
    DispatchRequest request;
    std::uint64_t bound;
  };
  const Case cases[] = {
      {"Excel to PDF", request("xlsx", "pdf"), one_gib},
      {"Word to Markdown", request("docx", "md"), one_gib},
      {"CSV to PDF", request("csv", "pdf"), one_gib},
      {"a compressed deck", compress_row, one_gib},
      {"PNG to JPEG", request("png", "jpg", true), limits.resident_bytes},
      {"PDF to Word", request("pdf", "docx"), limits.resident_bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(child::resident_bound_for(limits, c.request), c.bound);
  }
  child::ChildLimits tight = limits;
  tight.resident_bytes = std::uint64_t{1} << 20;
  EXPECT_EQ(child::resident_bound_for(tight, request("xlsx", "pdf")), tight.resident_bytes);
  tight.resident_bytes = 0;
  EXPECT_EQ(child::resident_bound_for(tight, request("xlsx", "pdf")), 0u);
}

// The office helper starts without the PDF readers and qpdf (and what they bring), which
// took two thirds of the general helper's start-up; the general helper maps them all.
TEST(ChildConversion, TheOfficeHelperStartsWithoutThePdfLibraries) {
  const std::string office = qv::test_support::loaded_libraries(fs::path(QV_BIN) / "quintavellora-convert-office");
  const std::string general = qv::test_support::loaded_libraries(kHelper);
  ASSERT_NE(office.find("libc.so"), std::string::npos) << office;
  for (const char* library : {"libpoppler", "libqpdf", "libgnutls", "libnss3"}) {
    SCOPED_TRACE(library);
    EXPECT_EQ(office.find(library), std::string::npos);
    EXPECT_NE(general.find(library), std::string::npos);
  }
  // Each loaded when a document first needs it.
  for (const char* library : {"libfontconfig", "libtiff", "libicuuc", "libgif", "libwebp", "libgumbo", "libfreexl"}) {
    SCOPED_TRACE(library);
    EXPECT_EQ(office.find(library), std::string::npos);
  }
}

// The office helper writes the PDF the general helper writes.
TEST(ChildConversion, TheOfficeHelperWritesWhatTheGeneralHelperWrites) {
  TestFolder dir;
  // The general helper under a name with no office helper beside it.
  fs::create_directory(dir / "alone");
  fs::create_symlink(kHelper, dir / "alone" / "helper");
  const child::ChildSetup general{dir / "alone" / "helper", child::default_child_limits(), {}};
  // Past 300 pages the pages are exported in parts, which the office helper joins with the
  // module it loads for that.
  kestrevane::parser::xlsx::testing::Fixture many;
  for (int s = 1; s <= 301; ++s) {
    const std::string number = std::to_string(s);
    std::string body = R"(<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>sheet )";
    body.append(number).append("</t></is></c></row></sheetData>");
    many.sheets.push_back({std::string(1, 'S').append(number), std::move(body), ""});
  }
  const std::vector<std::uint8_t> many_bytes = many.bytes();
  write_file(dir / "many.xlsx", std::string(many_bytes.begin(), many_bytes.end()));
  const fs::path fixtures(QV_FIXTURES);
  for (const fs::path& source :
       {fixtures / "word" / "report.docx", fixtures / "tables" / "sheet.xlsx", dir / "many.xlsx"}) {
    SCOPED_TRACE(source.filename().string());
    fs::create_directory(dir / "office");
    fs::create_directory(dir / "general");
    const base::Result<ConvertOutput> office = child::convert_file_in_child(roomy(), source, dir / "office", "pdf", {});
    const base::Result<ConvertOutput> other = convert_file_in_child(general, source, dir / "general", "pdf", {});
    ASSERT_TRUE(office.ok()) << office.error();
    ASSERT_TRUE(other.ok()) << other.error();
    EXPECT_EQ(testing::read_file(office->path).substr(0, 5), "%PDF-");
    EXPECT_EQ(testing::read_file(office->path), testing::read_file(other->path));
    fs::remove_all(dir / "office");
    fs::remove_all(dir / "general");
  }
}

// The helper is waited for after the job has kept what it wrote, yet before the
// conversion returns, whether it converted or refused: none is left running or unreaped.
TEST(ChildConversion, AnAnsweredHelperIsWaitedForBeforeTheConversionReturns) {
  TestFolder dir;
  write_file(dir / "letter.docx", "PK");
  const fs::path fixtures(QV_FIXTURES);
  for (const fs::path& source : {fixtures / "word" / "report.docx", dir / "letter.docx"}) {
    SCOPED_TRACE(source.filename().string());
    const base::Result<ConvertOutput> out = child::convert_file_in_child(roomy(), source, dir.path(), "pdf", {});
    EXPECT_EQ(out.ok(), source.filename() == "report.docx");
    int status = 0;
    errno = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
  EXPECT_EQ(dir.names(), (std::set<std::string>{"letter.docx", "report.pdf"}));
}

TEST(ChildConversion, AMissingHelperIsAnsweredAndLeavesNothing) {
  TestFolder dir;
  write_png(dir / "pic.png");
  const child::ChildSetup setup{dir / "no-such-helper", child::default_child_limits(), {}};
  const base::Result<ConvertOutput> out = child::convert_file_in_child(setup, dir / "pic.png", std::nullopt, "jpg", {});
  ASSERT_FALSE(out.ok());
  EXPECT_TRUE(out.error().starts_with("PNG to JPG failed for pic.png: Couldn't start the conversion")) << out.error();
  EXPECT_EQ(dir.names(), std::set<std::string>{"pic.png"});
}

// A helper that crashes, whatever its signal, is not called out of room: no limit of ours
// ended it.
TEST(ChildConversion, AChildThatCrashesSaysTheConversionStopped) {
  TestFolder dir;
  write_file(dir / "table.csv", csv_of_rows(10));
  for (const char* signal : {"SEGV", "ABRT", "KILL"}) {
    SCOPED_TRACE(signal);
    const fs::path helper = dir / "helpers" / signal;
    fs::create_directories(helper.parent_path());
    write_file(helper, std::string("#!/bin/sh\nkill -") + signal + " $$\n");
    fs::permissions(helper, fs::perms::owner_all);
    const child::ChildSetup setup{helper, child::default_child_limits(), {}};
    const base::Result<ConvertOutput> out = child::convert_file_in_child(setup, dir / "table.csv", std::nullopt, "pdf", {});
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), "CSV to PDF failed for table.csv: The conversion stopped unexpectedly.");
  }
  fs::remove_all(dir / "helpers");
  EXPECT_EQ(dir.names(), std::set<std::string>{"table.csv"});
}

}  // namespace
}  // namespace qv::convert
