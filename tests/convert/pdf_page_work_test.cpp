// The work a PDF page asks for, counted before it is drawn, and the refusals of PDFs
// that ask for too much.
#include "convert/pdf/pdf_page_work.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/pdf/pdf_pages.h"
#include "../image/image_test_util.h"
#include "pdf_bombs.h"

namespace qv::convert {
namespace pdf_page_work_test {
namespace {

using image::testing::TempDir;
using image::testing::write_file;
using testing::bomb_page;
using testing::form_tower;
using testing::make_pdf;
using testing::pdf_stream;
using testing::repeated;

// The span only borrows the string's bytes, so the string must outlive every use of the result.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Returns the work of the first page only. ASSERT can't be used in a function that returns a
// value, so a failed measurement is recorded with EXPECT and a default PageWork is returned, which
// keeps the caller from reading an empty list.
pdf::PageWork measured(const std::string& pdf, const pdf::PageWorkLimits& limits = {}) {
  const auto pages = pdf::measure_pdf_pages(bytes_of(pdf), limits);
  EXPECT_TRUE(pages.has_value());
  if (!pages || pages->empty()) return {};
  return pages->front();
}

// Turns the check into text that can be compared: an empty string means the PDF was accepted,
// anything else is the refusal message.
std::string refusal(const std::string& pdf, const pdf::PageWorkLimits& limits = {}) {
  const base::Result<void> checked = pdf::check_pdf_page_work(bytes_of(pdf), limits);
  return checked ? "" : checked.error();
}

TEST(PdfPageWork, FormsCountEachTimeTheyAreDrawn) {
  // 10 Do on the page, 10 in each of two forms, and a fill of two operators at the bottom.
  const std::string pdf = form_tower(3, 10, "q ");
  const pdf::PageWork work = measured(pdf);
  // Read from the inside out: the fill is 2 operators (re and f), form 2 costs 10 + 10 * 2 = 30,
  // form 1 costs 10 + 10 * 30 = 310, and the page 1 + 10 + 10 * 310 = 3111.
  EXPECT_EQ(work.operators, 1 + 10 + 10 * (10 + 10 * (10 + 10 * 2)));
  EXPECT_EQ(work.form_nesting, 3U);
  EXPECT_EQ(work.state_nesting, 4U);  // the page's q and one saved state per form
  const std::uint64_t page = std::string("q ").size() + 60, form = 60, fill = 12;
  // content_bytes counts each stream once, 62 + 120 + 12 = 194, while drawn_bytes counts a stream
  // again for each drawing, 62 + 10 * (60 + 10 * (60 + 120)) = 18662. The two have separate
  // limits, since a small file can have a huge drawn size.
  EXPECT_EQ(work.content_bytes, page + 2 * form + fill);
  EXPECT_EQ(work.drawn_bytes, page + 10 * (form + 10 * (form + 10 * fill)));
}

TEST(PdfPageWork, FormDrawnInsideItselfCountsOnce) {
  // The interpreter skips a form met again while it is being drawn.
  const std::string pdf = bomb_page("/X Do", "/XObject << /X 5 0 R >>",
                                    {pdf_stream("/X Do /X Do", "/Type /XObject /Subtype /Form /BBox [0 0 1 1] "
                                                               "/Resources << /XObject << /X 5 0 R >> >>")});
  const pdf::PageWork work = measured(pdf);
  // One Do on the page and two inside the form. The inner two count as operators, but the form
  // isn't entered again, which is also what makes the count end.
  EXPECT_EQ(work.operators, 3U);
  EXPECT_EQ(work.form_nesting, 1U);
}

TEST(PdfPageWork, AnnotationAppearancesAreCounted) {
  const std::string pdf = make_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [5 0 R] >>",
      pdf_stream("0 0 1 1 re f"),
      "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N 6 0 R >> >>",
      pdf_stream(repeated("q Q ", 5), "/Type /XObject /Subtype /Form /BBox [0 0 10 10]"),
  });
  // Two operators come from the page content and ten from the annotation's normal appearance,
  // which is reached through /AP and not through any Do.
  EXPECT_EQ(measured(pdf).operators, 12U);
}

TEST(PdfPageWork, InlineImageDataIsReadPast) {
  // The data holds what would read as operators; the dictionary has an array among its values.
  const std::string pdf = bomb_page("q BI /W 70 /D [1 0] /H 3 /CS /G /BPC 8 ID " + std::string(210, 'q') + " EI Q");
  const pdf::PageWork work = measured(pdf);
  EXPECT_EQ(work.operators, 5U);  // q BI ID EI Q
  EXPECT_EQ(work.state_nesting, 1U);
  EXPECT_EQ(work.largest_inline_image, 210U);
}

TEST(PdfPageWork, PatternsGlyphsAndShadingsOfTheResourcesAreRead) {
  // The page content uses none of these resources, yet they are counted because the page's
  // resources list them. Extra objects start at number 5: the pattern is 5, the font 6, its glyph
  // procedures 7 and 8, and the shading 9.
  const std::string pdf = bomb_page(
      "0 0 1 1 re f", "/Pattern << /P0 5 0 R >> /Font << /T3 6 0 R >> /Shading << /Sh 9 0 R >>",
      {pdf_stream("q 0 0 1 1 re f Q n", "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1"),
       "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /FirstChar 97 /LastChar 98 "
       "/Widths [1 1] /Encoding << /Differences [97 /a /b] >> /CharProcs << /a 7 0 R /b 8 0 R >> >>",
       pdf_stream("1 0 d0 0 0 1 1 re f"), pdf_stream("1 0 d0 0 0 1 1 re f"),
       pdf_stream(std::string(100, 'x'), "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                                         "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0 1]")});
  const pdf::PageWork work = measured(pdf);
  // Page 2, pattern 5 (q re f Q n) and 3 for each glyph (d0 re f), 13 in all. The shading's data
  // isn't a content stream, so it adds its 100 bytes below but no operators.
  EXPECT_EQ(work.operators, 2U + 5U + 2 * 3U);
  EXPECT_EQ(work.content_bytes, 12U + 18U + 2 * 19U + 100U);
}

TEST(PdfPageWork, CountingStopsPastTheLimit) {
  pdf::PageWorkLimits limits;
  limits.operators = 1'000;
  const pdf::PageWork work = measured(bomb_page(repeated("n\n", 5'000)), limits);
  // Counting ends at the first operator past the limit. One over is enough to refuse the page, and
  // it keeps the measuring itself cheap however much content follows, so the number is not the
  // page's true total.
  EXPECT_EQ(work.operators, 1'001U);
}

TEST(PdfPageWork, Refusals) {
  struct Case {
    std::string name;
    std::string pdf;
    std::string message;  // empty: accepted
  };
  // Several cases sit right at a limit. The page's 999 saved states and one for each of two forms
  // make 1001. The blanks of the inflating page are exactly 32 MiB, so its fill operators push it
  // over, while the glyph procedure is one byte over by blanks alone. An inline image of 10000 x
  // 5000 is exactly 50 megapixels and passes; 60000 x 60000 is 3600 and fails on its stated size,
  // although it carries three bytes of data.
  const Case cases[] = {
      {"a tower of 10^9 fills", form_tower(9, 10),
       "Page 1 of this PDF has more than 2000000 drawing operations, exceeding the safety limit."},
      {"1000 saved states", bomb_page(repeated("q ", 1'000) + repeated("Q ", 1'000)), ""},
      {"1001 saved states", bomb_page(repeated("q ", 1'001)),
       "Page 1 of this PDF nests graphics states more than 1000 levels deep, exceeding the safety limit."},
      {"states saved in forms add up", form_tower(2, 1, repeated("q ", 999)),
       "Page 1 of this PDF nests graphics states more than 1000 levels deep, exceeding the safety limit."},
      {"64 forms deep", form_tower(64, 1), ""},
      {"65 forms deep", form_tower(65, 1),
       "Page 1 of this PDF draws forms inside forms more than 64 levels deep, exceeding the safety limit."},
      {"content inflating past 32 MiB", testing::inflating_page(33'554'432),
       "Page 1 of this PDF has more than 32 MB of content, exceeding the safety limit."},
      {"a glyph procedure inflating past 32 MiB",
       bomb_page("0 0 1 1 re f", "/Font << /T3 5 0 R >>",
                 {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs "
                  "<< /a 6 0 R >> >>",
                  pdf_stream(testing::deflated(std::string(33'554'433, ' ')), "/Filter /FlateDecode")}),
       "Page 1 of this PDF has more than 32 MB of content, exceeding the safety limit."},
      {"inline image of 10000 x 5000", testing::inline_image_page("10000", "5000"), ""},
      {"inline image of 60000 x 60000", testing::inline_image_page("60000", "60000"),
       "This PDF contains an image of 3600 megapixels, exceeding the safety limit of 50 megapixels."},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.pdf), c.message) << c.name;
}

TEST(PdfPageWork, DrawnBytesCountEachDrawing) {
  // One form of 1 MB drawn 300 times: 300 MB to decode while drawing, from a 1 MB file.
  const std::string pdf = bomb_page(repeated("/X Do ", 300), "/XObject << /X 5 0 R >>",
                  {pdf_stream(std::string(1'000'000, ' ') + "n", "/Type /XObject /Subtype /Form /BBox [0 0 1 1]")});
  EXPECT_EQ(refusal(pdf), "Page 1 of this PDF draws more than 256 MB of content, exceeding the safety limit.");
}

TEST(PdfPageWork, LaterPageNamedAndUnreadableFilePasses) {
  const std::string pdf = make_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R >>",
      pdf_stream("0 0 1 1 re f"),
      pdf_stream(repeated("q ", 1'001)),
  });
  EXPECT_EQ(refusal(pdf), "Page 2 of this PDF nests graphics states more than 1000 levels deep, exceeding the "
                          "safety limit.");
  // Bytes that can't be read as a PDF give no refusal here. An accepted result therefore says
  // nothing about whether the file is valid.
  EXPECT_EQ(refusal("not a PDF"), "");
}

TEST(DrawBudget, OperatorsAndTilesEachHaveALimit) {
  // The interpreter asks after about ten operators: each question costs ten.
  pdf::DrawBudget asked(100, 100);
  // Ten questions at ten each reach 100, which is the limit but not past it. The eleventh makes
  // 110 and asks for the abort.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(pdf::DrawBudget::abort_check(&asked));
  EXPECT_TRUE(pdf::DrawBudget::abort_check(&asked));
  EXPECT_TRUE(asked.charge_tiles(0));  // once over, it stays over

  pdf::DrawBudget tiled(100, 100);
  EXPECT_FALSE(tiled.charge_tiles(60));
  EXPECT_FALSE(tiled.charge_tiles(40));
  EXPECT_FALSE(pdf::DrawBudget::abort_check(&tiled));  // operators are counted apart
  EXPECT_TRUE(tiled.charge_tiles(1));
  pdf::DrawBudget huge(100, 100);
  // The count stops at one past the limit instead of adding up. A plain sum would wrap on the
  // second charge: 101 plus 2^64 - 1 is 100 again, which would look like a budget not yet
  // exceeded.
  EXPECT_TRUE(huge.charge_tiles(std::numeric_limits<std::uint64_t>::max()));
  EXPECT_EQ(huge.tiles_used(), 101U);
  EXPECT_TRUE(huge.charge_tiles(std::numeric_limits<std::uint64_t>::max()));
  EXPECT_EQ(huge.tiles_used(), 101U);
}

TEST(DrawBudget, PatternTiles) {
  // The arguments are two corners, x0, y0, x1, y1, with the far edge excluded: 10 columns by 20
  // rows. An empty or reversed range gives 0 rather than a negative count turned into a huge
  // unsigned one.
  EXPECT_EQ(pdf::pattern_tiles(0, 0, 10, 20), 200U);
  EXPECT_EQ(pdf::pattern_tiles(-5, -5, 5, 5), 100U);
  EXPECT_EQ(pdf::pattern_tiles(3, 0, 3, 20), 0U);
  EXPECT_EQ(pdf::pattern_tiles(5, 0, -5, 20), 0U);
  // The width of the full int range is 2^32 - 1, which overflows int, so the subtraction has to be
  // done in a wider type. The product of two such widths still fits in 64 bits.
  EXPECT_EQ(pdf::pattern_tiles(std::numeric_limits<int>::min(), std::numeric_limits<int>::min(),
                          std::numeric_limits<int>::max(), std::numeric_limits<int>::max()),
            0xFFFFFFFFULL * 0xFFFFFFFFULL);
}

// Each refused before any page is drawn, or as soon as drawing passes the budget; nothing
// is left in the folder.
TEST(PdfPagesHostile, RefusedWithTheLimitAndNothingSaved) {
  struct Case {
    std::string name;
    std::string pdf;
    std::string message;
  };
  // The first four are refused by what they contain or state. The tiled page has only a handful of
  // operators and passes that count, but filling 612 x 792 points with cells of 0.01 takes 61200 x
  // 79200 tiles, about 4.8 billion, so it is the drawing budget that stops it, with a different
  // message.
  const Case cases[] = {
      {"a tower of 10^9 fills", form_tower(9, 10),
       "Page 1 of this PDF has more than 2000000 drawing operations, exceeding the safety limit."},
      {"10^6 saved states", bomb_page(repeated("q ", 1'000'000) + "0 0 10 10 re f"),
       "Page 1 of this PDF nests graphics states more than 1000 levels deep, exceeding the safety limit."},
      {"content inflating to 64 MiB", testing::inflating_page(67'108'864),
       "Page 1 of this PDF has more than 32 MB of content, exceeding the safety limit."},
      {"inline image of 60000 x 60000", testing::inline_image_page("60000", "60000"),
       "This PDF contains an image of 3600 megapixels, exceeding the safety limit of 50 megapixels."},
      {"tiles a hundredth of a point wide", testing::tiled_page("0.01"),
       "Page 1 of this PDF takes more work to draw than the safety limit allows."},
  };
  for (const Case& c : cases) {
    // Each case gets its own folder, so a file left by one can't hide in or spoil the listing of
    // the next.
    TempDir dir("pdf-work");
    write_file(dir.path() / "in.pdf", c.pdf);
    auto out = pdf::convert_pdf_to_images(dir.path() / "in.pdf", std::nullopt, "png", ResolvedCompression::none());
    ASSERT_FALSE(out.ok()) << c.name;
    EXPECT_EQ(out.error(), c.message) << c.name;
    // The input must be the only entry: a refusal part way through drawing may leave neither a
    // finished image nor a staging file.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.pdf"}) << c.name;
  }
}

TEST(PdfPagesHostile, PatternOfOnePointCellsStillRenders) {
  TempDir dir("pdf-work");
  // The counterpart to the 0.01 case: cells of one point need 612 x 792 = 484704 tiles, and the
  // budget has to leave room for a pattern that fine.
  write_file(dir.path() / "in.pdf", testing::tiled_page("1"));
  auto out = pdf::convert_pdf_to_images(dir.path() / "in.pdf", std::nullopt, "png", ResolvedCompression::none());
  ASSERT_TRUE(out.ok()) << out.error();
}

}  // namespace
}  // namespace pdf_page_work_test
}  // namespace qv::convert
