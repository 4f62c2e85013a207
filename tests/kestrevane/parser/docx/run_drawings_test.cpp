// Pictures of w:drawing runs: each drawing takes its own anchor records, in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "../../render/test_support.h"
#include "image/encode.h"
#include "docx_fixture.h"
#include "kestrevane/parser/docx/docx_parser.h"
#include "tests/kestrevane/pictures/picture_fixtures.h"

namespace kestrevane::parser::docx {
namespace run_drawings_test {
namespace {

namespace fs = std::filesystem;
namespace rt = kestrevane::render::testing;

// Computes the CRC-32 that ends each PNG chunk, one bit at a time. The register starts as all ones
// and is inverted at the end.
std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the polynomial
    // is mixed in only when the bit shifted out is 1.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// PNG lengths, sizes and checksums, and the Adler-32 at the end of a zlib stream, have their high
// byte first.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The length counts the data alone, while the CRC covers the type and the data. An empty chunk
// such as IEND still carries both.
std::string chunk(const std::string& type, const std::string& data) {
  return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// A red-to-blue 8 x 8 RGB picture, stored without compression.
std::string small_png() {
  constexpr int kSide = 8;
  std::string raw;
  for (int y = 0; y < kSide; ++y) {
    // Each row begins with a filter byte, 0 for unfiltered. A row is 1 + 8 * 3 = 25 bytes and the
    // picture 200, well within the 65535 bytes that one stored block can hold.
    raw += '\0';
    for (int x = 0; x < kSide; ++x) raw += std::string{static_cast<char>(255 - x * 32), 0, static_cast<char>(x * 32)};
  }
  // Adler-32 of the uncompressed bytes: a is a running sum starting at 1, b the sum of the values
  // of a, both modulo 65521. They are joined below with b in the high half.
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  const auto len = static_cast<std::uint16_t>(raw.size());
  // Two bytes of zlib header, then a byte that marks a final stored block. The block's length
  // follows, low byte first, and then its complement: 200 is written as C8 00 37 FF.
  std::string zlib = std::string("\x78\x01\x01", 3) + static_cast<char>(len & 0xFF) + static_cast<char>(len >> 8) +
                     static_cast<char>(~len & 0xFF) + static_cast<char>((~len >> 8) & 0xFF) + raw + be32((b << 16) | a);
  // Bit depth 8 and colour type 2 (RGB), then three zero bytes. The explicit length of 5 is needed
  // because the string would otherwise end at the first zero.
  const std::string header = be32(kSide) + be32(kSide) + std::string("\x08\x02\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) + chunk("IEND", "");
}

// The r prefix used by r:embed is not declared here, so these drawings must sit inside a document
// element that declares it.
constexpr const char* kDrawingNs =
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"";

// The crop goes between the blip and the stretch, where the schema expects srcRect. The shape's
// own size is a dummy 1 x 1, so a size taken from here instead of from wp:extent would show at
// once in the tests.
std::string graphic(const std::string& rel, const std::string& crop) {
  return "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
         "<pic:nvPicPr><pic:cNvPr id=\"0\" name=\"p.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" +
         rel + "\"/>" + crop + "<a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" "
         "y=\"0\"/><a:ext cx=\"1\" cy=\"1\"/></a:xfrm><a:prstGeom prst=\"rect\"/></pic:spPr></pic:pic></a:graphicData>"
         "</a:graphic>";
}

// Sizes are in EMU, 12700 to the point: 635000 is 50 pt.
std::string inline_picture(const std::string& rel, int cx, int cy) {
  return std::string("<w:r><w:drawing") + kDrawingNs + "><wp:inline><wp:extent cx=\"" + std::to_string(cx) +
         "\" cy=\"" + std::to_string(cy) + "\"/><wp:docPr id=\"1\" name=\"Picture 1\"/>" + graphic(rel, "") +
         "</wp:inline></w:drawing></w:r>";
}

// The position and size are fixed, and the tests rely on them: 914400 EMU is 72 pt across, 457200
// is 36 pt down and 1270000 is 100 pt a side. The wrap element is placed between the extent and
// docPr, and hidden is an attribute of docPr.
std::string anchored_picture(const std::string& rel, const std::string& wrap, const std::string& crop,
                             bool hidden = false) {
  return std::string("<w:r><w:drawing") + kDrawingNs +
         "><wp:anchor distT=\"0\" distB=\"0\" distL=\"114300\" distR=\"114300\" simplePos=\"0\" relativeHeight=\"1\" "
         "behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\"><wp:simplePos x=\"0\" y=\"0\"/>"
         "<wp:positionH relativeFrom=\"column\"><wp:posOffset>914400</wp:posOffset></wp:positionH>"
         "<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>457200</wp:posOffset></wp:positionV>"
         "<wp:extent cx=\"1270000\" cy=\"1270000\"/>" + wrap + "<wp:docPr id=\"2\" name=\"Picture 2\"" +
         (hidden ? " hidden=\"1\"" : "") + "/>" + graphic(rel, crop) + "</wp:anchor></w:drawing></w:r>";
}

// xml:space keeps the blank at the end of a run such as "See ". The text is inserted without
// escaping, so it must hold no markup characters.
std::string text_run(const std::string& text) { return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>"; }

// Text with a linked inline picture, a hidden anchored picture, a visible anchored one
// and an inline picture standing alone.
testing::Parts picture_package() {
  // All four pictures use the same relationship, so they can be told apart only by their drawing
  // records. The hidden one comes before the visible anchored one and has another wrap and no
  // crop; records assigned out of step would show up there.
  const std::string body =
      "<w:p>" + text_run("See ") + "<w:hyperlink r:id=\"rId9\">" + text_run("the site") +
      inline_picture("rId30", 635000, 317500) + "</w:hyperlink></w:p>" + "<w:p>" +
      anchored_picture("rId30", "<wp:wrapTopAndBottom/>", "", true) + "</w:p>" + "<w:p>" +
      anchored_picture("rId30", "<wp:wrapSquare wrapText=\"bothSides\"/>",
                       "<a:srcRect l=\"10000\" t=\"20000\"/>") +
      "</w:p>" + "<w:p>" + inline_picture("rId30", 2540000, 1270000) + "</w:p>" + "<w:p>" + text_run("After") +
      "</w:p><w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
      "w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\"/></w:sectPr>";
  testing::Parts parts = testing::word_package(body);
  std::string& rels = parts["word/_rels/document.xml.rels"];
  rels.insert(rels.rfind("</Relationships>"),
              "<Relationship Id=\"rId30\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
              "Target=\"media/image1.png\"/>");
  parts["word/media/image1.png"] = small_png();
  return parts;
}

TEST(DocxRunDrawings, PicturesTakeTheirOwnRecordsInOrder) {
  auto parsed = parse_docx(testing::zip_parts(picture_package()));
  ASSERT_TRUE(parsed) << parsed.error().display();
  const auto& page = std::get<model::page::Flow>(parsed->document.pages.at(0).kind).section;
  // The six blocks are the linked paragraph, the hidden picture's empty paragraph, the floating
  // picture, its own empty paragraph, the lone picture and "After".
  ASSERT_EQ(page.blocks.size(), 6u);

  // The linked text stays linked; the picture flows after it, unlinked.
  const auto& first = std::get<model::Paragraph>(page.blocks[0].kind);
  ASSERT_EQ(first.runs.size(), 3u);
  EXPECT_EQ(first.runs[1].text, "the site");
  EXPECT_TRUE(first.runs[1].link);
  ASSERT_TRUE(first.runs[2].text_box);
  EXPECT_FALSE(first.runs[2].link);
  // The picture in the text line is carried by a run as a text box holding one image block. Its
  // size is the drawing's extent: 635000 / 12700 = 50 and 317500 / 12700 = 25.
  const model::InlineTextBox& box = *first.runs[2].text_box;
  EXPECT_DOUBLE_EQ(box.width, 50.0);
  EXPECT_DOUBLE_EQ(box.height, 25.0);
  ASSERT_EQ(box.blocks.size(), 1u);
  const auto& flowing = std::get<model::Image>(box.blocks[0].kind);
  EXPECT_FALSE(flowing.data.empty());
  EXPECT_FALSE(flowing.crop);

  // The hidden picture is gone (its paragraph stays, empty), yet the next one reads its
  // own wrap and crop.
  EXPECT_TRUE(std::get<model::Paragraph>(page.blocks[1].kind).runs.empty());
  const auto& floating = std::get<model::FloatingImage>(page.blocks[2].kind);
  EXPECT_EQ(floating.wrap, model::WrapKind::Square);
  EXPECT_DOUBLE_EQ(floating.offset_x, 72.0);
  EXPECT_DOUBLE_EQ(floating.offset_y, 36.0);
  EXPECT_DOUBLE_EQ(floating.image.width.value_or(0), 100.0);
  ASSERT_TRUE(floating.image.crop);
  // srcRect counts in thousandths of a percent, so 10000 is a tenth and 20000 a fifth of the
  // picture cut away.
  EXPECT_DOUBLE_EQ(floating.image.crop->left, 0.1);
  EXPECT_DOUBLE_EQ(floating.image.crop->top, 0.2);
  // Text wraps beside the floating picture: its paragraph keeps its empty line.
  EXPECT_TRUE(std::get<model::Paragraph>(page.blocks[3].kind).runs.empty());

  // Alone in its paragraph, a picture is a block of its own and no empty paragraph remains.
  const auto& alone = std::get<model::Image>(page.blocks[4].kind);
  // 2540000 / 12700 = 200 and 1270000 / 12700 = 100.
  EXPECT_DOUBLE_EQ(alone.width.value_or(0), 200.0);
  EXPECT_DOUBLE_EQ(alone.height.value_or(0), 100.0);
  EXPECT_FALSE(alone.crop);
  EXPECT_EQ(std::get<model::Paragraph>(page.blocks[5].kind).runs.at(0).text, "After");
}

TEST(DocxRunDrawings, UnknownOrMissingPictureGivesNothing) {
  testing::Parts parts = picture_package();
  // Replaces the body and leaves the relationships alone: rId77 is not among those added by
  // picture_package. Parsing must still succeed, with no picture block in the result.
  parts["word/document.xml"] = testing::document_xml("<w:p>" + inline_picture("rId77", 635000, 635000) + "</w:p>" +
                                                     "<w:p>" + text_run("Text") + "</w:p>");
  auto parsed = parse_docx(testing::zip_parts(parts));
  ASSERT_TRUE(parsed) << parsed.error().display();
  const auto& page = std::get<model::page::Flow>(parsed->document.pages.at(0).kind).section;
  for (const model::Block& block : page.blocks) {
    EXPECT_FALSE(std::holds_alternative<model::Image>(block.kind));
    EXPECT_FALSE(std::holds_alternative<model::FloatingImage>(block.kind));
  }
}

TEST(DocxRunDrawings, PicturesReachThePdf) {
  // The check depends on an outside program, so a machine without it skips the test instead of
  // failing it.
  if (!rt::tool_available("pdfimages")) GTEST_SKIP() << "poppler-utils missing";
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "x.docx", testing::zip_parts(picture_package()));
  // The command names only the input and the format; the PDF is then read from the same directory
  // under the same base name. Error output is merged in so that a failed assertion prints it.
  const auto result =
      rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "x.docx").string() + "' pdf 2>&1");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const auto list = rt::run_command("pdfimages -list '" + (dir.path() / "x.pdf").string() + "' 2>&1");
  // Header, rule, then one line per placed picture: the hidden one is not among them.
  std::size_t lines = 0;
  // Counts line ends, since pdfimages prints one line per picture.
  for (char c : list.out) lines += c == '\n' ? 1 : 0;
  EXPECT_EQ(lines, 2u + 3u) << list.out;
  // The cropped picture keeps 7 x 6 of its 8 x 8 pixels.
  EXPECT_NE(list.out.find("    7     6  "), std::string::npos) << list.out;
}

// One picture of each kind in the body: the ones the engine could not read safely are
// left out by name, and the document still converts.
testing::Parts mixed_picture_package() {
  namespace img = qv::image;
  namespace pf = kestrevane::testing;
  const img::Picture stripes = pf::striped(8, 8);
  // The TIFF and the BMP are encoded from the 8 x 8 stripes as they are. The other four are given
  // very large dimensions, from 10,000 to 65,535 a side, although the JPEG and GIF data come from
  // pictures of 16 x 16 and 8 x 8. The list order also fixes the order in the body.
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> media = {
      {"image1.tiff", img::encode_other_image(stripes, "tiff").value()},
      {"image2.bmp", img::encode_other_image(stripes, "bmp").value()},
      {"image3.png", pf::png_declaring(60'000, 60'000)},
      {"image4.jpeg", pf::with_jpeg_frame(img::encode_jpeg(pf::striped(16, 16), 90).value(), 65'000, 65'000)},
      {"image5.gif", pf::with_gif_screen(img::encode_other_image(stripes, "gif").value(), 65'535, 65'535)},
      {"image6.jpeg", pf::with_jpeg_frame(img::encode_jpeg(pf::striped(16, 16), 90).value(), 10'000, 10'000)},
  };
  std::string body;
  std::string relationships;
  for (std::size_t i = 0; i < media.size(); ++i) {
    // Ties the three places together: entry 0 becomes rId40 in the body and in the relationships,
    // and its file name is used again for the part below.
    const std::string id = "rId" + std::to_string(40 + i);
    body += "<w:p>" + inline_picture(id, 635000, 635000) + "</w:p>";
    relationships += "<Relationship Id=\"" + id +
                     "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                     "Target=\"media/" + media[i].first + "\"/>";
  }
  testing::Parts parts = testing::word_package(body + "<w:p>" + text_run("After") + "</w:p>");
  std::string& rels = parts["word/_rels/document.xml.rels"];
  rels.insert(rels.rfind("</Relationships>"), relationships);
  for (const auto& [name, bytes] : media) parts["word/media/" + name] = std::string(bytes.begin(), bytes.end());
  return parts;
}

TEST(DocxRunDrawings, PicturesTheEngineCannotReadSafelyAreLeftOutByName) {
  auto parsed = parse_docx(testing::zip_parts(mixed_picture_package()));
  ASSERT_TRUE(parsed) << parsed.error().display();
  std::string all;
  // Joins the warnings into one text, so the checks depend neither on their order nor on their
  // exact wording, only on the part name being in there.
  for (const auto& warning : parsed->warnings) all += warning.display() + "\n";
  for (const char* part : {"word/media/image3.png", "word/media/image4.jpeg", "word/media/image5.gif",
                           "word/media/image6.jpeg"}) {
    EXPECT_NE(all.find(part), std::string::npos) << part << " in\n" << all;
  }
  // The two readable formats must not be mentioned at all, which shows that the warnings single
  // out the oversized pictures.
  EXPECT_EQ(all.find("image1.tiff"), std::string::npos) << all;
  EXPECT_EQ(all.find("image2.bmp"), std::string::npos) << all;
}

TEST(DocxRunDrawings, DocumentWithHugeAndForeignPicturesConverts) {
  if (!rt::tool_available("pdfimages")) GTEST_SKIP() << "poppler-utils missing";
  const rt::TempDir dir;
  rt::write_bytes(dir.path() / "x.docx", testing::zip_parts(mixed_picture_package()));
  const auto result =
      rt::run_command(std::string(QV_BIN) + "/qv convert '" + (dir.path() / "x.docx").string() + "' pdf 2>&1");
  // Pictures that are left out cause warnings, not failure: the command must still exit with 0.
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const auto list = rt::run_command("pdfimages -list '" + (dir.path() / "x.pdf").string() + "' 2>&1");
  std::size_t lines = 0;
  for (char c : list.out) lines += c == '\n' ? 1 : 0;
  // Header, rule, then the TIFF and the BMP.
  EXPECT_EQ(lines, 2u + 2u) << list.out;
}

}  // namespace
}  // namespace run_drawings_test
}  // namespace kestrevane::parser::docx
