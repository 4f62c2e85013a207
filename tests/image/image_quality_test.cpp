/*
 * Quality settings become a scale and a JPEG quality, and a byte target becomes a search over
 * both; these tests pin down the numbers and the search's promises. Much of the checking is by
 * comparison: a search result must equal what a direct encode at the reported quality gives, or
 * what a plain pass-by-pass model of the shrink loop picks. Size floors matter to the search
 * because they let it leave out encodings that can't fit. The same scaling and targeting is then
 * followed into a one-page PDF.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "image/decode.h"
#include "image/encode.h"
#include "image/image_pdf.h"
#include "image/resize.h"
#include "image_test_util.h"

namespace qv::image {
namespace {

using testing::blocks;
using testing::noise;

TEST(QualityRules, Scales) {
  struct Case {
    std::uint8_t q;
    float png, jpg;
    int jq;
  };
  // The PNG scale is the square root of q / 100, so the pixel count follows the quality: 25 gives
  // 0.5. The JPEG scale rises in a line from 0.363 at 1 to 0.987 at 49 and stays at 1 from 50 on,
  // while the JPEG quality is held between 10 and 95.
  const Case cases[] = {
      {1, 0.1F, 0.363F, 10},   {4, 0.2F, 0.402F, 10},  {10, 0.316228F, 0.48F, 10}, {25, 0.5F, 0.675F, 25},
      {49, 0.7F, 0.987F, 49},  {50, 0.707107F, 1.0F, 50}, {95, 0.974679F, 1.0F, 95}, {100, 1.0F, 1.0F, 95},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(png_scale_for_quality(c.q), c.png, 1e-5) << int(c.q);
    EXPECT_NEAR(jpeg_scale_for_quality(c.q), c.jpg, 1e-5) << int(c.q);
    EXPECT_EQ(jpeg_quality_for(c.q), c.jq) << int(c.q);
  }
}

TEST(QualityRules, EncodedSizes) {
  const Picture p = blocks(100, 100);
  struct Case {
    const char* ext;
    std::uint8_t q;
    std::uint32_t side;
  };
  // Sides are cut down to whole pixels, not rounded: tiff at 50 gives 70.7 and so 70, jpg at 1
  // gives 36.3 and so 36.
  const Case cases[] = {
      {"png", 100, 100}, {"png", 25, 50},  {"png", 1, 10},   {"jpg", 100, 100}, {"jpg", 50, 100},
      {"jpg", 10, 48},   {"jpg", 1, 36},   {"webp", 25, 50}, {"gif", 1, 10},    {"tiff", 50, 70},
      {"jpeg", 10, 31},  // the generic path: PNG-style scale
  };
  for (const Case& c : cases) {
    auto e = encode_image_at_quality(p, c.ext, c.q);
    ASSERT_TRUE(e.ok()) << c.ext << " " << int(c.q);
    EXPECT_EQ(e->width, c.side) << c.ext << " " << int(c.q);
    EXPECT_EQ(e->height, c.side) << c.ext << " " << int(c.q);
    auto decoded = decode_image(e->bytes, *format_from_extension(c.ext));
    ASSERT_TRUE(decoded.ok()) << c.ext;
    // The reported width must also be the one inside the bytes.
    EXPECT_EQ(decoded->width, c.side) << c.ext;
  }
  auto unknown = encode_image_at_quality(p, "xyz", 50);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "Unsupported image format");
}

TEST(QualityRules, PngLayouts) {
  Picture rgba = blocks(8, 8, Layout::Rgba);
  rgba.pixels[3] = 10;
  auto with_alpha = encode_png(rgba);
  ASSERT_TRUE(with_alpha.ok());
  // Byte 25 follows the 8-byte signature, the chunk's length and type (8), width and height (8)
  // and the bit depth (1).
  EXPECT_EQ((*with_alpha)[25], 6);  // colour type in IHDR: RGBA
  auto gray = encode_png(blocks(8, 8, Layout::Gray));
  ASSERT_TRUE(gray.ok());
  EXPECT_EQ((*gray)[25], 2);  // RGB
}

TEST(ScaleImage, Sides) {
  const Picture p = blocks(100, 30);
  struct Case {
    float f;
    std::uint32_t w, h;
  };
  // A factor above 1 does not enlarge, and no side falls below 1: 30 x 0.033 is 0.99 and becomes
  // 1, as do the sides for a negative factor.
  const Case cases[] = {{1.0F, 100, 30}, {2.0F, 100, 30}, {0.5F, 50, 15}, {0.033F, 3, 1}, {0.001F, 1, 1}, {-1.0F, 1, 1}};
  for (const Case& c : cases) {
    const Picture s = scale_image(p, c.f);
    EXPECT_EQ(s.width, c.w) << c.f;
    EXPECT_EQ(s.height, c.h) << c.f;
    EXPECT_EQ(s.pixels.size(), std::size_t{c.w} * c.h * 3) << c.f;
  }
}

TEST(ScaleImage, TriangleAveragesAndKeepsFlatColour) {
  // Two flat halves: far from the edge the colour stays exact, at the edge it blends.
  Picture p = blank_picture(64, 4, Layout::Gray);
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 32; x < 64; ++x) p.pixels[y * 64 + x] = 200;
  }
  // Four source columns make one output column, so the seam at 32 falls between outputs 7 and 8.
  // The four rows shrink to one, which lets the column serve as the index.
  const Picture s = scale_image(p, 0.25F);
  ASSERT_EQ(s.width, 16U);
  EXPECT_EQ(s.pixels[0], 0);
  EXPECT_EQ(s.pixels[15], 200);
  EXPECT_GT(s.pixels[8], 0);
  EXPECT_LT(s.pixels[7], 200);
}

TEST(ScaleImage, TransparentPixelsDoNotDarkenEdges) {
  // Opaque white beside transparent black: the blend stays white, only alpha falls.
  Picture p = blank_picture(8, 1, Layout::Rgba);
  for (std::uint32_t x = 0; x < 4; ++x) {
    for (int c = 0; c < 4; ++c) p.pixels[x * 4 + c] = 255;
  }
  const Picture s = resize_triangle(p, 2, 1);
  EXPECT_EQ(s.pixels[0], 255);
  // The right output pixel covers only transparent black, but the filter reaches into the white
  // half. Colour weighted by alpha stays 255 there; a plain average would come out dark.
  EXPECT_EQ(s.pixels[4], 255);
  EXPECT_LT(s.pixels[7], 128);
}

TEST(Thumbnail, FitWithin256) {
  struct Case {
    std::uint32_t w, h, fw, fh;
  };
  // Small pictures are enlarged too: 10 x 20 becomes 128 x 256. The short side is cut down, 85.3
  // to 85, but kept at 1 or more, as for 5000 x 1.
  const Case cases[] = {{1000, 500, 256, 128}, {100, 300, 85, 256}, {200, 200, 256, 256}, {5000, 1, 256, 1}, {10, 20, 128, 256}};
  for (const Case& c : cases) {
    EXPECT_EQ(fit_within({c.w, c.h}, 256), (ImageSize{c.fw, c.fh})) << c.w << "x" << c.h;
  }
  const Picture t = thumbnail(blocks(1000, 500), 256, 128);
  EXPECT_EQ(t.size(), (ImageSize{256, 128}));
}

TEST(SizeTarget, NoTargetOrTargetMetAtQ) {
  const Picture p = noise(64, 64);
  auto plain = compress_image_to_target(p, "png", 80, std::nullopt);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->quality, 80);
  auto once = encode_image_at_quality(p, "png", 80);
  ASSERT_TRUE(once.ok());
  EXPECT_EQ(plain->bytes, once->bytes);
  // A target equal to the size counts as met, so the search must not go below the requested
  // quality.
  auto exact = compress_image_to_target(p, "png", 80, once->bytes.size());
  ASSERT_TRUE(exact.ok());
  EXPECT_EQ(exact->quality, 80);
  EXPECT_EQ(exact->bytes, once->bytes);
}

TEST(SizeTarget, BisectionFindsTheEdge) {
  const Picture p = noise(96, 96);
  for (const char* ext : {"jpg", "png", "webp"}) {
    const std::size_t at1 = encode_image_at_quality(p, ext, 1)->bytes.size();
    const std::size_t at90 = encode_image_at_quality(p, ext, 90)->bytes.size();
    // The targets below only make sense if quality 1 is smaller than quality 90; otherwise there
    // is no edge between them to find.
    ASSERT_LT(at1, at90) << ext;
    // The ends are the hard cases: at1 is the size of the lowest quality itself, and at90 - 1
    // misses the requested quality by one byte.
    for (const std::size_t target : {at1, (at1 + at90) / 2, at90 - 1}) {
      auto r = compress_image_to_target(p, ext, 90, target);
      ASSERT_TRUE(r.ok()) << ext;
      EXPECT_LE(r->bytes.size(), target) << ext;
      EXPECT_GE(r->quality, 1) << ext;
      EXPECT_LT(r->quality, 90) << ext;
      // What bisection promises: the answer fits and the next quality up does not.
      const auto next = encode_image_at_quality(p, ext, static_cast<std::uint8_t>(r->quality + 1));
      // This holds at the top as well: if the answer is 89, the next quality is 90, whose size is
      // above every target used here.
      EXPECT_GT(next->bytes.size(), target) << ext << " q=" << int(r->quality);
      EXPECT_EQ(r->bytes, encode_image_at_quality(p, ext, r->quality)->bytes) << ext;
    }
  }
  // With q = 2 the only fitting answer below q is 1.
  const std::size_t at1 = encode_image_at_quality(p, "jpg", 1)->bytes.size();
  auto two = compress_image_to_target(p, "jpg", 2, at1);
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(two->quality, 1);
}

TEST(SizeTarget, ShrinkLoopBelowQualityOne) {
  const Picture p = noise(200, 200);
  // Noise hardly compresses. At quality 1 the picture is 20 x 20, with 1,200 colour samples, so
  // 500 bytes can only be met by scaling further.
  auto r = compress_image_to_target(p, "png", 60, 500);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->quality, 1);
  EXPECT_LT(r->width, 20U);  // smaller than the quality-1 scale of 0.1
  EXPECT_LE(r->bytes.size(), 500U);

  struct Case {
    const char* ext;
    std::uint32_t side;
  };
  // An unreachable target on 10 x 10 stops after the first pass.
  for (const Case c : {Case{"png", 1}, Case{"jpg", 3}, Case{"gif", 1}}) {
    auto tiny = compress_image_to_target(noise(10, 10), c.ext, 50, 1);
    ASSERT_TRUE(tiny.ok()) << c.ext;
    EXPECT_EQ(tiny->quality, 1) << c.ext;
    EXPECT_EQ(tiny->width, c.side) << c.ext;
    EXPECT_EQ(tiny->height, c.side) << c.ext;
    EXPECT_GT(tiny->bytes.size(), 1U) << c.ext;
  }
}

TEST(SizeFloor, NeverAboveARealFile) {
  const Picture white = [] {
    Picture p = blank_picture(40, 24, Layout::Rgb);
    std::fill(p.pixels.begin(), p.pixels.end(), std::uint8_t{255});
    return p;
  }();
  for (const Picture& p : {noise(1, 1), noise(17, 9), blocks(64, 48), noise(300, 7), white, blocks(5, 90)}) {
    // The floor takes no quality, so it has to hold for the lowest as well as the highest.
    for (const int quality : {10, 50, 95}) {
      const auto jpeg = encode_jpeg(p, quality);
      ASSERT_TRUE(jpeg.ok());
      EXPECT_LE(encoded_size_floor("jpg", p.width, p.height), jpeg->size()) << p.width << "x" << p.height;
    }
    const auto png = encode_png(p);
    ASSERT_TRUE(png.ok());
    EXPECT_LE(encoded_size_floor("png", p.width, p.height), png->size()) << p.width << "x" << p.height;
  }
  // The JPEG floor counts the tables, which are most of a small file.
  EXPECT_GT(encoded_size_floor("jpg", 1, 1), 500U);
  // The floor must also be close to be of use: a plain white picture at the lowest JPEG quality
  // comes within 64 bytes of it.
  EXPECT_LE(encode_jpeg(white, 10)->size(), encoded_size_floor("jpg", white.width, white.height) + 64);
  // Zero means that no bound is known, so no encoding can be ruled out.
  EXPECT_EQ(encoded_size_floor("webp", 100, 100), 0U);
}

// The factors of the shrink passes for a picture of `size`.
std::vector<float> shrink_factors(ImageSize size) {
  std::vector<float> out;
  // 0.363 is the JPEG scale at quality 1. The repeated float multiplication is kept as it is
  // because rounding in the factor can change a side by a pixel, and with it the bytes compared
  // later.
  for (float f = 0.85F; f > 0.01F; f *= 0.85F) {
    out.push_back(0.363F * f);
    const ImageSize scaled = scaled_size(size, 0.363F * f);
    // The stop comes after the push, so the pass that falls below 9 on both sides is still made.
    // For 600 x 450 the 19th pass is 9 wide and the 20th is 8, which gives 20 factors.
    if (scaled.width < 9 && scaled.height < 9) break;
  }
  return out;
}

// The pass the search answers with: the first that fits, else the last.
std::size_t answer_pass(const Picture& p, const std::vector<float>& factors, std::uint64_t target) {
  for (std::size_t i = 0; i < factors.size(); ++i) {
    // 10 is the JPEG quality that belongs to quality 1; the shrink passes change only the scale.
    if (encode_jpeg(scale_image(p, factors[i]), 10)->size() <= target) return i;
  }
  return factors.size() - 1;
}

TEST(SizeTarget, AnEncodingThatCanOnlyMissIsNotMade) {
  const Picture p = blocks(600, 450);
  const std::vector<float> factors = shrink_factors(p.size());
  ASSERT_EQ(factors.size(), 20U);
  // 400 bytes can't hold the tables: of the 2 + 20 encodings only the last pass is
  // made, and it is the answer the whole search gives.
  SearchTrace unreachable;
  auto r = compress_image_to_target(p, "jpg", 75, 400, &unreachable);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(unreachable.encodings, 1U);
  EXPECT_EQ(r->quality, 1);
  EXPECT_EQ(r->bytes, encode_jpeg(scale_image(p, factors.back()), 10).value());

  // A target a later pass meets: the same pass as before, the earlier ones that could
  // only miss left out.
  const std::uint64_t target = encode_jpeg(scale_image(p, factors[14]), 10)->size();
  // The answer is worked out rather than taken to be 14, since an earlier pass might happen to fit
  // as well.
  const std::size_t answer = answer_pass(p, factors, target);
  SearchTrace trace;
  auto met = compress_image_to_target(p, "jpg", 75, target, &trace);
  ASSERT_TRUE(met.ok());
  EXPECT_EQ(met->bytes, encode_jpeg(scale_image(p, factors[answer]), 10).value());
  EXPECT_LE(met->bytes.size(), target);
  // Trying every pass up to the answer would take answer + 1 encodings even without those before
  // the loop, so fewer proves that some were skipped.
  EXPECT_LT(trace.encodings, answer + 1);
}

TEST(ImageToPdf, OnePageAt96Dpi) {
  const Picture p = noise(800, 600);
  auto plain = image_to_pdf(p, 90, std::nullopt);
  ASSERT_TRUE(plain.ok());
  const std::string text(plain->bytes.begin(), plain->bytes.end());
  // At 96 pixels and 72 points to the inch, 800 x 600 pixels become 600 x 450 points. The drawing
  // matrix on the next line stretches the image over the same area.
  EXPECT_NE(text.find("/MediaBox [0 0 600 450]"), std::string::npos);
  EXPECT_NE(text.find("q 600 0 0 450 0 0 cm /Im0 Do Q"), std::string::npos);
  EXPECT_NE(text.find("/Width 800 /Height 600"), std::string::npos);
  EXPECT_EQ(plain->quality, 90);

  // A byte target shrinks the picture, not the page.
  auto small = image_to_pdf(p, 30, 40'000);
  ASSERT_TRUE(small.ok());
  const std::string stext(small->bytes.begin(), small->bytes.end());
  EXPECT_NE(stext.find("/MediaBox [0 0 600 450]"), std::string::npos);
  // The full width must be gone while the page box stays: the smaller picture is stretched over
  // the same page.
  EXPECT_EQ(stext.find("/Width 800 "), std::string::npos);
  EXPECT_LE(small->bytes.size(), 40'000U);

  testing::TempDir dir("image-pdf");
  testing::write_file(dir.path() / "a.pdf", plain->bytes);
  testing::write_file(dir.path() / "b.pdf", small->bytes);
  // The outside check runs only where qpdf is installed; elsewhere the test rests on the text
  // searches above.
  if (std::system("qpdf --version > /dev/null 2>&1") == 0) {
    for (const char* name : {"a.pdf", "b.pdf"}) {
      const std::string cmd = "qpdf --check '" + (dir.path() / name).string() + "' > /dev/null 2>&1";
      EXPECT_EQ(std::system(cmd.c_str()), 0) << name;
    }
  }
}

TEST(ImageToPdf, TransparencyOverWhite) {
  const Picture clear = blank_picture(4, 4, Layout::Rgba);  // transparent black
  auto pdf = image_to_pdf(clear, 90, std::nullopt);
  ASSERT_TRUE(pdf.ok());
  const std::string text(pdf->bytes.begin(), pdf->bytes.end());
  // The search starts at the image's filter name so that it finds the image stream and not another
  // one; 7 is the length of the keyword with its newline.
  const std::size_t start = text.find("stream\n", text.find("/DCTDecode")) + 7;
  // The slice runs on to the end of the PDF, which works because a JPEG decoder stops at the end
  // marker.
  const std::vector<std::uint8_t> jpeg(pdf->bytes.begin() + static_cast<std::ptrdiff_t>(start), pdf->bytes.end());
  auto decoded = decode_image(jpeg, ImageFormat::Jpeg);
  ASSERT_TRUE(decoded.ok());
  EXPECT_GE(decoded->pixels[0], 250);
}

}  // namespace
}  // namespace qv::image
