/*
 * Limits on file size, on the pixels of images inside a PDF and on the size of a rendered page are
 * tested at their edges. Most checks run from tables of inputs and exact messages, in which an
 * empty message or a non-zero pixel count means the input passes. The figures in the messages are
 * rounded down, so a value just past a limit can read the same as the limit itself.
 */
#include "convert/guards/security.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "pdf_fixture.h"
#include "test_folder.h"

namespace qv::convert {
namespace {

namespace fs = std::filesystem;
using testing::TestFolder;

// The span only views the string's bytes, so the string must live until the guard returns; a
// temporary passed in the same expression does.
base::Result<void> check_pdf(const std::string& pdf) {
  return guards::check_pdf_image_sizes(std::span(reinterpret_cast<const std::uint8_t*>(pdf.data()), pdf.size()));
}

TEST(CheckFileSize, LimitIsInclusiveAndSizesAreWholeMebibytes) {
  TestFolder dir;
  struct Case {
    std::uint64_t size;
    std::uint64_t limit;
    const char* label;
    const char* error;  // empty: passes
  };
  // The limit is 250 x 1,048,576 = 262,144,000 bytes. One byte more is refused, yet still reads
  // "250 MB" because the division drops the remainder; a single byte reads "0 MB". The label goes
  // into the message as given, hence "File file size".
  const Case cases[] = {
      {262'144'000, 262'144'000, "PDF", ""},
      {262'144'001, 262'144'000, "PDF", "PDF file size (250 MB) exceeds the safety limit of 250 MB."},
      {314'572'800, 262'144'000, "File", "File file size (300 MB) exceeds the safety limit of 250 MB."},
      {0, 0, "Image", ""},
      {1, 0, "spreadsheet", "spreadsheet file size (0 MB) exceeds the safety limit of 0 MB."},
  };
  for (const Case& c : cases) {
    const fs::path file = dir / "f.bin";
    testing::write_file(file, "");
    fs::resize_file(file, c.size);  // sparse: no real disk space
    base::Result<void> checked = guards::check_file_size(file, c.limit, c.label);
    if (std::string(c.error).empty()) {
      EXPECT_TRUE(checked.ok()) << c.size;
    } else {
      ASSERT_FALSE(checked.ok()) << c.size;
      EXPECT_EQ(checked.error(), c.error);
    }
  }
  base::Result<void> missing = guards::check_file_size(dir / "missing", 10, "PDF");
  ASSERT_FALSE(missing.ok());
  // Here the error is the system's own text, with no label or path added.
  EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST(CheckPdfImageSizes, Cases) {
  struct Case {
    std::string width;
    std::string height;
    const char* error;
  };
  // Megapixels are millions, rounded down: 10000 x 5001 = 50,010,000 is refused but reads 50.
  // Negative sides pass, though multiplied together they would give 10,000 megapixels. 4294967296
  // squared is 2^64, one more than 64 bits hold, so it stays at the maximum.
  const Case cases[] = {
      {"10000", "5000", ""},
      {"10000", "5001",
       "This PDF contains an image of 50 megapixels, exceeding the safety limit of 50 megapixels."},
      {"100000", "100000",
       "This PDF contains an image of 10000 megapixels, exceeding the safety limit of 50 megapixels."},
      {"10000.0", "90000", ""},  // a real number counts as 0
      {"-100000", "-100000", ""},
      {"4294967296", "4294967296",  // saturates instead of wrapping to 0
       "This PDF contains an image of 18446744073709 megapixels, exceeding the safety limit of 50 megapixels."},
      // A reference is followed to the number it names.
      {"5 0 R", "10000", "This PDF contains an image of 90 megapixels, exceeding the safety limit of 50 megapixels."},
  };
  for (const Case& c : cases) {
    // The 9000 is the extra object that the width "5 0 R" refers to, giving 9000 x 10000 = 90
    // megapixels.
    base::Result<void> checked = check_pdf(testing::pdf_with_image(c.width, c.height, {"9000"}));
    if (std::string(c.error).empty()) {
      EXPECT_TRUE(checked.ok()) << c.width << " x " << c.height;
    } else {
      ASSERT_FALSE(checked.ok()) << c.width << " x " << c.height;
      EXPECT_EQ(checked.error(), c.error);
    }
  }
}

// Only an image that can be measured is refused. A pass therefore doesn't mean the bytes are a
// PDF.
TEST(CheckPdfImageSizes, UnreadableInputPasses) {
  EXPECT_TRUE(check_pdf("").ok());
  EXPECT_TRUE(check_pdf("not a pdf at all").ok());
}

TEST(CheckPageRenderSize, Cases) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float width;
    float height;
    std::uint64_t page;
    std::uint64_t pixels;  // 0: refused with `error`
    const char* error;
  };
  // Sizes are doubled by the scale of 2 before they are checked. 612 x 792 gives 1224 x 1584 =
  // 1,938,816 pixels. 8192 gives exactly 16384, which the side limit allows, so the area refuses
  // it; 8192.5 gives 16385 and fails on its side although 16385 x 20 is a small area. A side too
  // large for 64 bits is reported as their maximum.
  const Case cases[] = {
      {612, 792, 1, 1'938'816, ""},
      {300, 200, 2, 240'000, ""},
      {0.5F, 0.5F, 1, 1, ""},
      {3162, 3162, 1, 39'992'976, ""},  // 6,324 x 6,324
      {3162.5F, 3162.5F, 4, 0,
       "Page 4 is too large to convert (40 megapixels when rendered; the limit is 40 megapixels per page)."},
      {8192, 8192, 1, 0,
       "Page 1 is too large to convert (268 megapixels when rendered; the limit is 40 megapixels per page)."},
      {8192.5F, 10, 3, 0,
       "Page 3 is too large to convert (16385 x 20 px when rendered; the limit is 16384 px per side)."},
      {10, 1e30F, 3, 0,
       "Page 3 is too large to convert (20 x 18446744073709551615 px when rendered; the limit is 16384 px per "
       "side)."},
      {0, 10, 5, 0, "Page 5 has invalid dimensions."},
      {10, -1, 6, 0, "Page 6 has invalid dimensions."},
      {nan, 10, 7, 0, "Page 7 has invalid dimensions."},
      {10, inf, 8, 0, "Page 8 has invalid dimensions."},
  };
  for (const Case& c : cases) {
    base::Result<std::uint64_t> checked = guards::check_page_render_size(c.width, c.height, 2.0F, c.page);
    // Zero can mark a refusal because no passing case here has zero pixels.
    if (c.pixels != 0) {
      ASSERT_TRUE(checked.ok()) << c.width << " x " << c.height << ": " << checked.error();
      EXPECT_EQ(*checked, c.pixels);
    } else {
      ASSERT_FALSE(checked.ok()) << c.width << " x " << c.height;
      EXPECT_EQ(checked.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace qv::convert
