/*
 * Checks that damaged or oversized PNG data still yields a usable picture plus one warning, that
 * certain font families have fixed average widths, and that markup, pictures and faces can be put
 * together and compiled. The PNG tests start from the black placeholder or from chunks assembled
 * here, run the fallback, and then compare the bytes and the warning text. The last test builds a
 * world first and compiles it afterwards, since a missing picture shows up only in the second
 * step.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "kestrevane/compile/office_world.h"
#include "kestrevane/pictures/png_fallback.h"
#include "kestrevane/render/typst_engine.h"
#include "kestrevane/fonts/text_width.h"
#include "tests/kestrevane/pipeline/stand_ins.h"

namespace kestrevane::testing {
namespace pictures_and_widths_test {
namespace {

// Appends the value high byte first, the order PNG uses for lengths, sizes and checksums.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The length counts the data alone, while the checksum covers type and data. That is why `start`
// is taken after the length is written. `type` must have four characters.
void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// A header promising `width` × `height` RGB pixels, and an empty image data chunk.
std::vector<std::uint8_t> promised_png(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> ihdr;
  put32(ihdr, width);
  put32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", {});
  return png;
}

const char* kPlaceholderNote = "black placeholder; original drawing extent retained";
const char* kRepairNote = "retained decoded samples; unavailable samples are zero-filled";

// The input must be returned as it is, without being encoded again, and without a warning.
TEST(PngFallback, AcceptedPictureComesBackUnchanged) {
  const auto& valid = pictures::black_placeholder_png();
  ASSERT_FALSE(valid.empty());
  std::vector<ConversionWarning> warnings;
  const pictures::PictureRecord record = pictures::decode_png_with_fallback(valid, warnings);
  EXPECT_EQ(record.bytes, valid);
  EXPECT_TRUE(warnings.empty());
}

TEST(PngFallback, BadChunkChecksumIsRepaired) {
  std::vector<std::uint8_t> broken = pictures::black_placeholder_png();
  // The CRC of the image data chunk: the four bytes before the final IEND chunk.
  broken[broken.size() - 13] ^= 0xFF;
  std::vector<ConversionWarning> warnings;
  const pictures::PictureRecord record = pictures::decode_png_with_fallback(broken, warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].display().find(kRepairNote), std::string::npos) << warnings[0].display();
  EXPECT_TRUE(warnings[0].display().starts_with("[DOCX] partial rendering of image: PNG decoding failed: "));
  // Only acceptance by the engine is required here; the repaired bytes may differ from the
  // placeholder's.
  EXPECT_TRUE(render::check_png_with_engine(record.bytes).ok());
}

TEST(PngFallback, UnreadableOrOversizedPicturesBecomeThePlaceholder) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
  };
  // The first oversized header has a long side but just 200,000 pixels; the second asks for
  // 256,000,000 pixels with shorter sides. So the two limits are tested apart.
  const Case cases[] = {
      {"garbage", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3}},
      {"side above the limit", promised_png(20000, 10)},
      {"pixels above the limit", promised_png(16000, 16000)},
  };
  for (const Case& c : cases) {
    std::vector<ConversionWarning> warnings;
    const pictures::PictureRecord record = pictures::decode_png_with_fallback(c.data, warnings);
    EXPECT_EQ(record.bytes, pictures::black_placeholder_png()) << c.name;
    ASSERT_EQ(warnings.size(), 1u) << c.name;
    EXPECT_NE(warnings[0].display().find(kPlaceholderNote), std::string::npos) << c.name;
    // Repair has to refuse these inputs too, or the fallback would not reach the placeholder.
    EXPECT_FALSE(pictures::repair_png(c.data)) << c.name;
  }
}

// Family names match whatever their letter case, and the flag selects a different width for the
// same family. The last name is given as UTF-8 bytes, so names outside ASCII must match as well.
TEST(TextWidth, FixedDigitWidths) {
  EXPECT_EQ(fonts::average_char_advance_em("Arial", true), 0.556152);
  EXPECT_EQ(fonts::average_char_advance_em("TAHOMA", true), 0.63671875);
  EXPECT_EQ(fonts::average_char_advance_em("tahoma", false), 0.5458984375);
  EXPECT_EQ(fonts::average_char_advance_em("\xEB\xA7\x91\xEC\x9D\x80 \xEA\xB3\xA0\xEB\x94\x95", false), 0.550781);
}

TEST(OfficeWorld, OwnFacesComeBeforeTheCollection) {
  const auto faces = render::parse_font_faces(fixture_font("NotoSans-Regular.ttf"));
  ASSERT_EQ(faces.size(), 1u);
  // Compares addresses, not contents: a face with nothing to change must share its data instead of
  // being copied.
  EXPECT_EQ(compile::with_legacy_kerning(faces[0]).data().data(), faces[0].data().data());  // no legacy kern table
  auto world = compile::build_office_world("#set text(font: \"Noto Sans\")\nHello #image(\"p.png\", width: 2pt)",
                                  {{"p.png", pictures::black_placeholder_png()}}, faces, nullptr);
  ASSERT_TRUE(world.ok()) << world.error();
  const auto laid_out = render::compile_document(*world);
  ASSERT_TRUE(laid_out.ok()) << laid_out.error();
  auto missing = compile::build_office_world("#image(\"absent.png\")", {}, faces, nullptr);
  // Building succeeds although the picture is absent. The compile step reports it, naming the
  // file.
  ASSERT_TRUE(missing.ok());
  const auto failed = render::compile_document(*missing);
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().find("absent.png"), std::string::npos) << failed.error();
}

}  // namespace
}  // namespace pictures_and_widths_test
}  // namespace kestrevane::testing
