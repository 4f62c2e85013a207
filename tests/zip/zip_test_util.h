// Builders and byte patches for ZIP fixtures made inside the tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zip/archive.h"
#include "zip/writer.h"

namespace qv::zip::testing {

inline constexpr std::uint32_t local_sig = 0x04034b50;
inline constexpr std::uint32_t central_sig = 0x02014b50;

// Field offsets inside the two headers.
inline constexpr std::size_t local_flags = 6, local_method = 8, local_crc = 14,
                             local_usize = 22;
inline constexpr std::size_t central_flags = 8, central_method = 10, central_crc = 16,
                             central_usize = 24, central_offset = 42;

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Deterministic bytes that deflate cannot shrink.
inline Bytes noise(std::size_t size, std::uint32_t seed = 1) {
  Bytes out(size);
  for (auto& b : out) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return out;
}

// Offset of the nth record with the given signature; the fixtures keep it out of data.
inline std::size_t find_record(const Bytes& zip, std::uint32_t sig, std::size_t nth = 0) {
  for (std::size_t i = 0; i + 4 <= zip.size(); ++i) {
    const std::uint32_t v = zip[i] | (zip[i + 1] << 8) | (zip[i + 2] << 16) |
                            (static_cast<std::uint32_t>(zip[i + 3]) << 24);
    if (v == sig && nth-- == 0) {
      return i;
    }
  }
  ADD_FAILURE() << "record not found";
  return 0;
}

inline void put16_at(Bytes& zip, std::size_t at, std::uint16_t v) {
  zip[at] = static_cast<std::uint8_t>(v & 0xFF);
  zip[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void put32_at(Bytes& zip, std::size_t at, std::uint32_t v) {
  put16_at(zip, at, static_cast<std::uint16_t>(v & 0xFFFF));
  put16_at(zip, at + 2, static_cast<std::uint16_t>(v >> 16));
}

inline std::uint16_t get16_at(const Bytes& zip, std::size_t at) {
  return static_cast<std::uint16_t>(zip[at] | (zip[at + 1] << 8));
}

// Sets a 32-bit field of entry `nth` in both its local and its central header.
inline void patch32(Bytes& zip, std::size_t nth, std::size_t local_field,
                    std::size_t central_field, std::uint32_t v) {
  put32_at(zip, find_record(zip, local_sig, nth) + local_field, v);
  put32_at(zip, find_record(zip, central_sig, nth) + central_field, v);
}

inline void patch16(Bytes& zip, std::size_t nth, std::size_t local_field,
                    std::size_t central_field, std::uint16_t v) {
  put16_at(zip, find_record(zip, local_sig, nth) + local_field, v);
  put16_at(zip, find_record(zip, central_sig, nth) + central_field, v);
}

// Replaces every occurrence of `from` (names sit in both headers) by `to`, same length.
inline void replace_all(Bytes& zip, std::string_view from, std::string_view to) {
  ASSERT_EQ(from.size(), to.size());
  for (std::size_t i = 0; i + from.size() <= zip.size(); ++i) {
    const auto same = [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; };
    if (std::equal(from.begin(), from.end(), zip.begin() + static_cast<std::ptrdiff_t>(i), same)) {
      std::copy(to.begin(), to.end(), zip.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

struct Item {
  std::string name;
  Bytes data;
  WriteOptions options;
};

inline Bytes build(const std::vector<Item>& items) {
  Writer writer;
  for (const Item& item : items) {
    const auto added = writer.add(item.name, item.data, item.options);
    EXPECT_TRUE(added.ok()) << item.name << ": " << (added.ok() ? "" : added.error());
  }
  auto done = writer.finish();
  EXPECT_TRUE(done.ok());
  return done.ok() ? std::move(done).value() : Bytes{};
}

// The archive owns a copy, so fixtures built in the call stay alive.
inline Archive open_ok(Bytes zip) {
  auto archive = Archive::open(std::move(zip));
  EXPECT_TRUE(archive.ok()) << (archive.ok() ? "" : archive.error());
  if (!archive.ok()) {
    // An empty archive keeps the caller going so its own expectations report the rest.
    static const Bytes empty = {0x50, 0x4b, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0,
                                0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0};
    return std::move(Archive::open(empty)).value();
  }
  return std::move(archive).value();
}

}  // namespace qv::zip::testing
