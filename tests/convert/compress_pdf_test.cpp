// qpdf's headers ask which PointerHolder era the code is written for.
#define POINTERHOLDER_TRANSITION 4

#include <gtest/gtest.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "convert/compress/pdf_compress.h"
#include "convert/compress/pdf_id.h"
#include "convert/compress/zlib_best.h"
#include "convert/compress_output.h"
#include "image/encode.h"
#include "../image/image_test_util.h"
#include "pdf_fixture.h"
#include "test_folder.h"

namespace qv::convert::compress {
namespace compress_pdf_test {
namespace {

using convert::testing::make_pdf;
using convert::testing::read_file;
using convert::testing::TestFolder;
using convert::testing::write_file;

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
std::string as_text(const Bytes& b) { return {b.begin(), b.end()}; }

// `qpdf --check` on the bytes, with a password when one is given.
bool qpdf_checks(const TestFolder& dir, const std::string& pdf, const std::string& password = "") {
  // Each call overwrites the same file, so calls sharing a folder must not run at the same time.
  // The path and password enter the shell command unquoted and must hold no spaces or shell
  // characters.
  const std::filesystem::path path = dir / "check.pdf";
  write_file(path, pdf);
  const std::string command =
      "qpdf --check " + (password.empty() ? "" : "--password=" + password + " ") + path.string() + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  // Only a normal exit with status 0 passes. qpdf exits with 3 when it has only warnings, so those
  // fail the check too, as does a machine where the shell cannot find qpdf.
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The caller leaves /Length out of dict, because it is added here from the data. The line break
// before endstream is not part of the count.
std::string stream_object(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A PDF 1.4 page with a long uncompressed content stream and an object nothing uses.
std::string text_pdf() {
  std::string content;
  for (int i = 0; i < 200; ++i) content += "BT /F1 12 Tf 72 " + std::to_string(700 - i) + " Td (Line of text) Tj ET\n";
  // Objects are numbered by their place in the list, starting at 1, and the references rely on
  // that: the content stream is 4, the font is 5, and the last stream is 6, which nothing names.
  return make_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      stream_object("", content),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      stream_object("", std::string(5000, 'u')),  // unreachable
  });
}

std::string jpeg_of(const image::Picture& picture, int quality) {
  base::Result<Bytes> jpeg = image::encode_jpeg(picture, quality);
  EXPECT_TRUE(jpeg.ok());
  return jpeg.ok() ? as_text(*jpeg) : std::string();
}

// One page drawing each picture (an image XObject dictionary without /Length, and its data).
std::string picture_pdf(const std::vector<std::pair<std::string, std::string>>& pictures) {
  std::string names;
  std::string draw;
  // Objects 3 and 4, the page and its content stream, are left empty here and filled in after the
  // loop, when the names and drawing commands are known. Their places must be reserved first so
  // that pictures start at object 5.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "", ""};
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    // Picture i is object 5 + i, so two pictures give "/Im0 5 0 R /Im1 6 0 R ". The tests look
    // pictures up by these names.
    names += "/Im" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R ";
    draw += "q 100 0 0 100 0 " + std::to_string(100 * i) + " cm /Im" + std::to_string(i) + " Do Q\n";
    objects.push_back(stream_object(pictures[i].first, pictures[i].second));
  }
  objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << " +
               names + ">> >> >>";
  objects[3] = stream_object("", draw);
  return make_pdf(objects);
}

// The parts of an image dictionary that show whether a picture was replaced or left alone, copied
// out so that they outlive the parsed document.
struct ImageInfo {
  long long width = 0;
  std::string colour_space;
  bool has_decode_parms = false;
};

// The image XObjects of a PDF by the resource name that draws them.
std::map<std::string, ImageInfo> images_of(const Bytes& pdf) {
  QPDF doc;
  doc.setSuppressWarnings(true);
  // qpdf reads from the caller's memory without copying it, so pdf must stay alive as long as doc
  // does.
  doc.processMemoryFile("out", reinterpret_cast<const char*>(pdf.data()), pdf.size());
  std::map<std::string, ImageInfo> out;
  // Only the first page is read, and each XObject on it is taken to be an image, which holds for
  // what picture_pdf builds.
  QPDFObjectHandle page = doc.getAllPages().at(0);
  QPDFObjectHandle xobjects = page.getKey("/Resources").getKey("/XObject");
  for (const std::string& key : xobjects.getKeys()) {
    QPDFObjectHandle dict = xobjects.getKey(key).getDict();
    QPDFObjectHandle space = dict.getKey("/ColorSpace");
    // A colour space can be a plain name or an array such as an ICC one; anything but a name is
    // kept as its PDF source text.
    out[key] = {dict.getKey("/Width").getIntValue(), space.isName() ? space.getName() : space.unparse(),
                dict.hasKey("/DecodeParms")};
  }
  return out;
}

TEST(CompressPdf, APdfWithoutPicturesComesOutCompactAtVersion15) {
  TestFolder dir;
  const std::string input = text_pdf();
  base::Result<CompressedDocument> out = compress_pdf(bytes_of(input), 60);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->images, 0u);
  const std::string text = as_text(out->bytes);
  EXPECT_TRUE(text.starts_with("%PDF-1.5")) << text.substr(0, 10);
  // Object streams and cross-reference streams arrived with PDF 1.5, which is why the version
  // rises from 1.4. Their dictionaries are not compressed, so the type names can be found by a
  // plain text search.
  EXPECT_NE(text.find("/ObjStm"), std::string::npos);
  EXPECT_NE(text.find("/XRef"), std::string::npos);
  EXPECT_EQ(text.find(std::string(100, 'u')), std::string::npos);  // the unreachable object is gone
  EXPECT_LT(out->bytes.size(), input.size());
  EXPECT_TRUE(qpdf_checks(dir, text));
}

TEST(CompressPdf, JpegPicturesAreReencodedOnlyWhenTheyWouldShowTheSamePicture) {
  TestFolder dir;
  // All six pictures share this one JPEG and differ only in their dictionaries or filters, so any
  // difference in outcome comes from those.
  const std::string rgb = jpeg_of(image::testing::noise(200, 100), 95);
  // The base dictionary has no colour space yet; the RGB and gray variants each append their own.
  const std::string gray_dict =
      "/Type /XObject /Subtype /Image /Width 200 /Height 100 /BitsPerComponent 8 /Filter /DCTDecode";
  const std::string rgb_dict = gray_dict + " /ColorSpace /DeviceRGB";
  const std::string pdf = picture_pdf({
      {rgb_dict, rgb},
      {rgb_dict + " /Decode [1 0 1 0 1 0]", rgb},                  // inverted samples
      {gray_dict + " /ColorSpace /DeviceGray", rgb},               // a space of another component count
      {rgb_dict + " /Mask [0 10 0 10 0 10]", rgb},                 // colour-key mask
      {rgb_dict + " /DecodeParms << /ColorTransform 0 >>", rgb},   // samples not in YCbCr
      {"/Type /XObject /Subtype /Image /Width 200 /Height 100 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
       "/Filter [/FlateDecode /DCTDecode]",
       as_text(zlib_compress_best(bytes_of(rgb)))},  // a chain of filters is no JPEG picture
  });
  base::Result<CompressedDocument> out = compress_pdf(bytes_of(pdf), 10);
  ASSERT_TRUE(out.ok()) << out.error();
  // Counts the pictures with a single JPEG filter, /Im0 to /Im4, whether or not they were
  // replaced. The one behind two filters is not counted.
  EXPECT_EQ(out->images, 5u);
  const std::map<std::string, ImageInfo> images = images_of(out->bytes);
  EXPECT_EQ(images.at("/Im0").width, 96);  // 200 * 0.48
  EXPECT_EQ(images.at("/Im0").colour_space, "/DeviceRGB");
  // At quality 10 a re-encode would bring the width down to 96, so a width of 200 proves that the
  // picture was left alone.
  for (const char* kept : {"/Im1", "/Im2", "/Im3", "/Im4", "/Im5"}) EXPECT_EQ(images.at(kept).width, 200) << kept;
  EXPECT_EQ(images.at("/Im2").colour_space, "/DeviceGray");
  EXPECT_TRUE(images.at("/Im4").has_decode_parms);
  EXPECT_LT(out->bytes.size(), pdf.size());
  EXPECT_TRUE(qpdf_checks(dir, as_text(out->bytes)));
}

TEST(CompressPdf, AnOversizedPictureIsLeftWithoutDecoding) {
  TestFolder dir;
  // The header claims 10,000 x 5,001 pixels: past the picture limit, so never decoded.
  std::string jpeg = jpeg_of(image::testing::noise(16, 16), 90);
  // FF C0 opens the baseline frame header. After the marker come two bytes of segment length and
  // one of sample precision, so the height sits at offsets 5 and 6 and the width at 7 and 8, high
  // byte first. Here 5001 becomes 13 89 and 10000 becomes 27 10 in hexadecimal.
  const std::size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  jpeg[sof + 5] = static_cast<char>(5001 >> 8);
  jpeg[sof + 6] = static_cast<char>(5001 & 0xFF);
  jpeg[sof + 7] = static_cast<char>(10000 >> 8);
  jpeg[sof + 8] = static_cast<char>(10000 & 0xFF);
  // The dictionary repeats the size written into the JPEG header, so the two agree and the size
  // alone, 50,010,000 pixels, is what stops the decode.
  const std::string pdf = picture_pdf({{"/Type /XObject /Subtype /Image /Width 10000 /Height 5001 /BitsPerComponent 8 "
                                        "/ColorSpace /DeviceRGB /Filter /DCTDecode",
                                        jpeg}});
  base::Result<CompressedDocument> out = compress_pdf(bytes_of(pdf), 10);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->images, 1u);
  // Had the picture been handled at quality 10, its width would have been scaled down like that of
  // any other JPEG.
  EXPECT_EQ(images_of(out->bytes).at("/Im0").width, 10000);
  EXPECT_TRUE(qpdf_checks(dir, as_text(out->bytes)));
}

TEST(CompressPdf, AnEncryptedPdfStaysEncryptedAndOpensWithItsPassword) {
  TestFolder dir;
  QPDF plain;
  const std::string source = text_pdf();
  // Both source and plain must stay alive until the writer has finished: qpdf reads objects from
  // them on demand while it writes.
  plain.processMemoryFile("plain", source.data(), source.size());
  QPDFWriter writer(plain);
  writer.setOutputMemory();
  // The user password is empty, so anyone can open the file, while the owner password is set. R6
  // is AES-256 encryption, and the flags grant every permission.
  writer.setR6EncryptionParameters("", "owner-secret", true, true, true, true, true, true, qpdf_r3p_full, true);
  writer.write();
  // The buffer exists only after write(), and only because setOutputMemory() was called before it.
  const std::shared_ptr<Buffer> encrypted = writer.getBufferSharedPointer();
  const std::string input(reinterpret_cast<const char*>(encrypted->getBuffer()), encrypted->getSize());

  base::Result<CompressedDocument> out = compress_pdf(bytes_of(input), 50);
  ASSERT_TRUE(out.ok()) << out.error();
  const std::string text = as_text(out->bytes);
  EXPECT_NE(text.find("/Encrypt"), std::string::npos);
  EXPECT_EQ(text.find("/ObjStm"), std::string::npos);  // classic layout
  // Checked once with the owner password and once with none, since the rewrite must keep both ways
  // of opening the file.
  EXPECT_TRUE(qpdf_checks(dir, text, "owner-secret"));
  EXPECT_TRUE(qpdf_checks(dir, text));  // the empty user password

  QPDF reopened;
  reopened.processMemoryFile("out", text.data(), text.size(), "owner-secret");
  EXPECT_TRUE(reopened.isEncrypted());
  EXPECT_EQ(reopened.getAllPages().size(), 1u);
}

TEST(CompressPdf, Refusals) {
  const std::string garbage = "not a pdf";
  base::Result<CompressedDocument> bad = compress_pdf(bytes_of(garbage), 50);
  ASSERT_FALSE(bad.ok());
  // The prefix is fixed, while the text after it comes from the PDF reader and is not compared.
  EXPECT_TRUE(bad.error().starts_with("Couldn't read this PDF: ")) << bad.error();
}

// A stream whose /Length can't be used: the reader recovers some, and loses others to
// null, which the rewrite would drop and leave the page blank.
TEST(CompressPdf, AStreamTheReaderLosesIsRefusedNotDroppedFromThePage) {
  const std::string content = "BT /F1 24 Tf 72 700 Td (Hello world) Tj ET";
  // Builds the same page with a chosen /Length on its content stream, object 4. Object 6 is
  // reached through /Extra, so the reader does visit it. Object 7 gives itself as its length and
  // is damaged in every case, but nothing refers to it, so it must never cause a refusal.
  auto pdf = [&](const std::string& length, const std::string& extra_object = "<< >>") {
    return make_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> /Extra 6 0 R >>",
        "<< /Length " + length + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        extra_object,
        // Nothing refers to this one.
        "<< /Length 7 0 R >>\nstream\nunused\nendstream",
    });
  };
  // The message must name object 4, the stream the page needs, and not the unused object 7.
  const std::string lost = "Couldn't read this PDF: object 4 0 is damaged and compressing would lose it";
  struct Case {
    std::string name;
    std::string pdf;
    std::string message;  // empty: compressed, with the page's text kept
  };
  // The content is 42 bytes long. A length of 10, if believed, would keep only "BT /F1 24 " and
  // lose the text, so the search at the end proves that the stream was recovered whole. The last
  // case has a null that the file really contains, which must not be taken for a stream the reader
  // lost.
  const Case cases[] = {
      {"length referring to its own stream", pdf("4 0 R"), lost},
      {"length too large for a number", pdf("99999999999999999999999"), lost},
      {"length past the end of the file", pdf("9223372036854775807"), lost},
      {"negative length, recovered", pdf("-5"), ""},
      {"short length, recovered", pdf("10"), ""},
      {"an object written as null", pdf(std::to_string(content.size()), "null"), ""},
  };
  for (const Case& c : cases) {
    base::Result<CompressedDocument> out = compress_pdf(bytes_of(c.pdf), 80);
    if (!c.message.empty()) {
      ASSERT_FALSE(out.ok()) << c.name;
      EXPECT_EQ(out.error(), c.message) << c.name;
      continue;
    }
    ASSERT_TRUE(out.ok()) << c.name << ": " << out.error();
    QPDF reopened;
    reopened.setSuppressWarnings(true);
    reopened.processMemoryFile("out", reinterpret_cast<const char*>(out->bytes.data()), out->bytes.size());
    QPDFObjectHandle page = reopened.getAllPages().at(0);
    // getStreamData undoes the filters; the raw bytes are normally compressed by the rewrite and
    // would not show the text.
    const std::shared_ptr<Buffer> data = page.getKey("/Contents").getStreamData();
    const std::string text(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    EXPECT_NE(text.find("(Hello world) Tj"), std::string::npos) << c.name;
  }
}

TEST(CompressOutputInPlace, KeepsTheSourceByteForByteWhenTheRewriteIsNotSmaller) {
  TestFolder dir;
  const std::filesystem::path staging = dir / ".zamq-00000000000000000000.pdf";
  write_file(staging, text_pdf());
  // The first pass shrinks it; a second pass over that result gains nothing.
  base::Result<std::optional<std::uint8_t>> first =
      compress_output_in_place(staging, "pdf", ResolvedCompression::quality_only(70));
  ASSERT_TRUE(first.ok()) << first.error();
  // Two layers: the Result says whether the step worked, and the optional inside it says whether a
  // quality applies. Success with no quality is the normal answer for a file without pictures.
  EXPECT_EQ(*first, std::nullopt);  // no pictures, no quality
  const std::string once = read_file(staging);
  EXPECT_TRUE(once.starts_with("%PDF-1.5"));
  EXPECT_TRUE(qpdf_checks(dir, once));

  base::Result<std::optional<std::uint8_t>> second =
      compress_output_in_place(staging, "pdf", ResolvedCompression::quality_only(70));
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(*second, std::nullopt);
  // The whole file is compared, as a rewrite of the same size with different bytes would also
  // break the promise to keep the source.
  EXPECT_EQ(read_file(staging), once);
}

// Pictures and streams are worked on in parallel but written back in object order: any
// thread count gives the bytes of a one-thread run.
TEST(CompressPdf, TheThreadCountDoesNotChangeTheBytes) {
  std::vector<std::pair<std::string, std::string>> pictures;
  for (std::uint32_t i = 0; i < 7; ++i) {
    // Sizes run from 60 x 40 to 138 x 94, all different, so a picture put back in the wrong place
    // would change the output.
    const std::uint32_t w = 60 + 13 * i, h = 40 + 9 * i;
    const image::Picture picture = i % 2 == 0 ? image::testing::blocks(w, h) : image::testing::noise(w, h);
    std::string dict = "/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                       " /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode";
    if (i == 3) dict += " /Decode [1 0 1 0 1 0]";  // left as it is
    pictures.emplace_back(dict, jpeg_of(picture, 95));
  }
  const std::string pdf = picture_pdf(pictures);
  for (const std::uint8_t quality : {std::uint8_t{30}, std::uint8_t{75}, std::uint8_t{100}}) {
    base::Result<CompressedDocument> one = compress_pdf_on_threads(bytes_of(pdf), quality, 1);
    ASSERT_TRUE(one.ok()) << one.error();
    // The inverted picture is included in the seven, although it is never replaced.
    EXPECT_EQ(one->images, 7u);
    for (const std::size_t threads : {2u, 3u, 8u}) {
      base::Result<CompressedDocument> many = compress_pdf_on_threads(bytes_of(pdf), quality, threads);
      ASSERT_TRUE(many.ok()) << many.error();
      EXPECT_EQ(many->images, 7u);
      EXPECT_TRUE(many->bytes == one->bytes) << "quality " << int{quality} << ", " << threads << " threads";
    }
  }
  // Quality 30 does replace pictures, so the parallel path above had work to hand back.
  base::Result<CompressedDocument> low = compress_pdf_on_threads(bytes_of(pdf), 30, 1);
  base::Result<CompressedDocument> high = compress_pdf_on_threads(bytes_of(pdf), 100, 1);
  ASSERT_TRUE(low.ok() && high.ok());
  // The margin is added on the left instead of subtracted on the right, because unsigned sizes
  // would wrap around if the difference were under 10,000.
  EXPECT_LT(low->bytes.size() + 10'000, high->bytes.size());
  const std::map<std::string, ImageInfo> shown = images_of(low->bytes);
  // The inverted picture keeps its 99 pixels even at quality 30, where others are replaced.
  EXPECT_EQ(shown.at("/Im3").width, 60 + 13 * 3);
}

// Several megabytes the compressor leaves as they are, so the digest spans many pieces.
std::string large_pdf(std::uint32_t seed, const std::string& trailer_id) {
  std::string hex;
  hex.reserve(5'000'000);
  std::uint32_t state = seed;
  for (std::size_t i = 0; i < 5'000'000; ++i) {
    // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on every
    // platform. The top four bits pick a hex digit: seed 1 gives 1015568748 first, and shifted
    // right by 28 that is 3.
    state = state * 1664525u + 1013904223u;
    hex += "0123456789abcdef"[state >> 28];
  }
  // The catalog points to the stream through /Data, which keeps it reachable; otherwise the
  // rewrite would drop it as unused.
  std::string pdf = testing::make_pdf({"<< /Type /Catalog /Pages 2 0 R /Data 3 0 R >>",
                                       "<< /Type /Pages /Kids [] /Count 0 >>",
                                       stream_object("/Filter /ASCIIHexDecode", hex)});
  // Replaces the three characters that close the trailer with the /ID and the same closing. The
  // trailer comes after the cross-reference table and all objects, so no recorded offset moves.
  // This depends on how make_pdf ends its files: without that exact text, replace would throw.
  if (!trailer_id.empty()) pdf.replace(pdf.rfind(" >>\nstartxref"), 3, " /ID " + trailer_id + " >>");
  return pdf;
}

// The file must have an /ID with two strings. They come back as raw bytes and not as hex digits,
// so a 16-byte digest has size 16.
std::pair<std::string, std::string> id_of(const Bytes& pdf) {
  QPDF doc;
  doc.processMemoryFile("out", reinterpret_cast<const char*>(pdf.data()), pdf.size());
  QPDFObjectHandle id = doc.getTrailer().getKey("/ID");
  return {id.getArrayItem(0).getStringValue(), id.getArrayItem(1).getStringValue()};
}

// The /ID is a digest of the written file: the same on any thread count, another for
// other content, never the writer's fixed placeholder; a source's own first entry stays.
TEST(CompressPdf, TheIdIsADigestOfTheOutput) {
  TestFolder dir;
  const std::string placeholder("\x31\x41\x59\x26\x53\x58\x97\x93\x23\x84\x62\x64\x33\x83\x27\x95", 16);
  const std::string input = large_pdf(1, "");
  base::Result<CompressedDocument> one = compress_pdf_on_threads(bytes_of(input), 75, 1);
  base::Result<CompressedDocument> many = compress_pdf_on_threads(bytes_of(input), 75, 8);
  ASSERT_TRUE(one.ok() && many.ok());
  EXPECT_TRUE(one->bytes == many->bytes);
  EXPECT_TRUE(qpdf_checks(dir, as_text(one->bytes)));
  const auto [first, second] = id_of(one->bytes);
  EXPECT_EQ(second.size(), 16u);
  EXPECT_NE(second, placeholder);
  // With no /ID in the source, both entries hold the same new digest.
  EXPECT_EQ(first, second);

  base::Result<CompressedDocument> other = compress_pdf_on_threads(bytes_of(large_pdf(2, "")), 75, 8);
  ASSERT_TRUE(other.ok());
  // The two files have equal sizes, so the different /ID below must come from the content and not
  // from the length.
  EXPECT_EQ(other->bytes.size(), one->bytes.size());
  EXPECT_NE(id_of(other->bytes).second, second);

  // The first entry is 13 bytes, unlike a 16-byte digest, so keeping it means copying it at its
  // own length, without padding or replacement.
  const std::string with_id = large_pdf(1, "[<00112233445566778899aabbcc> <ffeeddccbbaa99887766554433221100>]");
  base::Result<CompressedDocument> kept = compress_pdf_on_threads(bytes_of(with_id), 75, 8);
  ASSERT_TRUE(kept.ok());
  EXPECT_TRUE(qpdf_checks(dir, as_text(kept->bytes)));
  const auto [kept_first, kept_second] = id_of(kept->bytes);
  // The length must be given because the string starts with a zero byte; without it the expected
  // value would be empty.
  EXPECT_EQ(kept_first, std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc", 13));
  EXPECT_NE(kept_second, placeholder);
  EXPECT_EQ(kept_second.size(), 16u);
}

// The stamp goes only where the writer put its placeholder, in the last trailer; a file
// that shows it nowhere there is left to the writer's own digest.
TEST(StampContentId, ReplacesOnlyThePlaceholderInTheLastTrailer) {
  const std::string source = text_pdf();
  QPDF doc;
  doc.processMemoryFile("in", source.data(), source.size());
  // Writes doc with the fixed placeholder as its /ID. The settings must come before write(), and
  // the bytes are copied out before the writer and its buffer go away.
  const auto written = [&](qpdf_object_stream_e mode) {
    QPDFWriter writer(doc);
    writer.setOutputMemory();
    writer.setObjectStreamMode(mode);
    writer.setStaticID(true);
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return Bytes(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
  };
  // The two modes put the trailer in different places: generate writes it as the dictionary of a
  // cross-reference stream, disable as a classic trailer after the table. The stamp has to find it
  // in both.
  for (const qpdf_object_stream_e mode : {qpdf_o_generate, qpdf_o_disable}) {
    Bytes pdf = written(mode);
    const std::size_t size = pdf.size();
    ASSERT_NE(as_text(pdf).find(kPlaceholderId), std::string::npos);
    EXPECT_TRUE(stamp_content_id(pdf, 4));
    // The digest takes exactly the room of the placeholder. A change in length would shift what
    // follows and make recorded offsets wrong.
    EXPECT_EQ(pdf.size(), size);
    EXPECT_EQ(as_text(pdf).find(kPlaceholderId), std::string::npos);
    EXPECT_EQ(id_of(pdf).first, id_of(pdf).second);
  }
  // Here the placeholder's text stands in the catalog, where it is ordinary content and must
  // survive.
  const std::string placeholder_elsewhere =
      testing::make_pdf({"<< /Type /Catalog /Pages 2 0 R /Note <" + std::string(kPlaceholderId) + "> >>",
                         "<< /Type /Pages /Kids [] /Count 0 >>"});
  // Anything without a placeholder in its last trailer gives false and stays untouched, down to an
  // empty input.
  for (const std::string& untouched : {placeholder_elsewhere, std::string("not a PDF"), std::string()}) {
    Bytes pdf(untouched.begin(), untouched.end());
    EXPECT_FALSE(stamp_content_id(pdf, 4));
    EXPECT_EQ(as_text(pdf), untouched);
  }
}

TEST(CompressOutputInPlace, ReportsTheQualityThatFitsTheTarget) {
  TestFolder dir;
  const std::filesystem::path staging = dir / ".zamq-00000000000000000001.pdf";
  const std::string pdf = picture_pdf({{"/Type /XObject /Subtype /Image /Width 300 /Height 200 /BitsPerComponent 8 "
                                        "/ColorSpace /DeviceRGB /Filter /DCTDecode",
                                        jpeg_of(image::testing::noise(300, 200), 95)}});
  write_file(staging, pdf);
  base::Result<CompressedDocument> at40 = compress_pdf(bytes_of(pdf), 40);
  base::Result<CompressedDocument> at41 = compress_pdf(bytes_of(pdf), 41);
  ASSERT_TRUE(at40.ok() && at41.ok());
  // Needed for the expected answer: the target is exactly the size at 40, so 41 has to be larger,
  // or 41 would fit as well.
  ASSERT_LT(at40->bytes.size(), at41->bytes.size());
  base::Result<std::optional<std::uint8_t>> quality =
      compress_output_in_place(staging, "pdf", ResolvedCompression::with_target(90, at40->bytes.size()));
  ASSERT_TRUE(quality.ok()) << quality.error();
  // A result exactly as large as the target counts as fitting, and the quality reported is the one
  // used, not the 90 that was passed in.
  EXPECT_EQ(*quality, 40);
  // The file on disk must match a separate run at 40, so the search leaves no trace of the other
  // qualities it tried.
  EXPECT_EQ(read_file(staging), as_text(at40->bytes));
  EXPECT_TRUE(qpdf_checks(dir, read_file(staging)));
}

}  // namespace
}  // namespace compress_pdf_test
}  // namespace qv::convert::compress
