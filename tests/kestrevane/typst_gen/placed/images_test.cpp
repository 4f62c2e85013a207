// Pictures registered as engine files: names, crops of raster and SVG pictures, and the
// image call with its rotation.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "image/decode.h"
#include "image/encode.h"
#include "kestrevane/typst_gen/images/images.h"

namespace kestrevane::typst_gen::images {
namespace {

namespace img = qv::image;

// The pixel bytes run row by row, three to a pixel, and byte i holds i * 7 modulo 256. The content
// varies across the picture yet is the same on each run, so the encoded pictures have real detail
// without a fixture file.
img::Picture gradient(std::uint32_t width, std::uint32_t height) {
  img::Picture picture;
  picture.width = width;
  picture.height = height;
  picture.layout = img::Layout::Rgb;
  // Widening the first factor makes the whole product a size_t; with plain 32-bit operands a large
  // picture could wrap before the resize.
  picture.pixels.resize(std::size_t{width} * height * 3);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<std::uint8_t>(i * 7);
  return picture;
}

// Fills only the bytes, the format and the crop. The shown size and the rotation keep the model's
// defaults, so a test that depends on them sets them on the returned image.
model::Image picture_of(std::vector<std::uint8_t> data, model::ImageFormat format,
                        std::optional<model::CropRect> crop = std::nullopt) {
  model::Image image;
  image.data = std::move(data);
  image.format = format;
  image.crop = crop;
  return image;
}

// The braces pick the iterator-pair constructor, because iterators cannot turn into byte values.
// No terminating zero is added, so the vector is exactly as long as the text.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Reverses bytes(), so that a rewritten SVG can be compared, and printed on failure, as text.
std::string text_of(const std::vector<std::uint8_t>& data) { return {data.begin(), data.end()}; }

// The first crop fraction cuts from the left and the third from the right. A tenth of 200 pixels
// is 20, leaving 180; half of 101 is 50.5, which rounds to 51 and leaves 50. Fractions of 0.6 and
// 0.5 add up to more than the whole picture, so that crop is dropped and the original bytes are
// registered. With NaN on the left only the right tenth counts: 10.1 rounds to 10, leaving 91.
TEST(WriteImage, NamesAndRasterCrops) {
  const auto jpeg = img::encode_jpeg(gradient(200, 100), 90).value();
  const auto png = img::encode_png(gradient(101, 20)).value();
  struct Case {
    const char* name;
    model::Image image;
    const char* file;
    // True when the registered bytes must equal the input exactly, meaning the picture was not
    // encoded again.
    bool unchanged;
    std::uint32_t width;  // of the registered picture
  };
  const Case cases[] = {
      {"jpeg uncropped", picture_of(jpeg, model::ImageFormat::Jpeg), "img-0.jpeg", true, 200},
      {"jpeg cropped 0.1 left stays a jpeg",
       picture_of(jpeg, model::ImageFormat::Jpeg, model::CropRect{0.1, 0, 0, 0}), "img-0.jpeg", false, 180},
      {"nothing left", picture_of(jpeg, model::ImageFormat::Jpeg, model::CropRect{0.6, 0, 0.5, 0}), "img-0.jpeg", true,
       200},
      {"101 px cropped half rounds away from zero", picture_of(png, model::ImageFormat::Png, model::CropRect{0.5, 0, 0, 0}),
       "img-0.png", false, 50},
      {"NaN fraction cuts nothing", picture_of(png, model::ImageFormat::Png,
                                               model::CropRect{std::numeric_limits<double>::quiet_NaN(), 0, 0.1, 0}),
       "img-0.png", false, 91},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A context for each row keeps the rows independent: every name starts at img-0, and a file
    // from one row cannot be reused by the next.
    TypstGenContext context;
    EXPECT_EQ(write_image(context, c.image), c.file);
    // This has to be an ASSERT, since front() on an empty list would be undefined behaviour.
    ASSERT_EQ(context.image_files.size(), 1u);
    EXPECT_EQ(context.image_files.front().bytes == c.image.data, c.unchanged);
    if (c.width > 0) {
      // The expected extension picks the header parser, so this also shows that the bytes really
      // are in the format the name promises.
      const auto size = img::read_image_size(context.image_files.front().bytes,
                                             std::string_view(c.file).ends_with("png") ? img::ImageFormat::Png
                                                                                       : img::ImageFormat::Jpeg);
      ASSERT_TRUE(size);
      EXPECT_EQ(size.value().width, c.width);
    }
    EXPECT_EQ(context.image_counter, 1u);
  }
}

// The JPEG is stored as 40 x 20 but shown as 20 x 40. Cropping a quarter from the left takes 10 of
// the 40 stored columns and leaves 30 x 20; counted on the shown grid it would take 5 of 20 and
// leave 15 x 40.
TEST(WriteImage, CropCountsOnTheStoredGridOfATurnedJpeg) {
  std::vector<std::uint8_t> jpeg = img::encode_jpeg(gradient(40, 20), 90).value();
  // APP1 with EXIF orientation 6 (shown turned a quarter clockwise), right after SOI.
  const std::vector<std::uint8_t> app1 = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                                          0,    1,    0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
  // SOI is two bytes long, hence the offset. The segment is 36 bytes: two for the marker, then the
  // 34 that its length field declares, a count that includes the field itself.
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  // Proves that the decoder honours the inserted orientation. Without this the crop check below
  // could pass on a picture that was never turned.
  ASSERT_EQ(img::decode_image(jpeg, img::ImageFormat::Jpeg).value().size(), (img::ImageSize{20, 40}));
  TypstGenContext context;
  EXPECT_EQ(write_image(context, picture_of(jpeg, model::ImageFormat::Jpeg, model::CropRect{0.25, 0, 0, 0})),
            "img-0.jpeg");
  const auto size = img::read_image_size(context.image_files.front().bytes, img::ImageFormat::Jpeg);
  ASSERT_TRUE(size);
  EXPECT_EQ(size.value(), (img::ImageSize{30, 20}));
}

// In the first row the width decides the scale: 220 / 1800 takes the height of 1000 to 122.2,
// registered as 123, which more than covers the 110 pixels that 36 points need. In the second,
// 2000 points would call for about 6111 pixels; the picture has 1800 and is not enlarged.
TEST(WriteImage, CroppedPhotoIsKeptAtTheResolutionItIsShownAt) {
  const auto jpeg = img::encode_jpeg(gradient(2000, 1000), 90).value();
  struct Case {
    const char* name;
    // Either may be unset; with no shown size there is nothing to scale down to, and the cropped
    // pixels are kept as they are.
    std::optional<double> width, height;  // points
    img::ImageSize registered;
  };
  const Case cases[] = {
      // One inch by half an inch at 220 pixels an inch; the crop keeps 1800 x 1000.
      {"shown small", 72, 36, {220, 123}},
      {"shown larger than its pixels", 2000, 1000, {1800, 1000}},
      {"size unknown", std::nullopt, std::nullopt, {1800, 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::Image image = picture_of(jpeg, model::ImageFormat::Jpeg, model::CropRect{0.1, 0, 0, 0});
    image.width = c.width;
    image.height = c.height;
    TypstGenContext context;
    EXPECT_EQ(write_image(context, image), "img-0.jpeg");
    EXPECT_EQ(img::read_image_size(context.image_files.front().bytes, img::ImageFormat::Jpeg).value(), c.registered);
  }
}

// A picture copied a thousand times was cropped and encoded again for each copy: copies
// of the same bytes made the same way share one file, and the counter goes on from it.
TEST(WriteImage, CopiesShareTheirFile) {
  const auto png = img::encode_png(gradient(64, 32)).value();
  const model::CropRect crop{0.25, 0, 0, 0};
  TypstGenContext context;
  // Starting away from zero shows that names come from the counter and not from the number of
  // files registered so far.
  context.image_counter = 7;
  const model::Image svg = picture_of(bytes("<svg/>"), model::ImageFormat::Svg);
  EXPECT_EQ(write_image(context, svg), "img-7.svg");
  EXPECT_EQ(write_image(context, svg), "img-7.svg");
  // The SVG repeated above did not advance the counter, so the next new picture takes 8.
  EXPECT_EQ(write_image(context, picture_of(png, model::ImageFormat::Png, crop)), "img-8.png");
  EXPECT_EQ(write_image(context, picture_of(png, model::ImageFormat::Png, crop)), "img-8.png");
  // Another crop, other bytes, the same bytes uncropped: each a file of its own.
  EXPECT_EQ(write_image(context, picture_of(png, model::ImageFormat::Png, model::CropRect{0.5, 0, 0, 0})),
            "img-9.png");
  EXPECT_EQ(write_image(context, picture_of(bytes("<svg></svg>"), model::ImageFormat::Svg)), "img-10.svg");
  EXPECT_EQ(write_image(context, picture_of(png, model::ImageFormat::Png)), "img-11.png");
  EXPECT_EQ(write_image(context, picture_of(png, model::ImageFormat::Png)), "img-11.png");
  // Eight calls leave five files, img-7 to img-11; the three repeats added nothing.
  EXPECT_EQ(context.image_files.size(), 5u);
  // Index 1 is img-8.png, the second file registered: 64 pixels less a quarter leaves 48.
  EXPECT_EQ(img::read_image_size(context.image_files[1].bytes, img::ImageFormat::Png).value().width, 48u);
}

// A refusal shows up twice: the name comes back as nullopt, and the context holds no file that
// markup could refer to. The rows cover cropped and uncropped pictures, because a crop has to read
// the pixels while an uncropped picture could otherwise be passed through unread.
TEST(WriteImage, PicturesTheEngineMustNotMeetAreNeverRegistered) {
  // A PNG header claiming 60000 x 60000 pixels and nothing behind it.
  const std::vector<std::uint8_t> huge = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                          0,    0,   0xEA, 0x60, 0, 0, 0xEA, 0x60, 8, 6, 0, 0, 0, 0, 0, 0, 0};
  // A properly encoded TIFF, so the refusal comes from the format and not from damaged data. The
  // last row labels the same bytes as PNG to show that the declared format is not taken at its
  // word.
  const auto tiff = img::encode_other_image(gradient(4, 4), "tiff").value();
  struct Case {
    const char* name;
    model::Image image;
  };
  const Case cases[] = {
      {"huge header, cropped", picture_of(huge, model::ImageFormat::Png, model::CropRect{0.1, 0.1, 0, 0})},
      {"huge header", picture_of(huge, model::ImageFormat::Png)},
      {"a format the engine does not read", picture_of(tiff, model::ImageFormat::Tiff)},
      {"undecodable", picture_of(bytes("not a picture"), model::ImageFormat::Tiff, model::CropRect{0.2, 0, 0, 0})},
      {"bytes of another format", picture_of(tiff, model::ImageFormat::Png)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypstGenContext context;
    EXPECT_EQ(write_image(context, c.image), std::nullopt);
    EXPECT_TRUE(context.image_files.empty());
  }
}

// The crop edits the attributes of the root tag as text. A quarter off a viewBox 200 wide moves
// its x to 50 and leaves 150. Width and height then take the viewBox's new numbers and keep their
// unit, so 400px becomes 150px. Where no crop can be applied, the picture is still registered with
// its bytes unchanged.
TEST(WriteImage, SvgCrops) {
  struct Case {
    const char* name;
    std::string svg;
    model::CropRect crop;
    std::string expected;
  };
  const Case cases[] = {
      {"viewBox, width and height", R"(<svg viewBox="0 0 200 100" width="400px" height="200px"><g/></svg>)",
       {0.25, 0, 0, 0}, R"(<svg viewBox="50 0 150 100" width="150px" height="100px"><g/></svg>)"},
      {"commas", R"(<svg viewBox="0,0,200,100" width="400"><g/></svg>)", {0.25, 0, 0, 0},
       R"(<svg viewBox="50 0 150 100" width="150"><g/></svg>)"},
      {"stroke-width left alone", R"(<svg stroke-width="3" viewBox="0 0 200 100" width="400"/>)", {0.25, 0, 0, 0},
       R"(<svg stroke-width="3" viewBox="50 0 150 100" width="150"/>)"},
      {"XML declaration first", R"(<?xml version="1.0"?><svg viewBox="0 0 200 100"/>)", {0.25, 0, 0, 0},
       R"(<?xml version="1.0"?><svg viewBox="0 0 200 100"/>)"},
      {"nothing would remain", R"(<svg viewBox="0 0 200 100"/>)", {0.6, 0, 0.5, 0}, R"(<svg viewBox="0 0 200 100"/>)"},
      {"non-finite viewBox", R"(<svg viewBox="0 0 inf 100"/>)", {0.25, 0, 0, 0}, R"(<svg viewBox="0 0 inf 100"/>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypstGenContext context;
    EXPECT_EQ(write_image(context, picture_of(bytes(c.svg), model::ImageFormat::Svg, c.crop)), "img-0.svg");
    EXPECT_EQ(text_of(context.image_files.front().bytes), c.expected);
  }
}

TEST(SvgHelpers, NumberListsAndRootAttributes) {
  EXPECT_EQ(parse_number_list(" 1, -1.5\t2e3 "), (std::vector<double>{1, -1.5, 2000}));
  // Separators alone give an empty list, which is a success; the stray letter in the next check
  // makes the whole parse fail.
  EXPECT_EQ(parse_number_list(" , "), std::vector<double>{});
  EXPECT_FALSE(parse_number_list("1 x 2"));
  // Only the number is replaced and the unit after it stays. An attribute that is absent is not
  // added, and a value with no closing quote leaves the text untouched.
  EXPECT_EQ(replace_root_attribute(R"(<svg height="50%">)", "height", 25), R"(<svg height="25%">)");
  EXPECT_EQ(replace_root_attribute(R"(<svg a="1">)", "height", 25), R"(<svg a="1">)");
  EXPECT_EQ(replace_root_attribute(R"(<svg height="5)", "height", 25), R"(<svg height="5)");
}

// Turning the 100 x 50 box by 90 degrees about its top left corner takes its centre from (50, 25)
// to (-25, 50). The move of 75 and -25 brings the centre back, so the picture turns in place.
TEST(TransformedImage, RotationForms) {
  model::Image image;
  image.width = 100;
  image.height = 50;
  image.rotation = 90;
  std::string out;
  write_transformed_image(out, image, "img-0.png");
  EXPECT_EQ(out, "#move(dx: 75pt, dy: -25pt)[#rotate(90deg, origin: top + left)[#image(\"img-0.png\", width: 100pt, "
                 "height: 50pt, fit: \"stretch\")]]");
  // With no height the centre cannot be worked out in advance, so the engine is told to rotate
  // about it, and the stretch fit goes too.
  image.height.reset();
  out.clear();
  write_transformed_image(out, image, "img-0.png");
  EXPECT_EQ(out, "#rotate(90deg, origin: center)[#image(\"img-0.png\", width: 100pt)]");
  // A rotation that is not a number is left out entirely; written into the markup it would not be
  // a valid angle.
  image.rotation = std::numeric_limits<double>::quiet_NaN();
  out.clear();
  write_transformed_image(out, image, "img-0.png");
  EXPECT_EQ(out, "#image(\"img-0.png\", width: 100pt)");
}

}  // namespace
}  // namespace kestrevane::typst_gen::images
