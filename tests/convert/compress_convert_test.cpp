// "Compress" of Office and PDF files through the whole conversion job.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "convert/compress/office_compress.h"
#include "image/encode.h"
#include "convert/job.h"
#include "../image/image_test_util.h"
#include "pdf_fixture.h"
#include "test_folder.h"
#include "zip/archive.h"
#include "zip/writer.h"

namespace qv::convert {
namespace {

using testing::read_file;
using testing::TestFolder;
using testing::write_file;

// Noise hardly shrinks under PNG's lossless coding, so encoding the picture again at quality 50
// leaves plenty to gain. Both members are stored uncompressed, which keeps the source large.
TEST(CompressConvert, DocxWithPhotosComesOutSmallerWithTheQualityUsed) {
  TestFolder dir;
  base::Result<image::Bytes> photo = image::encode_png(image::testing::noise(300, 200));
  ASSERT_TRUE(photo.ok());
  zip::Writer writer;
  ASSERT_TRUE(writer.add("word/document.xml", "<w:document/>", {zip::Method::Stored, 0, {}}).ok());
  ASSERT_TRUE(writer.add("word/media/image1.png", *photo, {zip::Method::Stored, 0, {}}).ok());
  base::Result<zip::Bytes> docx = writer.finish();
  ASSERT_TRUE(docx.ok());
  write_file(dir / "report.docx", std::string(docx->begin(), docx->end()));

  base::Result<ConvertOutput> out = convert_file(dir / "report.docx", std::nullopt, "docx", CompressOptions{{}, 50});
  ASSERT_TRUE(out.ok()) << out.error();
  // A quality is reported only when the compressed result is used; the tests below expect none
  // when the source is kept.
  EXPECT_EQ(out->quality, 50);
  const std::string bytes = read_file(out->path);
  EXPECT_LT(bytes.size(), docx->size());
  // The size is compared with the bytes read back from disk, so the reported figure must match the
  // file as written.
  EXPECT_EQ(out->bytes, bytes.size());
  base::Result<zip::Archive> archive = zip::Archive::open(zip::Bytes(bytes.begin(), bytes.end()));
  ASSERT_TRUE(archive.ok()) << archive.error();
  base::Result<std::string> document = archive->read_string("word/document.xml", 1 << 20);
  ASSERT_TRUE(document.ok());
  // Only the pictures may change in content: the document part has to come back exactly as it went
  // in.
  EXPECT_EQ(*document, "<w:document/>");
}

// Keeping the source counts as success, not as an error: the conversion still yields a file, byte
// for byte the input, and the missing quality tells the caller that nothing was recompressed.
TEST(CompressConvert, PdfAlreadyAsSmallAsItGetsIsKeptWithoutQuality) {
  TestFolder dir;
  // A minimal PDF: the compact layout cannot beat a handful of tiny objects.
  const std::string pdf =
      testing::make_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
  write_file(dir / "tiny.pdf", pdf);
  base::Result<ConvertOutput> out = convert_file(dir / "tiny.pdf", std::nullopt, "pdf", CompressOptions{{}, 60});
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->quality, std::nullopt);
  EXPECT_EQ(read_file(out->path), pdf);
}

// A result that is not strictly smaller leaves the source's own bytes under the new
// name, with no quality, even where pictures were considered, and no staging file behind.
TEST(CompressConvert, AResultThatIsNotSmallerKeepsTheSourceBytes) {
  const std::string pdf =
      testing::make_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
  // Our own output at a quality: a second pass at that quality cannot gain.
  base::Result<image::Bytes> photo = image::encode_jpeg(image::testing::noise(120, 90), 60);
  ASSERT_TRUE(photo.ok());
  zip::Writer writer;
  ASSERT_TRUE(writer.add("word/document.xml", "<w:document/>", {zip::Method::Stored, 0, {}}).ok());
  ASSERT_TRUE(writer.add("word/media/image1.jpg", *photo, {zip::Method::Stored, 0, {}}).ok());
  base::Result<zip::Bytes> docx = writer.finish();
  ASSERT_TRUE(docx.ok());
  // The package built above has uncompressed members, so it could shrink by repacking alone. One
  // pass at 60 uses up that gain, and its output becomes the source for the case below.
  base::Result<compress::CompressedDocument> once = compress::compress_office_file(*docx, 60);
  ASSERT_TRUE(once.ok()) << once.error();
  const std::string compressed_docx(once->bytes.begin(), once->bytes.end());
  struct Case {
    const char* name;
    std::string file;
    std::string bytes;
    CompressOptions options;
    std::optional<std::string> note;
  };
  // The two PDF cases differ only in the size target. Without one, the kept file carries the note;
  // with a target of 1, which no PDF can meet, the same bytes come back and no note is expected.
  const Case cases[] = {
      {"a PDF", "tiny.pdf", pdf, {{}, 60}, "Already as small as it can get"},
      {"a PDF under its size target", "tiny.pdf", pdf, {std::uint64_t{1}, 60}, std::nullopt},
      {"a package with a picture", "photo.docx", compressed_docx, {{}, 60}, "Already as small as it can get"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder, because two of them use the name tiny.pdf and the listing at
    // the end must be exact.
    TestFolder folder;
    write_file(folder / c.file, c.bytes);
    // Asking for the source's own extension is what makes this a compression. The substr drops the
    // dot, ".pdf" to "pdf", and would throw on a name without an extension.
    const std::string ext = std::filesystem::path(c.file).extension().string().substr(1);
    base::Result<ConvertOutput> out = convert_file(folder / c.file, std::nullopt, ext, c.options);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->quality, std::nullopt);
    EXPECT_EQ(out->note, c.note);
    EXPECT_EQ(out->bytes, c.bytes.size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole binary files.
    EXPECT_TRUE(read_file(out->path) == c.bytes);
    // Just the source and the result may remain; a leftover staging file would be a further name
    // and fail the comparison.
    EXPECT_EQ(folder.names(), (std::set<std::string>{c.file, out->path.filename().string()}));
  }
}

}  // namespace
}  // namespace qv::convert
