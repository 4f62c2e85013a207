// Inputs made to cost time or memory: each is refused with its limit, and a refused
// conversion leaves its folder as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/decode.h"
#include "image/encode.h"
#include "image/jpeg_lib.h"
#include "convert/job.h"
#include "../image/image_test_util.h"
#include "test_folder.h"

namespace qv::convert {
namespace {

using Bytes = std::vector<std::uint8_t>;
using image::testing::blocks;

// libjpeg reports a fatal error by jumping back to the setjmp, which turns it into false. The
// compressor and its output buffer live in *c, which the caller owns, so they remain reachable
// after the jump.
bool compress_progressive(image::detail::JpegCompress* c, const image::Picture* picture) {
  // The jump target must be set before the first libjpeg call that can fail.
  if (setjmp(c->error.jump)) return false;
  jpeg_create_compress(&c->cinfo);
  c->created = true;
  jpeg_mem_dest(&c->cinfo, &c->buffer, &c->size);
  c->cinfo.image_width = picture->width;
  c->cinfo.image_height = picture->height;
  image::detail::set_encoder_defaults(&c->cinfo, 80);
  // This builds the scan script from the component count and colour space, so it has to follow the
  // defaults and come before jpeg_start_compress.
  jpeg_simple_progression(&c->cinfo);
  jpeg_start_compress(&c->cinfo, TRUE);
  while (c->cinfo.next_scanline < c->cinfo.image_height) {
    // libjpeg takes rows as non-const pointers but only reads them when compressing.
    JSAMPROW row = const_cast<JSAMPROW>(&picture->pixels[c->cinfo.next_scanline * picture->row_bytes()]);  // NOLINT
    jpeg_write_scanlines(&c->cinfo, &row, 1);
  }
  jpeg_finish_compress(&c->cinfo);
  return true;
}

// Head, scans and tail joined in that order give back the same bytes, which lets jpeg_of_scans add
// copies between them.
struct Scans {
  Bytes head;                // up to the first scan
  std::vector<Bytes> scans;  // each from its SOS marker to the next marker
  Bytes tail;                // EOI
};

Scans split_scans(const Bytes& jpeg) {
  Scans out;
  // Starts after the two SOI bytes. A segment is two marker bytes plus a length that counts
  // itself, so a length of 17 moves on by 19. The input must be a complete JPEG with a scan and an
  // EOI: the loops stop at markers, not at the end of the buffer.
  std::size_t at = 2;
  while (!(jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA)) at += 2 + ((jpeg[at + 2] << 8) | jpeg[at + 3]);
  out.head.assign(jpeg.begin(), jpeg.begin() + static_cast<long>(at));
  while (jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA) {
    // The coded data begins after the SOS header. In it FF 00 is a stuffed data byte and FF D0 to
    // FF D7 are restart markers, so the search passes over both and stops at a marker that ends
    // the scan.
    std::size_t end = at + 2 + ((jpeg[at + 2] << 8) | jpeg[at + 3]);
    while (!(jpeg[end] == 0xFF && jpeg[end + 1] != 0x00 && (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7))) ++end;
    out.scans.emplace_back(jpeg.begin() + static_cast<long>(at), jpeg.begin() + static_cast<long>(end));
    // Tables between scans stay with the scan they precede.
    while (jpeg[end] == 0xFF && jpeg[end + 1] != 0xDA && jpeg[end + 1] != 0xD9) {
      const std::size_t length = 2 + ((jpeg[end + 2] << 8) | jpeg[end + 3]);
      out.scans.back().insert(out.scans.back().end(), jpeg.begin() + static_cast<long>(end),
                              jpeg.begin() + static_cast<long>(end + length));
      end += length;
    }
    // The next position is another SOS, which goes round again, or the EOI, which ends the loop.
    at = end;
  }
  out.tail.assign(jpeg.begin() + static_cast<long>(at), jpeg.end());
  return out;
}

// A progressive JPEG whose first scan is repeated until the file holds `total` scans, as
// a hostile file repeats them; the decoder only warns about the repeats.
Bytes jpeg_of_scans(std::size_t total) {
  const image::Picture picture = blocks(32, 24);
  image::detail::JpegCompress c;
  EXPECT_TRUE(compress_progressive(&c, &picture));
  const Scans parts = split_scans(Bytes(c.buffer, c.buffer + c.size));
  EXPECT_GT(parts.scans.size(), 2U);
  Bytes out = parts.head;
  // The originals count towards the total: with ten of them, a total of 1000 adds 990 copies. The
  // copies go in front, so the picture's own scans still follow in their proper order. A total
  // below the original count adds nothing.
  for (std::size_t i = 0; i + parts.scans.size() < total; ++i) {
    out.insert(out.end(), parts.scans.front().begin(), parts.scans.front().end());
  }
  for (const Bytes& scan : parts.scans) out.insert(out.end(), scan.begin(), scan.end());
  out.insert(out.end(), parts.tail.begin(), parts.tail.end());
  return out;
}

TEST(HostileJpeg, ScansPastTheLimitStopTheDecoder) {
  const std::string message = "JPEG image has more than 1000 scans, exceeding the safety limit of 1000 scans.";
  // 1000 and 1001 sit on either side of the limit, which is itself allowed.
  for (const std::size_t scans : {std::size_t{10}, std::size_t{1000}, std::size_t{1001}, std::size_t{5000}}) {
    const Bytes jpeg = jpeg_of_scans(scans);
    base::Result<image::Picture> decoded = image::decode_image(jpeg, image::ImageFormat::Jpeg);
    if (scans <= 1000) {
      ASSERT_TRUE(decoded.ok()) << scans << ": " << decoded.error();
      EXPECT_EQ(decoded->width, 32U);
    } else {
      ASSERT_FALSE(decoded.ok()) << scans;
      EXPECT_EQ(decoded.error(), message);
    }
  }
}

TEST(HostileJpeg, LargePicturesGetFewerScans) {
  struct Case {
    std::uint64_t width, height;
    int limit;
  };
  // The limits fit a budget of 6.4 billion pixels over all scans, held between 1000 and the
  // quotient: 2000×3200 is 6.4 million pixels and gives 1000, 16 million gives 400, 100 million
  // gives 64. The smallest picture would earn millions of scans and stops at 1000.
  for (const Case c : {Case{32, 24, 1000}, Case{2000, 3200, 1000}, Case{4000, 4000, 400}, Case{10000, 10000, 64},
                       Case{16384, 6103, 64}}) {
    EXPECT_EQ(image::detail::jpeg_scan_limit(c.width, c.height), c.limit) << c.width << "x" << c.height;
  }
}

void put_be32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A chunk after IHDR whose length field says almost 2 GiB while a few bytes follow.
Bytes png_with_chunk_length(std::uint32_t length) {
  const base::Result<Bytes> png = image::encode_png(blocks(8, 8));
  EXPECT_TRUE(png.ok());
  // The signature takes 8 bytes and IHDR 25: length 4, type 4, data 13 and checksum 4.
  constexpr std::size_t kAfterIhdr = 8 + 25;
  Bytes out(png->begin(), png->begin() + kAfterIhdr);
  put_be32(out, length);
  // The explicit 7 keeps the zero byte inside the literal. Four bytes are the type and three the
  // data, so the true length is 3.
  const std::string_view type_and_data("tEXtk\0v", 7);
  out.insert(out.end(), type_and_data.begin(), type_and_data.end());
  // The checksum is simply zero. tEXt is an ancillary chunk, so this doesn't keep the picture from
  // decoding, as the honest case below shows.
  put_be32(out, 0);
  out.insert(out.end(), png->begin() + kAfterIhdr, png->end());
  return out;
}

TEST(HostilePng, AChunkLongerThanTheFileIsRefusedBeforeLibpngReadsIt) {
  // The control: the same bytes with the true length decode, so the refusal below is due to the
  // length alone.
  const base::Result<image::Picture> honest = image::decode_image(png_with_chunk_length(3), image::ImageFormat::Png);
  ASSERT_TRUE(honest.ok()) << honest.error();
  EXPECT_EQ(honest->width, 8U);
  const base::Result<image::Picture> hostile =
      image::decode_image(png_with_chunk_length(0x7FFFFFF0), image::ImageFormat::Png);
  ASSERT_FALSE(hostile.ok());
  EXPECT_EQ(hostile.error(), "PNG chunk declares 2147483632 bytes, more than the file holds");
}

TEST(HostileInputs, RefusedImagesLeaveNothing) {
  testing::TestFolder dir;
  const Bytes jpeg = jpeg_of_scans(1500);
  const Bytes png = png_with_chunk_length(0x7FFFFFF0);
  testing::write_file(dir / "scans.jpg", std::string(jpeg.begin(), jpeg.end()));
  testing::write_file(dir / "chunk.png", std::string(png.begin(), png.end()));
  const std::set<std::string> before = dir.names();
  struct Case {
    const char* source;
    const char* target;
    const char* says;
  };
  // The chunk case expects other words than the decoder's own message above, because convert_file
  // rewords it for the user.
  for (const Case& c : {Case{"scans.jpg", "png", "safety limit of 1000 scans"}, Case{"scans.jpg", "pdf", "scans"},
                        Case{"chunk.png", "jpg", "damaged or cut short"}}) {
    base::Result<ConvertOutput> out = convert_file(dir / c.source, std::nullopt, c.target, std::nullopt);
    ASSERT_FALSE(out.ok()) << c.source << " to " << c.target;
    EXPECT_NE(out.error().find(c.says), std::string::npos) << out.error();
  }
  EXPECT_EQ(dir.names(), before);
}

}  // namespace
}  // namespace qv::convert
