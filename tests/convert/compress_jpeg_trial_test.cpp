// qpdf's headers ask which PointerHolder era the code is written for.
#define POINTERHOLDER_TRANSITION 4

#include <gtest/gtest.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert/compress/pdf_compress.h"
#include "image/decode.h"
#include "image/jpeg_coding.h"
#include "../image/image_test_util.h"
#include "pdf_fixture.h"

namespace qv::convert::compress {
namespace {

using convert::testing::make_pdf;

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// How a fixture is written, beyond what encode_jpeg does.
struct Writer {
  int quality = 50;
  bool optimise_huffman = false;
  bool full_chroma = false;  // 4:4:4 in place of 4:2:0
  unsigned restart_interval = 0;
  std::size_t comment_bytes = 0;
  bool progressive = false;
};

// libjpeg straight, so the fixtures can differ from our encoder in one setting at a time.
std::string write_jpeg(const image::Picture& picture, const Writer& w) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = picture.width;
  cinfo.image_height = picture.height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, w.quality, TRUE);
  cinfo.optimize_coding = w.optimise_huffman ? TRUE : FALSE;
  if (w.full_chroma) cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
  cinfo.restart_interval = w.restart_interval;
  if (w.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  // One segment holds at most 65533 bytes.
  for (std::size_t left = w.comment_bytes; left > 0;) {
    const std::string comment(std::min<std::size_t>(left, 60'000), 'c');
    jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.data()),
                      static_cast<unsigned>(comment.size()));
    left -= comment.size();
  }
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&picture.pixels[cinfo.next_scanline * picture.row_bytes()]);  // NOLINT
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);  // NOLINT: allocated by jpeg_mem_dest
  return out;
}

// Bytes a decoder skips over between the scan and the end marker. A decode and
// re-encode drops them, so a picture that still carries them was never decoded.
std::string with_padding(std::string jpeg, std::size_t bytes) {
  jpeg.insert(jpeg.size() - 2, std::string(bytes, '\0'));
  return jpeg;
}

std::string one_picture_pdf(const std::string& jpeg, std::uint32_t width, std::uint32_t height) {
  const std::string draw = "q 100 0 0 100 0 0 cm /Im0 Do Q";
  return make_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /XObject << /Im0 5 0 R >> >> >>",
      "<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw + "\nendstream",
      "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " + std::to_string(height) +
          " /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode /Length " + std::to_string(jpeg.size()) +
          " >>\nstream\n" + jpeg + "\nendstream",
  });
}

struct Shown {
  std::string data;
  long long width = 0;
};

Shown picture_in(const Bytes& pdf) {
  QPDF doc;
  doc.setSuppressWarnings(true);
  doc.processMemoryFile("out", reinterpret_cast<const char*>(pdf.data()), pdf.size());
  QPDFObjectHandle page = doc.getAllPages().at(0);
  QPDFObjectHandle image = page.getKey("/Resources").getKey("/XObject").getKey("/Im0");
  const std::shared_ptr<Buffer> raw = image.getRawStreamData();
  return {std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()),
          image.getDict().getKey("/Width").getIntValue()};
}

// The header decides whether a picture at full size is worth decoding. A stored picture
// quantised no finer than the encoder would and coded as it codes is left as it is; any
// setting that could let a re-encode come out smaller sends it through the full
// re-encode, which drops the padding and so is smaller. The padding makes most streams
// longer than the part of them read for the header.
TEST(CompressJpegTrial, TheStoredHeaderDecidesWhetherToReencode) {
  const image::Picture picture = image::testing::blocks(256, 192);
  const image::Picture grain = image::testing::noise(128, 96);
  constexpr std::size_t kPad = 100'000;
  struct Case {
    const char* name;
    std::string jpeg;
    std::uint32_t width;
    std::uint8_t quality;
    bool left;
  };
  const Case cases[] = {
      {"coarser tables", with_padding(write_jpeg(picture, {}), kPad), 256, 100, true},
      {"coarser than a middle quality", with_padding(write_jpeg(picture, {}), kPad), 256, 60, true},
      {"the same tables", with_padding(write_jpeg(picture, {.quality = 95}), kPad), 256, 100, true},
      {"finer tables", write_jpeg(grain, {.quality = 99}), 128, 100, false},
      {"optimised Huffman tables", with_padding(write_jpeg(picture, {.optimise_huffman = true}), kPad), 256, 100,
       false},
      {"full chroma", with_padding(write_jpeg(picture, {.full_chroma = true}), kPad), 256, 100, false},
      {"restart markers", with_padding(write_jpeg(picture, {.restart_interval = 4}), kPad), 256, 100, false},
      {"a comment", with_padding(write_jpeg(picture, {.comment_bytes = 100}), kPad), 256, 100, false},
      {"metadata longer than the part read for the header",
       with_padding(write_jpeg(picture, {.comment_bytes = 150'000}), kPad), 256, 100, false},
      {"progressive", with_padding(write_jpeg(picture, {.progressive = true}), kPad), 256, 100, false},
      {"a reduced size", with_padding(write_jpeg(picture, {}), kPad), 256, 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint32_t height = c.width * 3 / 4;
    const std::string pdf = one_picture_pdf(c.jpeg, c.width, height);
    base::Result<CompressedDocument> out = compress_pdf(bytes_of(pdf), c.quality);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->images, 1u);
    const Shown shown = picture_in(out->bytes);
    if (c.left) {
      EXPECT_TRUE(shown.data == c.jpeg);
    } else {
      EXPECT_LT(shown.data.size(), c.jpeg.size());
      base::Result<image::Picture> decoded = image::decode_image(bytes_of(shown.data), image::ImageFormat::Jpeg);
      ASSERT_TRUE(decoded.ok()) << decoded.error();
      EXPECT_EQ(decoded->width, static_cast<std::uint32_t>(shown.width));
    }
  }
}

// libjpeg scales by eighths; the decode stops at the first eighth that still covers the
// size asked for, and never goes past the full frame.
TEST(JpegDecodeAtLeast, TakesTheSmallestEighthThatCoversTheSize) {
  const std::string jpeg = write_jpeg(image::testing::blocks(400, 200), {.quality = 90});
  struct Case {
    image::ImageSize asked;
    image::ImageSize decoded;
  };
  const Case cases[] = {
      {{100, 50}, {100, 50}},   // exactly a quarter
      {{101, 50}, {150, 75}},   // a pixel past it takes the next eighth
      {{50, 100}, {200, 100}},  // the taller side decides
      {{1, 1}, {50, 25}},
      {{400, 200}, {400, 200}},
      {{900, 900}, {400, 200}},  // never larger than stored
  };
  for (const Case& c : cases) {
    base::Result<image::Picture> picture = image::jpeg_decode_at_least(bytes_of(jpeg), c.asked);
    ASSERT_TRUE(picture.ok()) << picture.error();
    EXPECT_EQ(picture->size(), c.decoded) << c.asked.width << "x" << c.asked.height;
  }
}

}  // namespace
}  // namespace qv::convert::compress
