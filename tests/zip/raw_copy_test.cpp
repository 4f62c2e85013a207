/*
 * Checks that entries can be moved from one archive to another in their stored form, without being
 * unpacked. The archives are built with the test helpers and then patched in place to get states
 * the writer was not asked for, such as an unknown method or an encryption flag. The copies are
 * opened again and compared with the source field by field and byte by byte.
 */
#include <gtest/gtest.h>

#include <string>

#include "zip_test_util.h"

namespace qv::zip {
namespace {

using namespace testing;

// Copies in index order, so entry i of the result answers to entry i of the source. A refused
// entry fails the test but does not stop the loop.
Bytes copy_all(const Archive& source) {
  Writer writer;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const auto copied = writer.add_raw(source, i);
    EXPECT_TRUE(copied.ok()) << (copied.ok() ? "" : copied.error());
  }
  return std::move(writer.finish()).value();
}

// Turns the span into a vector, which has the == that EXPECT_EQ needs; a failed result becomes an
// empty one.
std::vector<std::uint8_t> span_bytes(const base::Result<std::span<const std::uint8_t>>& s) {
  return s.ok() ? std::vector<std::uint8_t>(s->begin(), s->end()) : std::vector<std::uint8_t>{};
}

TEST(RawCopy, EntriesAreByteIdentical) {
  Bytes zip = build({
      {"word/document.xml", bytes_of(std::string(5000, 'w') + "end"), {Method::Deflate, 9, {0x5A8F, 0x7BDD}}},
      {"word/media/image1.png", noise(3000), {Method::Stored, 0, {0x4821, 0x0001}}},
      {"caf_.txt", bytes_of("cp437 name"), {Method::Deflate, 1, {}}},
      {"odd.bin", bytes_of("unknown method"), {Method::Stored, 0, {}}},
  });
  // Both names are 8 bytes long, so no offset or length in the archive moves. Byte 0x82 is "é" in
  // CP437.
  replace_all(zip, "caf_.txt", "caf\x82.txt");
  // An entry in a method this reader cannot decode still copies.
  put16_at(zip, find_record(zip, central_sig, 3) + central_method, 14);
  // A data-descriptor flag in the source; the copy carries its sizes in the header instead.
  const std::size_t flags_at = find_record(zip, central_sig, 0) + central_flags;
  put16_at(zip, flags_at, static_cast<std::uint16_t>(get16_at(zip, flags_at) | 0x0008));

  const Archive source = open_ok(zip);
  const Bytes copy_bytes = copy_all(source);
  const Archive copy = open_ok(copy_bytes);
  ASSERT_EQ(copy.size(), source.size());
  for (std::size_t i = 0; i < source.size(); ++i) {
    const Entry& a = source.entry(i);
    const Entry& b = copy.entry(i);
    SCOPED_TRACE(a.name);
    EXPECT_EQ(b.raw_name, a.raw_name);
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.method, a.method);
    EXPECT_EQ(b.crc32, a.crc32);
    EXPECT_EQ(b.compressed_size, a.compressed_size);
    EXPECT_EQ(b.uncompressed_size, a.uncompressed_size);
    EXPECT_EQ(b.modified, a.modified);
    EXPECT_EQ(b.flags, a.flags & ~0x0008);
    EXPECT_EQ(span_bytes(copy.compressed_data(i)), span_bytes(source.compressed_data(i)));
    const auto original = source.read_bytes(i, 10000);
    const auto copied = copy.read_bytes(i, 10000);
    // Entry 3 has a method that cannot be decoded, so both reads must fail, and with the same
    // message.
    ASSERT_EQ(original.ok(), copied.ok());
    if (original.ok()) {
      EXPECT_EQ(*copied, *original);
    } else {
      EXPECT_EQ(copied.error(), original.error());
    }
  }
  EXPECT_EQ(copy.entry(2).name, "café.txt");
  EXPECT_FALSE(copy.read_bytes(3, 100).ok());
}

TEST(RawCopy, MixesWithNewEntriesInOrderAndRefusesDuplicates) {
  const Archive source = open_ok(build({{"a.xml", bytes_of("<a/>"), {}}, {"b.xml", bytes_of("<b/>"), {}}}));
  Writer writer;
  ASSERT_TRUE(writer.add("first.xml", "<f/>").ok());
  ASSERT_TRUE(writer.add_raw(source, 1).ok());
  // A refused entry must leave the writer usable: the add after these two succeeds, and the
  // finished archive holds just the three accepted entries.
  EXPECT_EQ(writer.add_raw(source, 1).error(), "duplicate ZIP entry name b.xml");
  EXPECT_EQ(writer.add_raw(source, 9).error(), "no ZIP entry number 9");
  ASSERT_TRUE(writer.add("last.xml", "<l/>").ok());
  const Archive copy = open_ok(std::move(writer.finish()).value());
  ASSERT_EQ(copy.size(), 3u);
  EXPECT_EQ(copy.entry(0).name, "first.xml");
  EXPECT_EQ(copy.entry(1).name, "b.xml");
  EXPECT_EQ(copy.entry(2).name, "last.xml");
  EXPECT_EQ(copy.read_string("b.xml", 10).value_or(""), "<b/>");
}

TEST(RawCopy, RefusesEncryptedEntries) {
  Bytes zip = build({{"secret.xml", bytes_of("<s/>"), {}}});
  // Bit 0 of the flags marks an entry as encrypted. Setting it in the central record is enough for
  // the refusal, although the data itself is plain.
  put16_at(zip, find_record(zip, central_sig) + central_flags, 1);
  const Archive source = open_ok(zip);
  Writer writer;
  EXPECT_EQ(writer.add_raw(source, 0).error(), "ZIP entry secret.xml is encrypted");
}

}  // namespace
}  // namespace qv::zip
