/*
 * Writes archives with Writer, reads them back with Archive, and compares names, sizes, checksums,
 * times and contents with what went in. Entries are fed in by one-shot add, by begin_entry, write
 * and end_entry, or as deflate data made here with zlib; in that last case the system's unzip
 * reads the result as an independent check. The remaining tests cover a reader that outlives its
 * archive and a Writer that must stay usable after refusing a request.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "zip_test_util.h"

namespace qv::zip {
namespace {

using namespace testing;

// Starts from 0, the CRC of no data, so an empty entry is expected to carry a CRC of 0.
std::uint32_t crc_of(const Bytes& data) {
  return static_cast<std::uint32_t>(crc32_z(0, data.data(), data.size()));
}

Bytes repeated(std::string_view text, std::size_t times) {
  Bytes out;
  for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), text.begin(), text.end());
  return out;
}

TEST(RoundTrip, EntriesComeBackInOrderWithTheirFields) {
  struct Case {
    Item item;
    Method method;  // as stored
  };
  // Level 0 asks for Deflate but must come back as Stored, while an empty entry at level 6 keeps
  // Deflate. The order matters: the size checks at the end use indexes 1 and 2.
  const Case cases[] = {
      {{"[Content_Types].xml", bytes_of("<Types/>"), {Method::Deflate, 9, {33, 0}}},
       Method::Deflate},
      {{"word/document.xml", repeated("<w:p>hello</w:p>", 20000), {Method::Deflate, 1, {0x5A8F, 0x7BDD}}},
       Method::Deflate},
      {{"word/media/image1.png", noise(10000), {Method::Stored, 9, {0x4821, 0x0001}}},
       Method::Stored},
      {{"level0.bin", noise(300, 7), {Method::Deflate, 0, {0x3C21, 0xBF7D}}}, Method::Stored},
      {{"empty-deflated.txt", {}, {Method::Deflate, 6, {}}}, Method::Deflate},
      {{"empty-stored.txt", {}, {Method::Stored, 0, {}}}, Method::Stored},
      {{"word/", {}, {Method::Stored, 0, {}}}, Method::Stored},
  };
  std::vector<Item> items;
  for (const Case& c : cases) items.push_back(c.item);
  const Bytes zip = build(items);
  const Archive archive = open_ok(zip);
  ASSERT_EQ(archive.size(), std::size(cases));
  for (std::size_t i = 0; i < archive.size(); ++i) {
    const Item& want = cases[i].item;
    const Entry& e = archive.entry(i);
    SCOPED_TRACE(want.name);
    EXPECT_EQ(e.name, want.name);
    EXPECT_EQ(e.raw_name, want.name);
    EXPECT_EQ(e.method, cases[i].method);
    EXPECT_EQ(e.uncompressed_size, want.data.size());
    EXPECT_EQ(e.crc32, crc_of(want.data));
    EXPECT_EQ(e.modified, want.options.modified);
    EXPECT_EQ(e.is_directory(), want.name.back() == '/');
    EXPECT_EQ(archive.find(want.name), i);
    auto data = archive.read_bytes(i, want.data.size());  // a cap equal to the size passes
    ASSERT_TRUE(data.ok()) << data.error();
    EXPECT_EQ(*data, want.data);
  }
  // Level 1 still shrinks repetitive XML a lot; stored data keeps its size.
  EXPECT_LT(archive.entry(1).compressed_size, archive.entry(1).uncompressed_size / 20);
  EXPECT_EQ(archive.entry(2).compressed_size, 10000u);
}

// Raw deflate of `data`, ended by a sync flush unless it is the last piece.
Bytes deflate_raw(const Bytes& data, int flush) {
  z_stream z{};
  // Negative window bits give raw deflate with no zlib header or trailer, which is the form a ZIP
  // entry holds.
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // There is one deflate call and no loop, so the buffer must take the whole output at once. The
  // 16 spare bytes leave room for the sync flush marker, which deflateBound does not promise to
  // cover.
  Bytes out(deflateBound(&z, data.size()) + 16);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // Finishing reports the end of the stream; a sync flush leaves the stream open and reports plain
  // success.
  EXPECT_EQ(deflate(&z, flush), flush == Z_FINISH ? Z_STREAM_END : Z_OK);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

// Pieces deflated apart and joined are one stream that unzip itself reads back.
TEST(RoundTrip, PreDeflatedEntryReadsBackWithUnzip) {
  const Bytes first = repeated("<row><c><v>1</v></c></row>", 4000);
  const Bytes second = noise(3000, 9);
  Bytes whole = first;
  whole.insert(whole.end(), second.begin(), second.end());
  // The sync flush ends the first piece on a byte boundary without a final block, so the second
  // can follow directly. The second was deflated from a fresh state, so its back-references stay
  // within its own data.
  Bytes deflated = deflate_raw(first, Z_SYNC_FLUSH);
  const Bytes tail = deflate_raw(second, Z_FINISH);
  deflated.insert(deflated.end(), tail.begin(), tail.end());
  // Joins the two checksums without rereading the data; the length needed is that of the second
  // piece.
  const auto crc = static_cast<std::uint32_t>(
      crc32_combine(crc_of(first), crc_of(second), static_cast<z_off_t>(second.size())));

  Writer writer;
  ASSERT_TRUE(writer.add("a.txt", bytes_of("before")).ok());
  ASSERT_TRUE(writer.add_deflated("sheet.xml", deflated, crc, whole.size()).ok());
  // The same name again must be refused, and the count of 3 below shows that the refusal added
  // nothing.
  EXPECT_FALSE(writer.add_deflated("sheet.xml", deflated, crc, whole.size()).ok());
  ASSERT_TRUE(writer.add("b.txt", bytes_of("after")).ok());
  auto zip = writer.finish();
  ASSERT_TRUE(zip.ok()) << zip.error();

  const Archive archive = open_ok(*zip);
  ASSERT_EQ(archive.size(), 3u);
  EXPECT_EQ(archive.entry(1).crc32, crc_of(whole));
  EXPECT_EQ(archive.read_bytes(1, whole.size()).value_or(Bytes{}), whole);
  EXPECT_EQ(text_of(archive.read_bytes(2, 100).value_or(Bytes{})), "after");

  const std::string path = ::testing::TempDir() + "pre_deflated.zip";
  {
    // The enclosing block closes the file, and so flushes it, before unzip opens it.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    ASSERT_TRUE(file);
    ASSERT_EQ(std::fwrite(zip->data(), 1, zip->size(), file.get()), zip->size());
  }
  // unzip -t checks every CRC; -p prints the entry.
  EXPECT_EQ(std::system(("/usr/bin/unzip -tq " + path + " >/dev/null").c_str()), 0);
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("/usr/bin/unzip -p " + path + " sheet.xml").c_str(), "r"),
                                             pclose);
  ASSERT_TRUE(pipe);
  Bytes printed;
  std::uint8_t buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) {
    printed.insert(printed.end(), buffer, buffer + n);
  }
  EXPECT_EQ(printed, whole);
  std::remove(path.c_str());
}

TEST(RoundTrip, HigherLevelIsNoLarger) {
  const Bytes text = repeated("<row r=\"1\"><c t=\"s\"><v>12</v></c></row>", 5000);
  const Archive fast = open_ok(build({{"a.xml", text, {Method::Deflate, 1, {}}}}));
  const Archive best = open_ok(build({{"a.xml", text, {Method::Deflate, 9, {}}}}));
  EXPECT_LE(best.entry(0).compressed_size, fast.entry(0).compressed_size);
  EXPECT_EQ(best.read_bytes(0, text.size()).value_or(Bytes{}), text);
}

TEST(RoundTrip, StreamedEntryEqualsOneShotEntry) {
  const Bytes data = noise(200000, 3);
  Writer writer;
  ASSERT_TRUE(writer.begin_entry("part.bin").ok());
  for (std::size_t at = 0; at < data.size(); at += 7777) {
    // 200000 bytes make 25 full pieces of 7777 and a last one of 5575, so the final write must be
    // shortened.
    const std::size_t n = std::min<std::size_t>(7777, data.size() - at);
    ASSERT_TRUE(writer.write(std::span(data).subspan(at, n)).ok());
  }
  ASSERT_TRUE(writer.end_entry().ok());
  auto zip = writer.finish();
  ASSERT_TRUE(zip.ok());
  const Archive archive = open_ok(*zip);
  EXPECT_EQ(archive.read_bytes("part.bin", data.size()).value_or(Bytes{}), data);

  // Read back through a small buffer too.
  auto reader = archive.open_entry("part.bin");
  ASSERT_TRUE(reader.ok());
  Bytes got;
  std::uint8_t buffer[1000];
  for (;;) {
    auto n = reader->read(buffer);
    ASSERT_TRUE(n.ok()) << n.error();
    if (*n == 0) break;
    got.insert(got.end(), buffer, buffer + *n);
  }
  EXPECT_EQ(got, data);
  EXPECT_EQ(reader->produced(), data.size());
}

TEST(RoundTrip, SharedBytesOutliveTheArchiveObject) {
  auto bytes = std::make_shared<const Bytes>(build({{"a.txt", bytes_of("kept alive"), {}}}));
  // The archive is local to the lambda and is gone when the reader comes out. The reset below then
  // drops the test's own reference, so the reader must itself keep the bytes alive.
  auto reader = [&] {
    auto archive = Archive::open(bytes);
    EXPECT_TRUE(archive.ok());
    return std::move(archive->open_entry(0)).value();
  }();
  bytes.reset();
  char buffer[32] = {};
  auto n = reader.read(std::span(reinterpret_cast<std::uint8_t*>(buffer), sizeof buffer));
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(std::string(buffer, *n), "kept alive");
}

TEST(Writer, RefusesBadRequestsWithoutSpoilingTheArchive) {
  Writer writer;
  ASSERT_TRUE(writer.add("a.txt", "one").ok());
  struct Case {
    std::string name;
    WriteOptions options;
    std::string error;
  };
  // Each row breaks one rule: 0xFF cannot occur in UTF-8, levels run from 0 to 9, and 70000
  // characters exceed the 65535 that a 16-bit name length can hold.
  const Case cases[] = {
      {"", {}, "ZIP entry name is empty"},
      {"a.txt", {}, "duplicate ZIP entry name a.txt"},
      {"bad\xff.txt", {}, "ZIP entry name is not valid UTF-8"},
      {"b.txt", {Method::Deflate, 10, {}}, "invalid deflate level 10"},
      {"b.txt", {Method::Deflate, -1, {}}, "invalid deflate level -1"},
      {"b.txt", {static_cast<Method>(12), 9, {}}, "unsupported ZIP compression method"},
      {std::string(70000, 'n'), {}, "ZIP entry name is too long"},
  };
  for (const Case& c : cases) {
    const auto added = writer.add(c.name, "x", c.options);
    ASSERT_FALSE(added.ok()) << c.error;
    EXPECT_EQ(added.error(), c.error);
  }
  EXPECT_EQ(writer.write(bytes_of("x")).error(), "no ZIP entry is open");
  EXPECT_EQ(writer.end_entry().error(), "no ZIP entry is open");
  // An open entry blocks both a second begin and finish, yet neither refusal may close it:
  // end_entry must still succeed afterwards.
  ASSERT_TRUE(writer.begin_entry("open.txt").ok());
  EXPECT_EQ(writer.begin_entry("other.txt").error(), "a ZIP entry is still open");
  EXPECT_EQ(writer.finish().error(), "a ZIP entry is still open");
  ASSERT_TRUE(writer.end_entry().ok());
  auto zip = writer.finish();
  ASSERT_TRUE(zip.ok());
  const Archive archive = open_ok(*zip);
  // The refused names leave no trace; what remains is a.txt and the empty open.txt, in the order
  // they were added.
  ASSERT_EQ(archive.size(), 2u);
  EXPECT_EQ(archive.entry(0).name, "a.txt");
  EXPECT_EQ(archive.entry(1).name, "open.txt");
  EXPECT_EQ(archive.read_string(0, 10).value_or(""), "one");
}

TEST(Writer, EmptyArchiveIsValid) {
  Writer writer;
  auto zip = writer.finish();
  ASSERT_TRUE(zip.ok());
  // With no entries the archive is just the 22-byte end record.
  EXPECT_EQ(zip->size(), 22u);
  EXPECT_EQ(open_ok(*zip).size(), 0u);
}

}  // namespace
}  // namespace qv::zip
