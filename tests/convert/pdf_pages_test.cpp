/*
 * Turns small hand-built PDFs into image files on disk and checks the names, sizes, pixels and
 * error texts that come out. A PDF string goes from make_pdf into a temporary folder, through
 * convert_pdf_to_images, and the result is read back with decode. The last three tests leave
 * rendering out: stage_three prepares staged files, and commit_page_set is given a move function
 * that fails at a chosen call. Many tests also compare the folder listing, because a stray staging
 * file or a half-saved set would not show in the returned result.
 */
#include "convert/pdf/pdf_pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/decode.h"
#include "convert/common/output.h"
#include "platform/files.h"
#include "../image/image_test_util.h"

namespace qv::convert {
namespace pdf_pages_test {
namespace {

using image::testing::TempDir;
using image::testing::write_file;

// Sizes are in points, 72 to the inch, so the defaults describe a US Letter page. The tests fill
// this by position, as in {300, 200, 90}, so the order of the fields matters.
struct TestPage {
  double width = 612;
  double height = 792;
  int rotate = 0;
};

// A PDF written out by hand: each page fills a 100 x 50 point rectangle at its lower
// left corner with black, so orientation shows in the pixels.
std::string make_pdf(const std::vector<TestPage>& pages) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  // The offset is noted before the object is appended, and the object number is the count of
  // offsets so far. The numbers therefore follow the order of the calls: the fixed references
  // below hold only while the catalog, the page tree and the content stream are written first, in
  // that order.
  auto object = [&](const std::string& body) {
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  const std::string content = "0 0 0 rg 0 0 100 50 re f";
  std::string kids;
  // Page objects start at 4 because 1 to 3 are taken. Three pages give "4 0 R 5 0 R 6 0 R "; no
  // pages give an empty /Kids array and a /Count of 0.
  for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(4 + i) + " 0 R ";
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  for (const TestPage& p : pages) {
    // to_string keeps six decimals, so a width of 8192.5 reaches the file as 8192.500000. All
    // pages share content stream 3, and the empty /Resources is enough because it uses no font or
    // image.
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(p.width) + " " + std::to_string(p.height) +
           "] /Rotate " + std::to_string(p.rotate) + " /Contents 3 0 R /Resources << >> >>");
  }
  // Taken before the table is appended, since startxref must give the position of the word "xref"
  // itself.
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t o : offsets) {
    char line[32];
    // A cross-reference entry must be exactly 20 bytes, so the space before the newline is needed:
    // 10 digits, space, 5 digits, space, n, space, newline.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// A failed decode is recorded but does not stop the test. The caller then gets an empty picture,
// so its size check fails too.
image::Picture decode(const std::filesystem::path& path) {
  auto picture = image::decode_image_file(path);
  EXPECT_TRUE(picture.ok()) << path << ": " << (picture ? "" : picture.error());
  return picture ? std::move(picture).value() : image::Picture{};
}

// The page suffix appears when the first number is above 1. The last number counts from zero while
// the name counts from one, so 12, 0, 9 gives p10. A middle number other than 0 goes in
// parentheses ahead of the page suffix, as in "report (2)-p1.png".
TEST(PageImageName, Forms) {
  struct Case {
    std::size_t n;
    std::uint32_t k;
    std::size_t i;
    const char* name;
  };
  const Case cases[] = {
      {1, 0, 0, "report.png"},       {1, 1, 0, "report (1).png"},   {3, 0, 0, "report-p1.png"},
      {12, 0, 9, "report-p10.png"},  {3, 2, 0, "report (2)-p1.png"}, {3, 99999, 2, "report (99999)-p3.png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pdf::page_image_name("/out", "report", "png", c.n, c.k, c.i), std::filesystem::path("/out") / c.name);
  }
}

TEST(PdfPages, LetterPageAtTwoPixelsPerPoint) {
  TempDir dir("pdf-pages");
  write_file(dir.path() / "scan.pdf", make_pdf({{612, 792, 0}}));
  auto out = pdf::convert_pdf_to_images(dir.path() / "scan.pdf", std::nullopt, "png", ResolvedCompression::none());
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->path, dir.path() / "scan.png");
  EXPECT_FALSE(out->note.has_value());
  EXPECT_EQ(out->quality, std::optional<std::uint8_t>(100));
  EXPECT_EQ(out->bytes, std::filesystem::file_size(out->path));
  const image::Picture page = decode(out->path);
  // 612 x 2 = 1224 and 792 x 2 = 1584. The black 100 x 50 point rectangle becomes 200 x 100
  // pixels, filling rows 1484 to 1583 at the left, so (10, 1580) lies inside it and (1200, 10)
  // well outside.
  EXPECT_EQ(page.size(), (image::ImageSize{1224, 1584}));
  // Black at the lower left (PDF's origin), white paper elsewhere.
  EXPECT_LT(image::testing::pixel(page, 10, 1580)[0], 20);
  EXPECT_GT(image::testing::pixel(page, 1200, 10)[0], 250);
  // The exact listing also shows that no staging file was left beside the output.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"scan.pdf", "scan.png"}));

  // Again: the name moves on, the first output stays.
  auto again = pdf::convert_pdf_to_images(dir.path() / "scan.pdf", std::nullopt, "png", ResolvedCompression::none());
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->path, dir.path() / "scan (1).png");
}

TEST(PdfPages, RotatedPageSwapsSides) {
  TempDir dir("pdf-pages");
  write_file(dir.path() / "turn.pdf", make_pdf({{300, 200, 90}}));
  auto out = pdf::convert_pdf_to_images(dir.path() / "turn.pdf", std::nullopt, "png", ResolvedCompression::none());
  ASSERT_TRUE(out.ok()) << out.error();
  const image::Picture page = decode(out->path);
  // A 300 x 200 point page turned by 90 degrees is 200 x 300, hence 400 x 600 pixels. The black
  // area turns with it and covers 100 x 200 pixels.
  EXPECT_EQ(page.size(), (image::ImageSize{400, 600}));
  // Turned a quarter clockwise, the lower left corner is now the upper left.
  EXPECT_LT(image::testing::pixel(page, 10, 10)[0], 20);
  EXPECT_GT(image::testing::pixel(page, 390, 590)[0], 250);
}

TEST(PdfPages, SeveralPagesAsOneSet) {
  TempDir dir("pdf-pages");
  write_file(dir.path() / "deck.pdf", make_pdf({{200, 100, 0}, {100, 200, 0}, {150, 150, 180}}));
  // One taken name is enough to move the whole set on: pages 1 and 3 were free under the plain
  // name, yet all three are saved under "deck (1)" so that the set stays together.
  write_file(dir.path() / "deck-p2.jpg", std::string("taken"));
  auto out = pdf::convert_pdf_to_images(dir.path() / "deck.pdf", std::nullopt, "jpg", ResolvedCompression::none());
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->path, dir.path() / "deck (1)-p1.jpg");
  EXPECT_EQ(out->note, std::optional<std::string>("3 pages saved as separate images"));
  EXPECT_EQ(out->quality, std::optional<std::uint8_t>(90));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"deck (1)-p1.jpg", "deck (1)-p2.jpg", "deck (1)-p3.jpg",
                                                     "deck-p2.jpg", "deck.pdf"}));
  // The reported size is the sum over the three files, while the reported path names just the
  // first.
  std::uint64_t total = 0;
  for (const char* name : {"deck (1)-p1.jpg", "deck (1)-p2.jpg", "deck (1)-p3.jpg"}) {
    total += std::filesystem::file_size(dir.path() / name);
  }
  EXPECT_EQ(out->bytes, total);
  // The second page is 100 x 200 points, the only upright one, so its size shows that the
  // numbering follows page order.
  EXPECT_EQ(decode(dir.path() / "deck (1)-p2.jpg").size(), (image::ImageSize{200, 400}));
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "deck-p2.jpg"), 5U);
}

TEST(PdfPages, ByteTargetReachesEveryPage) {
  TempDir dir("pdf-pages");
  write_file(dir.path() / "two.pdf", make_pdf({{612, 792, 0}, {612, 792, 0}}));
  auto out = pdf::convert_pdf_to_images(dir.path() / "two.pdf", std::nullopt, "jpg",
                                   ResolvedCompression::with_target(95, 8 * 1024));
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->note, std::optional<std::string>("2 pages saved as separate images"));
  ASSERT_TRUE(out->quality.has_value());
  EXPECT_LT(*out->quality, 95);
  // The 8 * 1024 byte target applies to each file by itself, not to the sum of both.
  for (const char* name : {"two-p1.jpg", "two-p2.jpg"}) EXPECT_LE(std::filesystem::file_size(dir.path() / name), 8192U);
}

// Most cases sit just past a limit: 301 pages against 300, and 8192.5 x 2 = 16385 pixels against
// 16384. In the last, 300 pages pass the page count, but 2000 x 1700 pixels is 3.4 megapixels a
// page and 1020 in all. Where page 2 is at fault, page 1 is good, so the listing check would
// reveal an image saved too early.
TEST(PdfPages, RefusalsWriteNothing) {
  struct Case {
    std::string pdf;
    std::string message;
  };
  const Case cases[] = {
      {make_pdf(std::vector<TestPage>(301)),
       "This PDF has 301 pages, exceeding the limit of 300 pages for image conversion. Please split it first."},
      {"this is not a PDF at all", "Couldn't open this PDF (it may be damaged or password-protected)."},
      {make_pdf({}), "This PDF has no pages."},
      {make_pdf({{612, 792, 0}, {8192.5, 100, 0}}),
       "Page 2 is too large to convert (16385 x 200 px when rendered; the limit is 16384 px per side)."},
      {make_pdf({{612, 792, 0}, {0, 100, 0}}), "Page 2 has invalid dimensions."},
      {make_pdf(std::vector<TestPage>(300, TestPage{1000, 850, 0})),
       "This PDF is too large to convert: its pages total more than 1000 megapixels when rendered."},
  };
  for (const Case& c : cases) {
    TempDir dir("pdf-pages");
    write_file(dir.path() / "in.pdf", c.pdf);
    auto out = pdf::convert_pdf_to_images(dir.path() / "in.pdf", std::nullopt, "png", ResolvedCompression::none());
    ASSERT_FALSE(out.ok()) << c.message;
    EXPECT_EQ(out.error(), c.message);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.pdf"}) << c.message;
  }
}

TEST(PdfPages, OversizedSourceIsRefusedBeforeReading) {
  TempDir dir("pdf-pages");
  write_file(dir.path() / "big.pdf", make_pdf({{612, 792, 0}}));
  // Pads a valid PDF to one byte more than 250 x 1024 x 1024 = 262,144,000. The excess is lost in
  // whole megabytes, which is why the message gives 250 MB for both the file and the limit.
  std::filesystem::resize_file(dir.path() / "big.pdf", 262'144'001);
  auto out = pdf::convert_pdf_to_images(dir.path() / "big.pdf", std::nullopt, "png", ResolvedCompression::none());
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), "PDF file size (250 MB) exceeds the safety limit of 250 MB.");
}

// Three staged pages in `dir`, each holding its page number.
std::vector<StagingFile> stage_three(const std::filesystem::path& dir) {
  std::vector<StagingFile> pages;
  for (int i = 1; i <= 3; ++i) {
    auto staging = allocate_staging_path(dir, "png");
    EXPECT_TRUE(staging.ok());
    EXPECT_TRUE(write_staging_bytes(staging->path(), std::to_string(i)).ok());
    EXPECT_TRUE(finish_staging_file(*staging).ok());
    // The record is moved into the vector because the staged file lives only as long as its
    // record, unless it is committed.
    pages.push_back(std::move(staging).value());
  }
  return pages;
}

TEST(CommitPageSet, FailureRollsTheWholeSetBack) {
  TempDir dir("pdf-pages");
  {
    // The inner block ends the life of these records before the folder is listed at the end of the
    // test.
    std::vector<StagingFile> pages = stage_three(dir.path());
    int calls = 0;
    auto move = [&](const std::filesystem::path& from, const std::filesystem::path& to) {
      // Any error other than a taken name ends the attempt, so no "doc (1)" name is tried here.
      if (++calls == 3) return platform::SysStatus::from_errno(EACCES);
      return platform::move_no_replace(from, to);
    };
    auto r = pdf::detail::commit_page_set(pages, dir.path(), "doc", "png", move);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), std::strerror(EACCES));
    EXPECT_EQ(calls, 5);  // two forward, the failure, two back
    for (const StagingFile& page : pages) {
      EXPECT_FALSE(page.committed());
      EXPECT_TRUE(std::filesystem::exists(page.path()));
    }
  }
  // Dropping the records removed the staged pages: the folder is as it was.
  EXPECT_TRUE(dir.entries().empty());
}

TEST(CommitPageSet, NameTakenMidwayMovesToTheNextAttempt) {
  TempDir dir("pdf-pages");
  std::vector<StagingFile> pages = stage_three(dir.path());
  int calls = 0;
  auto move = [&](const std::filesystem::path& from, const std::filesystem::path& to) {
    // Page 1 has already been moved when this fails. It must be taken back before the next name is
    // tried, or doc-p1.png would appear in the listing below.
    if (++calls == 2) return platform::SysStatus::from_errno(EEXIST);  // another process took doc-p2.png
    return platform::move_no_replace(from, to);
  };
  auto r = pdf::detail::commit_page_set(pages, dir.path(), "doc", "png", move);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->front(), dir.path() / "doc (1)-p1.png");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"doc (1)-p1.png", "doc (1)-p2.png", "doc (1)-p3.png"}));
}

TEST(CommitPageSet, FailedRollBackSaysSo) {
  TempDir dir("pdf-pages");
  std::vector<StagingFile> pages = stage_three(dir.path());
  int calls = 0;
  auto move = [&](const std::filesystem::path& from, const std::filesystem::path& to) {
    // Calls 1 and 2 really move files. Call 3 fails, and so do the calls meant to undo the first
    // two, so the error tells of the saved pages instead of giving the text for EIO.
    if (++calls >= 3) return platform::SysStatus::from_errno(EIO);
    return platform::move_no_replace(from, to);
  };
  auto r = pdf::detail::commit_page_set(pages, dir.path(), "doc", "png", move);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "couldn't complete the page set and couldn't roll it back; some pages were saved");
}

}  // namespace
}  // namespace pdf_pages_test
}  // namespace qv::convert
