// PDF to Word and PDF to Text of files that ask for far more work than their size: each
// is refused with its limit, the plain-text fallback does not run, nothing is written.
// qpdf's headers ask which PointerHolder era the code is written for.
#define POINTERHOLDER_TRANSITION 4

#include <gtest/gtest.h>

#include <string>

#include "../pdf_bombs.h"
#include "../test_folder.h"
#include "convert/converters.h"
#include "convert/pdf/pdf_page_work.h"
#include "convert/pdf_word/page_device.h"
#include "convert/richdoc/pdftext/page_text.h"
#include "pdftext_fixtures.h"

namespace qv::convert::richdoc {
namespace {

using convert::testing::bomb_page;
using convert::testing::form_tower;
using convert::testing::read_file;
using convert::testing::repeated;
using convert::testing::TestFolder;
using convert::testing::write_file;

using Route = base::Result<void> (*)(const path&, const path&);

// Runs each page through both routes and expects the same message word for word, since a limit has
// to reach the user unchanged whichever route met it.
TEST(PdfRoutesHostile, RefusedWithTheLimitAndNothingWritten) {
  struct Case {
    std::string name;
    std::string pdf;
    std::string message;
  };
  // Each page also shows text, so that a fallback, had it run, would have succeeded.
  const std::string text = "BT /F1 12 Tf 72 700 Td (Hello) Tj ET ";
  const std::string font = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";
  // The demands far exceed the bytes given. The inline image declares 60000 x 60000, which is 3600
  // megapixels, yet carries three bytes of data, so it has to be judged by its header. Tiles
  // stepping 0.01 across 612 x 792 points come to 61200 x 79200, about 4.8 billion.
  const Case cases[] = {
      {"a tower of 10^9 fills", form_tower(9, 10, text, font),
       "Page 1 of this PDF has more than 2000000 drawing operations, exceeding the safety limit."},
      {"10^6 saved states", bomb_page(text + repeated("q ", 1'000'000), font),
       "Page 1 of this PDF nests graphics states more than 1000 levels deep, exceeding the safety limit."},
      {"inline image of 60000 x 60000",
       bomb_page(text + "q 100 0 0 100 0 0 cm BI /W 60000 /H 60000 /CS /G /BPC 8 ID \x01\x02\x03 EI Q", font),
       "This PDF contains an image of 3600 megapixels, exceeding the safety limit of 50 megapixels."},
      {"tiles a hundredth of a point wide",
       bomb_page(text + "/Pattern cs /P0 scn 0 0 612 792 re f", font + " /Pattern << /P0 5 0 R >>",
                 {convert::testing::pdf_stream("0 0 0.01 0.01 re f", "/Type /Pattern /PatternType 1 /PaintType 1 "
                                                                     "/TilingType 1 /BBox [0 0 0.01 0.01] /XStep 0.01 "
                                                                     "/YStep 0.01 /Resources << >>")}),
       "Page 1 of this PDF takes more work to draw than the safety limit allows."},
  };
  for (const Case& c : cases) {
    for (Route route : {&testing::pdf_to_word_route, &pdf_to_text_with_fallback}) {
      // A new folder for each run keeps one route's output from being taken for the other's.
      TestFolder dir;
      write_file(dir / "in.pdf", c.pdf);
      // The output exists and is empty before the route runs, so the last check reads a real file
      // and anything written to it would show.
      write_file(dir / "out", "");
      const base::Result<void> result = route(dir / "in.pdf", dir / "out");
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_EQ(result.error(), c.message) << c.name;
      EXPECT_EQ(read_file(dir / "out"), "") << c.name;
    }
  }
}

// Reads the page without going through a route. The two pages differ only in the value passed to
// tiled_page, and both must be marked for a picture, but only the fine one may set the limit
// error. The charge therefore has to follow the number of tiles, not the mere presence of a
// pattern.
TEST(PdfRoutesHostile, TheDeviceChargesPatternTilesItDoesNotDraw) {
  const std::string coarse = convert::testing::tiled_page("4");
  const std::string fine = convert::testing::tiled_page("0.01");
  for (const auto& [pdf, refused] : {std::pair{coarse, false}, std::pair{fine, true}}) {
    const std::vector<std::uint8_t> bytes(pdf.begin(), pdf.end());
    auto document = pdf_word::PdfDocument::open_borrowed(bytes);
    ASSERT_TRUE(document.has_value());
    std::uint64_t decoded = 0;
    const pdf_word::PageContent content = pdf_word::read_page_content(*document, 0, {}, decoded);
    EXPECT_EQ(content.limit_error.has_value(), refused);
    EXPECT_TRUE(content.force_picture);
  }
}

TEST(PdfTextLimits, OperationsPerPage) {
  // A null decoder is a successful answer meaning no such font. The text is then skipped and the
  // content still passes, which leaves the operation count as the only thing that can fail.
  const FontLookup no_fonts = [](const std::string&) -> base::Result<const FontDecoder*> { return nullptr; };
  // BT, Tf, Tj and ET make four operations, and 96 path endings bring the count to exactly 100.
  // Operands are not counted.
  const std::string content = "BT /F1 12 Tf (a) Tj ET\n" + repeated("n\n", 96);  // 100 operations
  EXPECT_TRUE(content_text(content, no_fonts, 3, 100).ok());
  // One more operator makes 101. It has no line end after it, so an operator that closes the
  // content must be counted too. The page number 3 appears in the message just as it was passed.
  const base::Result<std::string> refused = content_text(content + "n", no_fonts, 3, 100);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "the content of page 3 has more than 100 operations, exceeding the safety limit");
}

}  // namespace
}  // namespace qv::convert::richdoc
