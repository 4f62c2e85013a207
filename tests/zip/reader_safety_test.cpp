/*
 * Builds small ZIP archives in memory, damages chosen bytes, and checks the exact error text or
 * value the reader gives back. A typical test makes a fixture with build, patches header fields
 * through the helpers of zip_test_util.h, opens the result with open_ok, and reads an entry whole
 * or piece by piece through stream. Where opening itself may fail, the tests call Archive::open
 * directly. Patches must come before opening, because open_ok hands the archive its own copy.
 */
#include <gtest/gtest.h>

#include <string>

#include "zip_test_util.h"

namespace qv::zip {
namespace {

using namespace testing;

Bytes zeros(std::size_t n) { return Bytes(n, 0); }

// Reads through a small buffer and reports how much came out before the outcome.
struct Streamed {
  std::uint64_t delivered = 0;
  std::string error;
};

// A read of 0 bytes ends the loop normally and leaves the error empty. An entry that cannot be
// opened counts as 0 bytes delivered, so callers check one error field whichever step failed.
Streamed stream(const Archive& archive, std::size_t index) {
  Streamed out;
  auto reader = archive.open_entry(index);
  if (!reader) return {0, reader.error()};
  std::uint8_t buffer[4096];
  for (;;) {
    auto n = reader->read(buffer);
    if (!n) {
      out.error = n.error();
      // A failure is final.
      EXPECT_EQ(reader->read(buffer).error(), out.error);
      return out;
    }
    if (*n == 0) return out;
    out.delivered += *n;
  }
}

TEST(ReadCap, EntryThatInflatesPastItsDeclaredSizeIsCut) {
  // 4 MiB of zeros deflate to a few KiB; the archive then claims 100 bytes.
  Bytes zip = build({{"bomb.bin", zeros(4 << 20), {}}});
  // Both headers get the same false size, so they agree with each other and the contradiction
  // shows only when the data inflates to 4,194,304 bytes.
  patch32(zip, 0, local_usize, central_usize, 100);
  const Archive archive = open_ok(zip);
  ASSERT_EQ(archive.entry(0).uncompressed_size, 100u);

  // The cap of 1000 is above the declared 100, so the refusal must come from the declared size and
  // not from the caller's limit.
  const auto whole = archive.read_bytes(0, 1000);
  ASSERT_FALSE(whole.ok());
  EXPECT_EQ(whole.error(), "ZIP entry bomb.bin is larger than its declared size");

  const Streamed s = stream(archive, 0);
  EXPECT_EQ(s.error, "ZIP entry bomb.bin is larger than its declared size");
  EXPECT_LE(s.delivered, 100u);
}

TEST(ReadCap, DeclaredSizeAboveTheCapIsRefusedBeforeReading) {
  const Archive archive = open_ok(build({{"big.bin", zeros(5000), {}}}));
  // The cap is inclusive: 5000 declared bytes fail against 4999 and against 0, but pass against
  // 5000.
  EXPECT_EQ(archive.read_bytes(0, 4999).error(), "ZIP entry big.bin is larger than allowed");
  EXPECT_EQ(archive.read_string("big.bin", 0).error(), "ZIP entry big.bin is larger than allowed");
  EXPECT_TRUE(archive.read_bytes(0, 5000).ok());
}

TEST(ReadChecks, MismatchesAreErrorsForBothMethods) {
  const Bytes body = bytes_of("<w:document>some text</w:document>");
  struct Case {
    Method method;
    std::size_t local_field, central_field;
    std::uint32_t value;
    std::string error;
  };
  const std::string name = "word/document.xml";
  // The body is 34 bytes long, so a declared 40 is too many and a declared 10 too few. The CRC
  // rows leave the sizes right and change the checksum alone.
  const Case cases[] = {
      {Method::Deflate, local_crc, central_crc, 0x12345678, "CRC mismatch in ZIP entry " + name},
      {Method::Stored, local_crc, central_crc, 0x12345678, "CRC mismatch in ZIP entry " + name},
      {Method::Deflate, local_usize, central_usize, 40,
       "ZIP entry " + name + " is smaller than its declared size"},
      {Method::Stored, local_usize, central_usize, 40,
       "ZIP entry " + name + " is smaller than its declared size"},
      {Method::Deflate, local_usize, central_usize, 10,
       "ZIP entry " + name + " is larger than its declared size"},
      {Method::Stored, local_usize, central_usize, 10,
       "ZIP entry " + name + " is larger than its declared size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    Bytes zip = build({{name, body, {c.method, 9, {}}}});
    patch32(zip, 0, c.local_field, c.central_field, c.value);
    const Archive archive = open_ok(zip);
    const auto read = archive.read_bytes(0, 1000);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), c.error);
    EXPECT_EQ(stream(archive, 0).error, c.error);
  }
}

TEST(ReadChecks, EntriesThatCannotBeReadSayWhy) {
  struct Case {
    std::size_t central_field;
    bool wide;
    std::uint32_t value;
    std::string error;
  };
  // Offset 5 lies inside the first local header, where no signature starts. 0xFFFFFF00 is far past
  // the end, yet below 0xFFFFFFFF, the value that would call for ZIP64 data.
  const Case cases[] = {
      {central_method, false, 12, "ZIP entry a.xml uses an unsupported compression method (12)"},
      {central_flags, false, 1, "ZIP entry a.xml is encrypted"},
      {central_offset, true, 5, "invalid local header in ZIP entry a.xml"},
      {central_offset, true, 0xFFFFFF00, "invalid local header in ZIP entry a.xml"},
      {central_usize - 4, true, 0x7FFFFFFF, "ZIP entry a.xml is truncated"},  // compressed size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    Bytes zip = build({{"a.xml", bytes_of("<a/>"), {}}, {"b.xml", bytes_of("<b/>"), {}}});
    const std::size_t at = find_record(zip, central_sig, 0) + c.central_field;
    if (c.wide) {
      put32_at(zip, at, c.value);
    } else {
      // Method and flags are 16-bit fields, so a 32-bit write here would also overwrite the field
      // that follows.
      put16_at(zip, at, static_cast<std::uint16_t>(c.value));
    }
    // Opening must still succeed: these faults belong to one entry and are reported when that
    // entry is read.
    const Archive archive = open_ok(zip);
    EXPECT_EQ(archive.read_bytes(0, 100).error(), c.error);
    // The other entry stays readable.
    EXPECT_EQ(archive.read_string(1, 100).value_or(""), "<b/>");
  }
}

TEST(ReadChecks, CorruptDeflateDataIsAnError) {
  const Bytes body = noise(2000);
  Bytes zip = build({{"x.bin", body, {}}});
  const std::size_t local = find_record(zip, local_sig);
  // The data follows the 30-byte fixed header and the 5-byte name x.bin, which holds as long as
  // the local header has no extra field.
  const std::size_t data = local + 30 + 5;
  // Cut the stream short by claiming fewer compressed bytes: the data ends early.
  Bytes truncated = zip;
  put32_at(truncated, find_record(truncated, central_sig) + 20, 100);
  EXPECT_EQ(open_ok(truncated).read_bytes(0, 5000).error(), "ZIP entry x.bin is truncated");
  // A reserved block type (binary 11) in the first block header.
  Bytes garbage = zip;
  // 0x07 is binary 111: the lowest bit marks the last block, and the next two bits are its type.
  garbage[data] = 0x07;
  EXPECT_EQ(open_ok(garbage).read_bytes(0, 5000).error(),
            "ZIP entry x.bin holds invalid compressed data");
}

TEST(OpenArchive, GarbageIsRefused) {
  const Bytes eocd = {0x50, 0x4b, 0x05, 0x06};
  // Makes a bare 22-byte end record: the signature, zero fill, the entry count at 8 and 10, the
  // directory size at 12 and its offset at 16.
  auto with_end = [&](std::uint16_t count, std::uint32_t size, std::uint32_t offset) {
    Bytes b = eocd;
    b.resize(22, 0);
    put16_at(b, 8, count);
    put16_at(b, 10, count);
    put32_at(b, 12, size);
    put32_at(b, 16, offset);
    return b;
  };
  struct Case {
    std::string what;
    Bytes bytes;
    std::string error;
  };
  Bytes multi_disk = with_end(0, 0, 0);
  put16_at(multi_disk, 4, 1);
  // The hand-made records are 22 bytes in all, so a directory at offset 1000 or of size 0xFFFFFFF0
  // lies outside, and 65535 entries cannot fit in 0 bytes.
  const Case cases[] = {
      {"empty", {}, "invalid ZIP archive"},
      {"text", bytes_of("this is a text file with a .docx name, not an archive at all"),
       "invalid ZIP archive"},
      {"signature only", eocd, "invalid ZIP archive"},
      {"directory past the end", with_end(1, 46, 1000), "invalid ZIP archive"},
      {"directory size past the end", with_end(1, 0xFFFFFFF0, 0), "invalid ZIP archive"},
      {"more entries than fit", with_end(0xFFFF, 0, 0), "invalid ZIP archive"},
      {"multi-disk", multi_disk, "multi-disk ZIP archives are not supported"},
  };
  for (const Case& c : cases) {
    const auto archive = Archive::open(c.bytes);
    ASSERT_FALSE(archive.ok()) << c.what;
    EXPECT_EQ(archive.error(), c.error) << c.what;
  }
}

TEST(OpenArchive, EndRecordIsFoundPastCommentsAndAppendedBytes) {
  struct Case {
    std::string what;
    std::string comment;
    std::string appended;
  };
  // The second comment is 26 bytes: a complete 22-byte end record with no entries, then "tail". A
  // search from the end meets it first and must still settle on the real record before it.
  const Case cases[] = {
      {"comment", "made by hand", ""},
      // A fake end record inside the comment, pointing nowhere.
      {"signature in comment", std::string("PK\x05\x06", 4) + std::string(18, '\0') + "tail", ""},
      {"appended bytes", "", "appended after the archive"},
  };
  for (const Case& c : cases) {
    Bytes zip = build({{"a.txt", bytes_of("x"), {}}});
    // A fresh archive ends with its 2-byte comment length, so this must be set before anything is
    // appended. For appended bytes it stays 0.
    put16_at(zip, zip.size() - 2, static_cast<std::uint16_t>(c.comment.size()));
    zip.insert(zip.end(), c.comment.begin(), c.comment.end());
    zip.insert(zip.end(), c.appended.begin(), c.appended.end());
    const auto archive = Archive::open(zip);
    ASSERT_TRUE(archive.ok()) << c.what << ": " << archive.error();
    EXPECT_EQ(archive->read_string("a.txt", 1).value_or(""), "x") << c.what;
  }
}

// Every truncation and every single-byte corruption of a small archive must end in a value,
// never a crash (the sanitizers watch the reads).
TEST(OpenArchive, DamagedArchivesNeverCrash) {
  const Bytes zip = build({{"[Content_Types].xml", bytes_of("<Types>hello hello hello</Types>"), {}},
                           {"word/media/i.png", noise(64), {Method::Stored, 0, {}}},
                           {"docProps/", {}, {}}});
  // A refused open and a failed read are both acceptable here, so the results are dropped and
  // nothing is asserted about them.
  auto exercise = [](const Bytes& bytes) {
    const auto archive = Archive::open(bytes);
    if (!archive) return;
    for (std::size_t i = 0; i < archive->size(); ++i) {
      (void)archive->compressed_data(i);
      (void)archive->read_bytes(i, 1 << 20);
    }
  };
  // The end record comes last, so every proper prefix, down to the empty one, lacks part of it.
  for (std::size_t n = 0; n < zip.size(); ++n) {
    const Bytes prefix(zip.begin(), zip.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(Archive::open(prefix).ok()) << n;
  }
  for (std::size_t at = 0; at < zip.size(); ++at) {
    for (const std::uint8_t mask : {0x01, 0x80, 0xFF}) {
      Bytes damaged = zip;
      damaged[at] ^= mask;
      exercise(damaged);
    }
  }
}

// A hand-built ZIP64 archive: saturated 32-bit fields, values in the extra field and the
// ZIP64 end records.
Bytes zip64_archive(std::string_view body) {
  Bytes z;
  // The writers emit little-endian values, each wider one built from the narrower: p32(0x04034b50)
  // gives the bytes 50 4B 03 04.
  auto p16 = [&](std::uint16_t v) { z.push_back(v & 0xFF); z.push_back(v >> 8); };
  auto p32 = [&](std::uint32_t v) { p16(v & 0xFFFF); p16(v >> 16); };
  auto p64 = [&](std::uint64_t v) { p32(v & 0xFFFFFFFF); p32(v >> 32); };
  const std::string name = "big/part.txt";
  const std::uint32_t crc = 0x3610A686;  // of "hello"
  p32(0x04034b50); p16(45); p16(0); p16(0); p16(0); p16(33);
  p32(crc); p32(static_cast<std::uint32_t>(body.size())); p32(static_cast<std::uint32_t>(body.size()));
  p16(static_cast<std::uint16_t>(name.size())); p16(0);
  z.insert(z.end(), name.begin(), name.end());
  z.insert(z.end(), body.begin(), body.end());
  // For "hello" this is 30 header bytes + 12 name bytes + 5 body bytes = 47.
  const std::uint64_t cd_at = z.size();
  p32(0x02014b50); p16(45); p16(45); p16(0); p16(0); p16(0); p16(33);
  p32(crc); p32(0xFFFFFFFF); p32(0xFFFFFFFF);
  p16(static_cast<std::uint16_t>(name.size())); p16(4 + 24); p16(0); p16(0); p16(0); p32(0);
  p32(0xFFFFFFFF);
  z.insert(z.end(), name.begin(), name.end());
  // Tag and length come first, then three 64-bit values in the order ZIP64 fixes: uncompressed
  // size, compressed size, local header offset.
  p16(0x0001); p16(24); p64(body.size()); p64(body.size()); p64(0);
  const std::uint64_t cd_size = z.size() - cd_at;
  const std::uint64_t end64_at = z.size();
  // The record's size field leaves out the signature and itself: 56 - 12 = 44.
  p32(0x06064b50); p64(44); p16(45); p16(45); p32(0); p32(0); p64(1); p64(1);
  p64(cd_size); p64(cd_at);
  p32(0x07064b50); p32(0); p64(end64_at); p32(1);
  p32(0x06054b50); p16(0xFFFF); p16(0xFFFF); p16(0xFFFF); p16(0xFFFF);
  p32(0xFFFFFFFF); p32(0xFFFFFFFF); p16(0);
  return z;
}

TEST(OpenArchive, ReadsZip64Records) {
  const Bytes zip = zip64_archive("hello");
  const Archive archive = open_ok(zip);
  ASSERT_EQ(archive.size(), 1u);
  EXPECT_EQ(archive.entry(0).name, "big/part.txt");
  EXPECT_EQ(archive.entry(0).uncompressed_size, 5u);
  EXPECT_EQ(archive.entry(0).compressed_size, 5u);
  EXPECT_EQ(archive.read_string(0, 5).value_or(""), "hello");

  // The extra field too short for the saturated fields it must supply.
  Bytes short_extra = zip;
  // 46 header bytes, 12 name bytes and the 2-byte tag lead to the extra field's length. Cutting it
  // from 24 to 8 leaves one value where three are needed.
  put16_at(short_extra, find_record(short_extra, central_sig) + 46 + 12 + 2, 8);
  EXPECT_EQ(Archive::open(short_extra).error(), "invalid ZIP archive");
}

}  // namespace
}  // namespace qv::zip
