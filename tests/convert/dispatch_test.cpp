/*
 * Converts small generated pictures in a temporary folder and checks the output file, the reported
 * quality and note, and the names left in the folder. The DispatchImages tests go through
 * convert_file, so they cover the naming and the moving of the output as well as the conversion.
 * The two Dispatch tests at the end call dispatch_conversion directly with a staging file they
 * allocate themselves, which shows what a refusal does to that file before any job code has
 * handled it.
 */
#include "convert/dispatch.h"

#include <gtest/gtest.h>

#include <string>

#include "image/decode.h"
#include "image/encode.h"
#include "convert/job.h"
#include "convert/common/output.h"
#include "../image/image_test_util.h"
#include "cut_pictures.h"
#include "test_folder.h"

namespace qv::convert {
namespace {

namespace fs = std::filesystem;
using image::testing::blocks;
using image::testing::noise;
using testing::read_file;
using testing::TestFolder;

void save_png(const fs::path& path, const image::Picture& picture) {
  image::testing::write_file(path, image::encode_png(picture).value());
}

// A function that returns a value can't use ASSERT, so a failed decode is recorded here and an
// empty picture goes back; the caller's size check then runs on it without reading a missing
// value.
image::Picture decoded(const fs::path& path) {
  base::Result<image::Picture> picture = image::decode_image_file(path);
  EXPECT_TRUE(picture.ok()) << path << ": " << (picture.ok() ? "" : picture.error());
  return picture.ok() ? std::move(picture).value() : image::Picture{};
}

TEST(DispatchImages, PngToJpegEndToEnd) {
  TestFolder dir;
  save_png(dir / "photo.png", blocks(64, 48, image::Layout::Rgba));
  base::Result<ConvertOutput> out = convert_file(dir / "photo.png", std::nullopt, "jpg", std::nullopt);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->path, dir / "photo.jpg");
  // With no options and a change of format there is no compression setting, so no quality is
  // reported.
  EXPECT_FALSE(out->quality.has_value());
  EXPECT_FALSE(out->note.has_value());
  EXPECT_EQ(out->bytes, fs::file_size(out->path));
  EXPECT_TRUE(read_file(out->path).starts_with("\xFF\xD8"));
  const image::Picture jpeg = decoded(out->path);
  EXPECT_EQ(jpeg.size(), (image::ImageSize{64, 48}));
  // The full listing also proves that the staging file is gone.
  EXPECT_EQ(dir.names(), (std::set<std::string>{"photo.png", "photo.jpg"}));

  // photo.jpg now exists, so the second output must take a numbered name. The empty first option
  // means no size target; the 50 is the quality, and it must come back in the result.
  base::Result<ConvertOutput> again = convert_file(dir / "photo.png", std::nullopt, "jpg", CompressOptions{{}, 50});
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->path, dir / "photo (1).jpg");
  EXPECT_EQ(again->quality, std::uint8_t{50});
}

// A photo whose download stopped half way still converts, as viewers show it, but the
// result says that part of it was made up.
TEST(DispatchImages, APictureCutShortConvertsAndSaysSo) {
  struct Case {
    const char* source;
    std::string bytes;
    const char* target;
    std::optional<CompressOptions> options;
    bool cut;
  };
  const std::string jpeg = testing::jpeg_photo();
  const std::string tiff = testing::striped_tiff(200, 150);
  // The whole files at the end are the controls: without them a note that was added to every
  // result would pass too.
  const Case cases[] = {
      {"photo.jpg", testing::cut_to(jpeg, 60), "png", std::nullopt, true},
      {"photo.jpg", testing::cut_to(jpeg, 60), "pdf", std::nullopt, true},
      {"photo.jpg", testing::cut_to(jpeg, 60), "jpg", CompressOptions{{}, 40}, true},
      {"scan.tiff", testing::cut_to(tiff, 60), "png", std::nullopt, true},
      {"photo.jpg", jpeg, "png", std::nullopt, false},
      {"scan.tiff", tiff, "png", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " to " + c.target + (c.cut ? ", cut short" : ""));
    TestFolder dir;
    image::testing::write_file(dir / c.source, image::Bytes(c.bytes.begin(), c.bytes.end()));
    base::Result<ConvertOutput> out = convert_file(dir / c.source, std::nullopt, c.target, c.options);
    ASSERT_TRUE(out.ok()) << out.error();
    if (c.cut) {
      ASSERT_TRUE(out->note.has_value());
      EXPECT_TRUE(out->note->starts_with("Part of the picture was missing: the file is cut short")) << *out->note;
    } else {
      // The streamed text is evaluated only when the check fails, which is when the note exists,
      // so reading it here is sound.
      EXPECT_FALSE(out->note.has_value()) << *out->note;
    }
  }
  // The rows the TIFF lost are left blank, not filled with the last rows it had.
  TestFolder dir;
  // This is the same cut as above. The file has 260 bytes ahead of the pixels and 200×150×3 =
  // 90,000 after, 90,260 in all; six tenths is 54,156, which leaves 53,896 bytes of pixels. At 600
  // bytes a row that is 89 whole rows, so the cut falls inside the ninth strip, rows 80 to 89.
  image::testing::write_file(dir / "scan.tiff", image::Bytes(tiff.begin(), tiff.begin() + tiff.size() * 6 / 10));
  base::Result<ConvertOutput> out = convert_file(dir / "scan.tiff", std::nullopt, "png", std::nullopt);
  ASSERT_TRUE(out.ok()) << out.error();
  const image::Picture png = decoded(out->path);
  ASSERT_EQ(png.size(), (image::ImageSize{200, 150}));
  // Row 20 lies well before the cut. The samples are pseudo-random and one may be 0 by chance, so
  // two are joined and either one is enough.
  EXPECT_NE(image::testing::pixel(png, 3, 20)[0] | image::testing::pixel(png, 7, 20)[1], 0);
  // Rows 140 and 149 are the first and last of the final strip, wholly past the cut; the columns
  // take both edges and the middle.
  for (const std::uint32_t y : {140u, 149u}) {
    for (const std::uint32_t x : {0u, 99u, 199u}) EXPECT_EQ(image::testing::pixel(png, x, y)[0], 0) << x << "," << y;
  }
}

TEST(DispatchImages, TransparentPixelsBecomeWhiteInAJpeg) {
  TestFolder dir;
  image::Picture clear = image::blank_picture(16, 16, image::Layout::Rgba);  // black, fully transparent
  save_png(dir / "clear.png", clear);
  base::Result<ConvertOutput> out = convert_file(dir / "clear.png", std::nullopt, "jpg", std::nullopt);
  ASSERT_TRUE(out.ok()) << out.error();
  const image::Picture jpeg = decoded(out->path);
  ASSERT_EQ(jpeg.size(), (image::ImageSize{16, 16}));
  // Dropping the alpha without blending would leave black, near 0. The bound is 240 and not 255 to
  // leave room for JPEG loss.
  EXPECT_GT(image::testing::pixel(jpeg, 8, 8)[0], 240);
}

TEST(DispatchImages, IconsAreShrunkToFit256) {
  TestFolder dir;
  struct Case {
    std::uint32_t w, h, icon_w, icon_h;
  };
  // The longer side comes down to 256 and the other follows: 1000×500 gives 500×256/1000 = 128,
  // and 100×300 gives 100×256/300 = 85.3, cut to 85. 200×200 already fits and must not be
  // enlarged.
  for (const Case& c : {Case{1000, 500, 256, 128}, Case{100, 300, 85, 256}, Case{200, 200, 200, 200}}) {
    const fs::path source = dir / ("p" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png");
    save_png(source, blocks(c.w, c.h));
    base::Result<ConvertOutput> out = convert_file(source, std::nullopt, "ico", std::nullopt);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(decoded(out->path).size(), (image::ImageSize{c.icon_w, c.icon_h})) << c.w << "x" << c.h;
  }
}

TEST(DispatchImages, ImageToPdf) {
  TestFolder dir;
  save_png(dir / "scan.png", blocks(80, 60));
  base::Result<ConvertOutput> out = convert_file(dir / "scan.png", std::nullopt, "pdf", std::nullopt);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->path, dir / "scan.pdf");
  EXPECT_TRUE(read_file(out->path).starts_with("%PDF-"));
  EXPECT_FALSE(out->quality.has_value());
  base::Result<ConvertOutput> with_quality =
      convert_file(dir / "scan.png", std::nullopt, "pdf", CompressOptions{{}, 30});
  ASSERT_TRUE(with_quality.ok()) << with_quality.error();
  EXPECT_EQ(with_quality->quality, std::uint8_t{30});
}

TEST(DispatchImages, CompressKeepsTheSourceWhenTheReencodeIsNotSmaller) {
  TestFolder dir;
  // The source is noise stored at quality 10, so encoding it again at the default of 75 can't be
  // expected to save bytes.
  const image::Bytes small = image::encode_jpeg(noise(96, 96), 10).value();
  image::testing::write_file(dir / "a.jpg", small);
  base::Result<ConvertOutput> out = convert_file(dir / "a.jpg", std::nullopt, "jpg", std::nullopt);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->path, dir / "a (1).jpg");
  // The output is a byte for byte copy of the source, still under a new name, and no quality is
  // reported because the encoder's result was not used.
  EXPECT_EQ(read_file(out->path), read_file(dir / "a.jpg"));
  EXPECT_EQ(out->bytes, small.size());
  EXPECT_FALSE(out->quality.has_value());
  EXPECT_EQ(out->note, "Already as small as it can get");
}

TEST(DispatchImages, CompressShrinksAPng) {
  TestFolder dir;
  save_png(dir / "n.png", noise(120, 80));
  const std::uint64_t source_bytes = fs::file_size(dir / "n.png");
  base::Result<ConvertOutput> out = convert_file(dir / "n.png", std::nullopt, "png", std::nullopt);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_LT(out->bytes, source_bytes);
  // Nothing was asked for, so this is the default quality of a PNG to PNG run. The new size keeps
  // 103×69 = 7,107 of 9,600 pixels, about 74 percent, and nearly the same proportions.
  EXPECT_EQ(out->quality, std::uint8_t{75});
  // A PNG gets smaller at a lower quality by losing pixels, and the note says so.
  EXPECT_EQ(out->note, "Scaled down: 120×80 became 103×69 pixels");
}

TEST(DispatchImages, ABrokenImageLeavesTheFolderAsItWas) {
  TestFolder dir;
  testing::write_file(dir / "broken.png", "this is not a PNG");
  const std::set<std::string> before = dir.names();
  // The targets take in a change of format, a PDF and compression of the same format, so the
  // cleanup is checked on all three.
  for (const char* target : {"jpg", "pdf", "png"}) {
    base::Result<ConvertOutput> out = convert_file(dir / "broken.png", std::nullopt, target, std::nullopt);
    ASSERT_FALSE(out.ok());
    EXPECT_TRUE(out.error().ends_with("broken.png: The picture is empty or damaged: it could not be read."))
        << out.error();
  }
  EXPECT_EQ(dir.names(), before);
}

TEST(Dispatch, UnroutedPairsAreUnsupported) {
  TestFolder dir;
  testing::write_file(dir / "page.html", "<p>");
  StagingFile staging = allocate_staging_path(dir.path(), "txt").value();
  DispatchSlots slots;
  // The request is filled by position. Its first and third values are both flags, so swapping them
  // would still compile.
  const DispatchRequest request{false, ResolvedCompression::none(), false, dir / "page.html", "html", "txt",
                                staging.path()};
  base::Result<void> result = dispatch_conversion(request, slots);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Unsupported conversion");
  EXPECT_EQ(read_file(staging.path()), "");
}

TEST(Dispatch, CompressOfALargeFileIsRefusedBeforeTheCopy) {
  TestFolder dir;
  testing::write_file(dir / "big.pdf", "");
  // 314,572,800 is 300×1,048,576, the 300 MB in the message. Resizing gives the file its length
  // without the test having to build that much data.
  fs::resize_file(dir / "big.pdf", 314'572'800);
  StagingFile staging = allocate_staging_path(dir.path(), "pdf").value();
  DispatchSlots slots;
  const DispatchRequest request{true, ResolvedCompression::quality_only(75), false, dir / "big.pdf", "pdf", "pdf",
                                staging.path()};
  base::Result<void> result = dispatch_conversion(request, slots);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "File file size (300 MB) exceeds the safety limit of 250 MB.");
  // file_size throws for a path that doesn't exist, so this shows both that the staging file is
  // still there and that nothing was copied into it.
  EXPECT_EQ(fs::file_size(staging.path()), 0U);
}

}  // namespace
}  // namespace qv::convert
