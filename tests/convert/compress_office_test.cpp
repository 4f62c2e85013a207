/*
 * Builds Office packages in memory, compresses them, and reopens the results with zip::Archive to
 * see what became of each entry. Fixtures start as generated pixels, become PNG or JPEG bytes held
 * in strings, and go through package(), which stores them uncompressed; read_entry() takes them
 * back out for comparison. The tests compare pictures by size, width or exact bytes, and compare
 * whole packages byte for byte where the thread count or a prepared package must make no
 * difference. The last test checks keep_smaller alone, on plain byte vectors.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/compress/keep_smaller.h"
#include "convert/compress/office_compress.h"
#include "image/decode.h"
#include "image/encode.h"
#include "../image/image_test_util.h"
#include "zip/archive.h"
#include "zip/writer.h"

namespace qv::convert::compress {
namespace compress_office_test {
namespace {

using image::testing::noise;

struct Part {
  std::string name;
  std::string data;
};

// The span does not own its bytes, so the string must outlive it; a temporary is fine only within
// the call that uses it.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Copies every byte, zeros included, so binary picture data survives in the strings that Part
// holds.
std::string as_text(const Bytes& b) { return {b.begin(), b.end()}; }

// Parts stored (no compression) with a 2020 date, as an editor might leave them.
Bytes package(const std::vector<Part>& parts) {
  zip::Writer writer;
  // The date packs years since 1980, month and day: 40, 5 and 17 make 17 May 2020. The time puts
  // the hour in its top bits, so 9 << 11 is nine o'clock.
  const zip::WriteOptions stored{zip::Method::Stored, 0, zip::DosDateTime{(40 << 9) | (5 << 5) | 17, (9 << 11)}};
  // EXPECT and not ASSERT, because ASSERT returns without a value and so compiles only in void
  // functions. The helpers below record a failure and return something empty for the same reason.
  for (const Part& p : parts) EXPECT_TRUE(writer.add(p.name, p.data, stored).ok()) << p.name;
  base::Result<Bytes> out = writer.finish();
  EXPECT_TRUE(out.ok());
  return out.ok() ? std::move(out).value() : Bytes{};
}

std::string png_of(const image::Picture& picture) {
  base::Result<Bytes> png = image::encode_png(picture);
  EXPECT_TRUE(png.ok());
  return png.ok() ? as_text(*png) : std::string();
}

// The check in here matters to callers that only test for a smaller size: a failed read returns an
// empty string, which would pass such a comparison unnoticed.
std::string read_entry(const zip::Archive& archive, std::string_view name) {
  base::Result<std::string> text = archive.read_string(name, 1 << 26);
  EXPECT_TRUE(text.ok()) << name;
  return text.ok() ? *text : std::string();
}

const std::string kDocument =
    "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:body><w:p><w:r><w:t>Hello</w:t></w:r></w:p></w:body></w:document>";

TEST(CompressOffice, DocxLosesFolderEntriesAndGetsSmallerMediaWithXmlUnchanged) {
  const std::string photo = png_of(noise(400, 300));
  const Bytes input = package({{"[Content_Types].xml", "<Types/>"},
                               {"word/", ""},
                               {"word/document.xml", kDocument},
                               {"word/media/", ""},
                               {"word/media/image1.png", photo}});

  base::Result<CompressedDocument> out = compress_office_file(input, 50);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->images, 1u);
  base::Result<zip::Archive> archive = zip::Archive::open(out->bytes);
  ASSERT_TRUE(archive.ok()) << archive.error();

  std::vector<std::string> names;
  for (const zip::Entry& e : archive->entries()) {
    names.push_back(e.name);
    // 33 is (1 << 5) | 1, so this is midnight on 1 January 1980, the earliest DOS date. The input
    // carried a 2020 date, which shows that entry times are replaced and not copied.
    EXPECT_EQ(e.modified, (zip::DosDateTime{33, 0})) << e.name;
    EXPECT_EQ(e.method, zip::Method::Deflate) << e.name;
  }
  // Comparing the whole list checks three things at once: both folder entries are gone, nothing
  // else is lost, and the remaining entries keep their input order.
  EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "word/document.xml", "word/media/image1.png"}));
  EXPECT_EQ(read_entry(*archive, "word/document.xml"), kDocument);
  EXPECT_EQ(read_entry(*archive, "[Content_Types].xml"), "<Types/>");

  const std::string media = read_entry(*archive, "word/media/image1.png");
  EXPECT_LT(media.size(), photo.size());
  // The entry keeps its .png name, so the smaller bytes must still decode as PNG.
  base::Result<image::Picture> decoded = image::decode_image(bytes_of(media), image::ImageFormat::Png);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded->width, 282u);  // trunc(400 * sqrt(0.5))
  EXPECT_LT(out->bytes.size(), input.size());
}

TEST(CompressOffice, OnlyPngAndJpegUnderAMediaFolderAreCandidates) {
  const std::string photo = png_of(noise(200, 150));
  const std::string gif = "GIF89a not really";
  // The first name checks that the extension matches in any letter case. The second has a media
  // folder at the root of the package instead of inside another folder, and is passed over.
  const Bytes input = package({{"word/media/Image1.PNG", photo},
                               {"media/image2.png", photo},
                               {"word/media/anim.gif", gif},
                               {"word/media/wide.png", png_of(image::blank_picture(20'000, 2, image::Layout::Rgb))},
                               {"word/media/fake.jpg", "not a picture at all"}});
  base::Result<CompressedDocument> out = compress_office_file(input, 40);
  ASSERT_TRUE(out.ok()) << out.error();
  // The count covers candidates, not replacements: fake.jpg is counted although it cannot be
  // decoded and comes back unchanged below.
  EXPECT_EQ(out->images, 3u);  // Image1.PNG, wide.png, fake.jpg
  base::Result<zip::Archive> archive = zip::Archive::open(out->bytes);
  ASSERT_TRUE(archive.ok());
  EXPECT_LT(read_entry(*archive, "word/media/Image1.PNG").size(), photo.size());
  EXPECT_EQ(read_entry(*archive, "media/image2.png"), photo);
  EXPECT_EQ(read_entry(*archive, "word/media/anim.gif"), gif);
  EXPECT_EQ(read_entry(*archive, "word/media/fake.jpg"), "not a picture at all");
}

TEST(CompressOffice, APictureWhoseReencodingIsNotSmallerKeepsItsBytes) {
  // A tiny flat PNG cannot shrink by re-encoding at full size.
  const std::string flat = png_of(image::blank_picture(4, 4, image::Layout::Rgb));
  const Bytes input = package({{"ppt/media/image1.png", flat}});
  base::Result<CompressedDocument> out = compress_office_file(input, 100);
  ASSERT_TRUE(out.ok()) << out.error();
  base::Result<zip::Archive> archive = zip::Archive::open(out->bytes);
  ASSERT_TRUE(archive.ok());
  EXPECT_EQ(read_entry(*archive, "ppt/media/image1.png"), flat);
}

TEST(CompressOffice, Refusals) {
  const std::string garbage = "this is no zip";
  base::Result<CompressedDocument> bad = compress_office_file(bytes_of(garbage), 50);
  // Only the start of the message is compared, as the rest depends on what the zip reader reports.
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error().starts_with("Not a valid Office file: ")) << bad.error();

  // package() itself expects both names to be accepted by the writer, so the refusal comes from
  // the compressor. One bad path refuses the whole package, even with a good entry ahead of it.
  const Bytes unsafe = package({{"word/document.xml", kDocument}, {"../evil.txt", "x"}});
  base::Result<CompressedDocument> refused = compress_office_file(unsafe, 50);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Archive entry '../evil.txt' has an unsafe path.");
}

// Bytes a decoder skips between the scan and the end marker; a re-encode drops them, so
// a picture still carrying them was never re-encoded.
std::string with_padding(std::string jpeg, std::size_t bytes) {
  // The last two bytes are the end marker, and the padding goes just before them. The input must
  // be a complete JPEG: with fewer than two bytes the position would wrap around and insert would
  // throw.
  jpeg.insert(jpeg.size() - 2, std::string(bytes, '\0'));
  return jpeg;
}

std::string jpeg_of(const image::Picture& picture, int quality) {
  base::Result<Bytes> jpeg = image::encode_jpeg(picture, quality);
  EXPECT_TRUE(jpeg.ok());
  return jpeg.ok() ? as_text(*jpeg) : std::string();
}

// A JPEG entry our encoder could only code coarser at full size is left without a
// decode, as in a PDF; a finer one, a reduced size or a PNG name still re-encodes.
TEST(CompressOffice, AJpegEntryIsDecodedOnlyWhenItsHeaderLeavesRoomToGain) {
  // The 60,000 padding bytes make a re-encode of this picture come out smaller, so finding the
  // entry unchanged means no re-encode was tried, not that one was tried and lost.
  const std::string coarse = with_padding(jpeg_of(image::testing::blocks(256, 192), 50), 60'000);
  const std::string fine = jpeg_of(noise(128, 96), 100);
  struct Case {
    const char* name;
    std::string entry;
    std::string data;
    std::uint8_t quality;
    bool left;
  };
  // The names give the encoder quality that the header is measured against: 95 for a requested
  // 100, and 60 for a requested 60. The coarse picture was written at 50, below both. At 40 the
  // picture also shrinks in size, so its header can no longer settle the matter.
  const Case cases[] = {
      {"coarser than quality 95", "ppt/media/image1.jpg", coarse, 100, true},
      {"coarser than quality 60", "ppt/media/image1.JPEG", coarse, 60, true},
      {"finer than quality 95", "ppt/media/image1.jpg", fine, 100, false},
      {"a reduced size", "ppt/media/image1.jpg", coarse, 40, false},
      {"a JPEG under a PNG name", "ppt/media/image1.png", coarse, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Result<CompressedDocument> out = compress_office_file(package({{c.entry, c.data}}), c.quality);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->images, 1u);
    base::Result<zip::Archive> archive = zip::Archive::open(out->bytes);
    ASSERT_TRUE(archive.ok()) << archive.error();
    const std::string kept = read_entry(*archive, c.entry);
    if (c.left) {
      // Comparing inside EXPECT_TRUE keeps a failure from printing tens of kilobytes of binary
      // data, which EXPECT_EQ would do.
      EXPECT_TRUE(kept == c.data);
    } else {
      EXPECT_LT(kept.size(), c.data.size());
      // Any recognised picture format passes here, because one case holds JPEG data under a PNG
      // name.
      EXPECT_TRUE(image::sniff_format(bytes_of(kept)).has_value());
    }
  }
}

// Pictures are re-encoded in parallel and the entries around them held back until their
// turn: any thread count gives the bytes of a one-thread run, big entries included.
TEST(CompressOffice, TheThreadCountDoesNotChangeTheBytes) {
  std::vector<Part> parts = {{"[Content_Types].xml", "<Types/>"}};
  for (std::uint32_t i = 0; i < 6; ++i) {
    const std::string n = std::to_string(i + 1);
    const image::Picture picture =
        i % 2 == 0 ? image::testing::blocks(90 + 11 * i, 70 + 5 * i) : noise(90 + 11 * i, 70 + 5 * i);
    parts.push_back({"ppt/slides/slide" + n + ".xml", "<p:sld n=\"" + n + "\"/>"});
    // Pictures 3 and 6 become PNG and the other four JPEG. As even values of i give blocks and odd
    // ones noise, each format gets both kinds of picture.
    if (i % 3 == 2) {
      parts.push_back({"ppt/media/image" + n + ".png", png_of(picture)});
    } else {
      base::Result<Bytes> jpeg = image::encode_jpeg(picture, 95);
      ASSERT_TRUE(jpeg.ok());
      parts.push_back({"ppt/media/image" + n + ".jpeg", as_text(*jpeg)});
    }
  }
  std::string big;
  // The multiplication scatters the numbers (0, 7919, 5831 and so on), so the text is not one
  // repeated string. The total is a little under 300,000 bytes.
  for (int i = 0; i < 20'000; ++i) big += "<a:t>" + std::to_string(i * 7919 % 10007) + "</a:t>";
  // Index 3 falls right after the content types, the first slide and the first picture, so this
  // entry has to wait for that picture's result.
  parts.insert(parts.begin() + 3, Part{"ppt/notes.xml", big});  // over one read chunk, behind a picture
  const Bytes input = package(parts);

  for (const std::uint8_t quality : {std::uint8_t{30}, std::uint8_t{100}}) {
    base::Result<CompressedDocument> one = compress_office_file_on_threads(input, quality, 1);
    ASSERT_TRUE(one.ok()) << one.error();
    EXPECT_EQ(one->images, 6u);
    for (const std::size_t threads : {2u, 3u, 8u}) {
      base::Result<CompressedDocument> many = compress_office_file_on_threads(input, quality, threads);
      ASSERT_TRUE(many.ok()) << many.error();
      EXPECT_TRUE(many->bytes == one->bytes) << "quality " << int{quality} << ", " << threads << " threads";
    }
    base::Result<zip::Archive> archive = zip::Archive::open(one->bytes);
    ASSERT_TRUE(archive.ok()) << archive.error();
    // Equal bytes across thread counts could still be equally wrong, so the large entry is also
    // read back and compared with its source.
    EXPECT_EQ(read_entry(*archive, "ppt/notes.xml"), big);
  }
  base::Result<CompressedDocument> low = compress_office_file_on_threads(input, 30, 1);
  base::Result<CompressedDocument> high = compress_office_file_on_threads(input, 100, 1);
  ASSERT_TRUE(low.ok() && high.ok());
  // Shows that the quality setting changes the output, so the comparisons above covered real
  // re-encoding.
  EXPECT_LT(low->bytes.size(), high->bytes.size());
}

// A sheet of many rows is one entry larger than the pieces deflated side by side: joined,
// the pieces inflate to the entry, and the cuts do not follow the thread count.
TEST(CompressOffice, ALargeEntryDeflatedInPiecesInflatesWhole) {
  std::string sheet = "<worksheet><sheetData>";
  // Stops once the text reaches 9 MiB, after roughly 182,000 rows. r * 7919 then peaks near 1.44
  // billion and fits a 32-bit int; beyond 271,181 rows it would overflow.
  for (int r = 1; sheet.size() < (std::size_t{9} << 20); ++r) {
    sheet += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
             std::to_string(r * 7919 % 100003) + "</v></c></row>";
  }
  sheet += "</sheetData></worksheet>";
  const Bytes input = package({{"[Content_Types].xml", "<Types/>"}, {"xl/worksheets/sheet1.xml", sheet}});
  base::Result<CompressedDocument> one = compress_office_file_on_threads(input, 80, 1);
  ASSERT_TRUE(one.ok()) << one.error();
  base::Result<CompressedDocument> four = compress_office_file_on_threads(input, 80, 4);
  ASSERT_TRUE(four.ok()) << four.error();
  EXPECT_TRUE(one->bytes == four->bytes);
  // A loose bound that fails if the pieces were stored or barely compressed, since rows this alike
  // deflate well.
  EXPECT_LT(one->bytes.size(), sheet.size() / 4);
  base::Result<zip::Archive> archive = zip::Archive::open(four->bytes);
  ASSERT_TRUE(archive.ok()) << archive.error();
  EXPECT_TRUE(read_entry(*archive, "xl/worksheets/sheet1.xml") == sheet);
}

// A size search makes passes at many qualities over one prepared package: each must give
// the bytes a fresh rewrite at that quality gives, whatever came before it (kept decoded
// pictures, pictures kept as they are, entries deflated once).
TEST(CompressOffice, APreparedPackageGivesEveryPassTheBytesOfAFreshRewrite) {
  std::vector<Part> parts = {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", kDocument}};
  for (std::uint32_t i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i + 1);
    const image::Picture picture = i % 2 == 0 ? image::testing::blocks(160 + 9 * i, 120) : noise(150, 100 + 7 * i);
    if (i < 2) {
      parts.push_back({"word/media/image" + n + ".png", png_of(picture)});
    } else {
      base::Result<Bytes> jpeg = image::encode_jpeg(picture, i == 2 ? 95 : 40);  // one gains, one cannot
      ASSERT_TRUE(jpeg.ok());
      parts.push_back({"word/media/image" + n + ".jpg", as_text(*jpeg)});
    }
  }
  const Bytes input = package(parts);
  base::Result<OfficePackage> prepared = OfficePackage::prepare(input, 3);
  ASSERT_TRUE(prepared.ok()) << prepared.error();
  // The order jumps up and down, and 100 and 1 come round twice, so a pass that altered the shared
  // state would show up in a later one.
  for (const std::uint8_t quality : {100, 1, 50, 25, 37, 100, 31, 1}) {
    base::Result<CompressedDocument> pass = prepared->pass(quality);
    base::Result<CompressedDocument> fresh = compress_office_file_on_threads(input, quality, 1);
    ASSERT_TRUE(pass.ok() && fresh.ok());
    EXPECT_EQ(pass->images, 4u);
    EXPECT_TRUE(pass->bytes == fresh->bytes) << "quality " << int{quality};
  }
  // A bad package is reported by prepare itself, before there is any object to run a pass on.
  EXPECT_FALSE(OfficePackage::prepare(bytes_of("not a package"), 2).ok());
}

TEST(KeepSmaller, OnlyAStrictlySmallerCandidateWins) {
  // Parentheses matter: this is ten bytes of value 1, where braces would make two bytes, 10 and 1.
  // Candidates are filled with 2, so the contents show which side was returned.
  const Bytes input(10, 1);
  const Candidate smaller = keep_smaller(input, {Bytes(9, 2), 40});
  EXPECT_EQ(smaller.bytes, Bytes(9, 2));
  EXPECT_EQ(smaller.quality, 40);
  for (const std::size_t size : {10u, 11u}) {
    const Candidate kept = keep_smaller(input, {Bytes(size, 2), 40});
    EXPECT_EQ(kept.bytes, input) << size;
    // The quality goes with the candidate: when the input is kept, even on a tie at 10 bytes, no
    // quality is reported.
    EXPECT_EQ(kept.quality, std::nullopt) << size;
  }
}

}  // namespace
}  // namespace compress_office_test
}  // namespace qv::convert::compress
