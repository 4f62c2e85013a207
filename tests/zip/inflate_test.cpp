// The reader's inflater and checksum against zlib, the writer's side.
#include <gtest/gtest.h>
#include <isa-l/crc.h>
#include <zlib.h>

#include <string>

#include "zip_test_util.h"

namespace qv::zip {
namespace {

using namespace testing;

// Text that deflates well, then noise that does not, so the stream has both kinds of
// block and spans several of the reader's buffers.
Bytes mixed_body() {
  std::string text;
  for (int i = 0; i < 40000; ++i) text += "<row r=\"" + std::to_string(i) + "\"><c><v>" + std::to_string(i * 7) + "</v></c></row>";
  Bytes body = bytes_of(text);
  const Bytes tail = noise(70000, 7);
  body.insert(body.end(), tail.begin(), tail.end());
  return body;
}

TEST(Checksum, MatchesZlibWholeAndChained) {
  const Bytes data = mixed_body();
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{64}, std::size_t{4097}, data.size()}) {
    const auto expected = static_cast<std::uint32_t>(crc32_z(0, data.data(), size));
    EXPECT_EQ(crc32_gzip_refl(0, data.data(), size), expected) << size;
    // Chained over uneven pieces, as the reader feeds it.
    std::uint32_t chained = 0;
    for (std::size_t at = 0; at < size;) {
      const std::size_t piece = std::min<std::size_t>(size - at, 1 + at % 977);
      chained = crc32_gzip_refl(chained, data.data() + at, piece);
      at += piece;
    }
    EXPECT_EQ(chained, expected) << size;
  }
}

TEST(Inflate, AnyReadSizeGivesTheSameBytes) {
  const Bytes body = mixed_body();
  const Archive archive = open_ok(build({{"x.xml", body, {}}}));
  EXPECT_EQ(archive.read_bytes(0, body.size()).value_or(Bytes{}), body);
  for (const std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{65536 + 3}, std::size_t{1} << 20}) {
    auto reader = archive.open_entry(0);
    ASSERT_TRUE(reader.ok());
    Bytes out;
    Bytes buffer(size);
    for (;;) {
      auto n = reader->read(buffer);
      ASSERT_TRUE(n.ok()) << size << ": " << n.error();
      if (*n == 0) break;
      out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
    }
    EXPECT_TRUE(out == body) << size;
    EXPECT_EQ(reader->produced(), body.size());
  }
}

// However short the stored stream is cut, the entry is truncated, never read as whole.
TEST(Inflate, EveryCutIsTruncated) {
  const Bytes body = bytes_of(std::string(3000, 'a') + "tail" + std::string(500, 'b'));
  const Bytes zip = build({{"x.bin", body, {}}});
  const std::uint32_t full = zip[find_record(zip, central_sig) + 20] | (zip[find_record(zip, central_sig) + 21] << 8);
  for (std::uint32_t size = 0; size < full; ++size) {
    Bytes cut = zip;
    put32_at(cut, find_record(cut, central_sig) + 20, size);
    EXPECT_EQ(open_ok(cut).read_bytes(0, 5000).error(), "ZIP entry x.bin is truncated") << size;
  }
}

}  // namespace
}  // namespace qv::zip
