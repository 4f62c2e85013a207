// Pictures of any format made ready for the engine, and the ones it must never meet.
#include "kestrevane/pictures/engine_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/decode.h"
#include "image/encode.h"
#include "kestrevane/render/typst_engine.h"
#include "tests/kestrevane/metafile/metafile_bytes.h"
#include "tests/kestrevane/pictures/picture_fixtures.h"

namespace kestrevane::testing {
namespace {

namespace img = qv::image;
using Bytes = std::vector<std::uint8_t>;

// Copies the characters alone: a string_view brings no terminating zero, so the picture code sees
// the text just as it would lie in a file.
Bytes text_bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Runs one picture of each listed format through picture_for_engine, then puts the result to the
// engine itself and to check_engine_picture. PNG, JPEG, GIF and SVG must come through byte for
// byte, the other bitmaps become PNG, and the two metafiles become SVG.
TEST(PictureForEngine, EveryFormatReachesTheEngineAsOneItReads) {
  const img::Picture picture = striped(6, 4);
  const Bytes png = img::encode_png(picture).value();
  const Bytes jpeg = img::encode_jpeg(picture, 90).value();
  const Bytes gif = img::encode_other_image(picture, "gif").value();
  metafile::testing::Emf emf;
  emf.brush(1, 0x0000FF).select(1).poly(86, {{0, 0}, {10, 0}, {10, 10}}).eof();
  metafile::testing::Wmf wmf(0, 0, 100, 50);
  wmf.brush(255, 0, 0).select(0).polygon({{0, 0}, {100, 0}, {50, 50}}).eof();
  // The XML declaration and the comment stand before the root element, so looking for "<svg" at
  // the very start would miss this drawing.
  const std::string svg = R"(<?xml version="1.0"?><!-- drawn --><svg xmlns="http://www.w3.org/2000/svg" )"
                          R"(viewBox="0 0 10 10"><rect width="5" height="5"/></svg>)";
  struct Case {
    const char* name;
    Bytes bytes;
    model::ImageFormat format;
    // True when the output must equal the input bytes, false when a conversion must have changed
    // them.
    bool kept;
  };
  const Case cases[] = {
      {"png", png, model::ImageFormat::Png, true},
      {"jpeg", jpeg, model::ImageFormat::Jpeg, true},
      {"gif", gif, model::ImageFormat::Gif, true},
      {"bmp", img::encode_other_image(picture, "bmp").value(), model::ImageFormat::Png, false},
      {"tiff", img::encode_other_image(picture, "tiff").value(), model::ImageFormat::Png, false},
      {"webp", img::encode_other_image(picture, "webp").value(), model::ImageFormat::Png, false},
      {"ico", img::encode_other_image(picture, "ico").value(), model::ImageFormat::Png, false},
      {"emf", emf.data(), model::ImageFormat::Svg, false},
      {"wmf", wmf.data(), model::ImageFormat::Svg, false},
      {"svg after a prolog", text_bytes(svg), model::ImageFormat::Svg, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ready = pictures::picture_for_engine(c.bytes);
    ASSERT_TRUE(ready) << ready.error();
    EXPECT_EQ(ready->format, c.format);
    // Comparing the equality with the flag tests both directions: a TIFF passed through untouched
    // fails here just as a re-encoded JPEG does.
    EXPECT_EQ(ready->bytes == c.bytes, c.kept);
    EXPECT_TRUE(render::check_image_with_engine(ready->bytes, static_cast<std::uint8_t>(ready->format)));
    EXPECT_TRUE(pictures::check_engine_picture(ready->bytes, ready->format));
    if (c.format == model::ImageFormat::Png) {
      EXPECT_EQ(img::read_image_size(ready->bytes, img::ImageFormat::Png).value(), (img::ImageSize{6, 4}));
    }
  }
}

// Bad input has to come back as an error with a reason, not as a picture. The headers that declare
// huge sizes sit on tiny data, so the test itself allocates nothing large.
TEST(PictureForEngine, PicturesThatCannotBeShownSafelyAreRefused) {
  const std::string svg_open = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">)";
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"text", text_bytes("hello, not a picture")},
      {"png declaring 60000 x 60000", png_declaring(60'000, 60'000)},
      {"jpeg declaring 65000 x 65000", with_jpeg_frame(img::encode_jpeg(striped(16, 16), 90).value(), 65'000, 65'000)},
      {"gif declaring 65535 x 65535", with_gif_screen(img::encode_other_image(striped(4, 4), "gif").value(), 65'535, 65'535)},
      {"jpeg whose frame outruns its data", with_jpeg_frame(img::encode_jpeg(striped(16, 16), 90).value(), 10'000, 10'000)},
      {"truncated png", [] {
         Bytes png = img::encode_png(striped(64, 64)).value();
         // The signature takes 8 bytes and the whole IHDR chunk 25, so 40 bytes keep a readable 64
         // x 64 header and cut the file 7 bytes into the next chunk.
         png.resize(40);
         return png;
       }()},
      {"svg linking a file", text_bytes(svg_open + R"(<image xlink:href="file:///etc/passwd" width="1" height="1"/></svg>)")},
      {"svg of a billion uses", text_bytes(nested_uses(9))},
      {"svg that does not parse", text_bytes(svg_open + "<g></svg")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ready = pictures::picture_for_engine(c.bytes);
    EXPECT_FALSE(ready);
    if (!ready) {
      EXPECT_FALSE(ready.error().empty());
    }
  }
}

TEST(CheckEnginePicture, ReadsTheHeaderAndTheDeclaredFormat) {
  const Bytes png = img::encode_png(striped(3, 3)).value();
  EXPECT_TRUE(pictures::check_engine_picture(png, model::ImageFormat::Png));
  EXPECT_FALSE(pictures::check_engine_picture(png, model::ImageFormat::Jpeg));
  // The bytes really are the TIFF they are declared to be, so it is the format itself that must be
  // turned down.
  EXPECT_FALSE(pictures::check_engine_picture(img::encode_other_image(striped(3, 3), "tiff").value(),
                                              model::ImageFormat::Tiff));
  const auto huge = pictures::check_engine_picture(png_declaring(60'000, 60'000), model::ImageFormat::Png);
  ASSERT_FALSE(huge);
  // The refusal has to name 16384, so rewording the message must keep that number in it.
  EXPECT_NE(huge.error().find("16384"), std::string::npos) << huge.error();
  EXPECT_FALSE(pictures::check_engine_picture(text_bytes(nested_uses(9)), model::ImageFormat::Svg));
}

}  // namespace
}  // namespace kestrevane::testing
