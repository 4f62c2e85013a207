// The structure of an OLE compound file (the container of XLS workbooks) checked before
// libfreexl reads it: the library trusts the directory, and a damaged one makes it read
// outside its buffers. Sector numbers and chains must lie inside the file and never loop,
// directory names hold at most 64 bytes, and each stream's chain covers its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qv::convert::richdoc {

// Little-endian fields written in place, as both compound files and BIFF records store them.
inline void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  put16(out, at, static_cast<std::uint16_t>(v));
  put16(out, at + 2, static_cast<std::uint16_t>(v >> 16));
}

enum class CompoundCheck {
  ok,
  not_compound,  // no compound file signature: the reader's own message fits
  damaged,
};

// Fills `out` with the bytes at `offset`; false when they cannot be read.
using CompoundReadAt = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

// Reads only the header, the allocation tables and the directory, never the streams.
CompoundCheck check_compound_file(std::uint64_t size, const CompoundReadAt& read_at);
CompoundCheck check_compound_file(std::span<const std::uint8_t> bytes);
// A file that cannot be opened passes, for the reader to report.
CompoundCheck check_compound_file(const std::filesystem::path& path);

// A stream of a file that passes the check, with where each of its blocks lies in the file
// (64-byte blocks for a stream kept in the mini stream), so a reader can mend bytes of a
// copy in place.
struct CompoundStream {
  std::uint64_t size = 0;
  std::uint32_t block_bytes = 0;
  std::vector<std::uint64_t> offsets;  // of each block, in stream order
  std::vector<std::uint8_t> bytes;
};

// A compound file holding `stream` as its one root-level stream, named `name` (ASCII):
// version 3 with 512-byte sectors, a stream under 4,096 bytes in the mini stream.
std::vector<std::uint8_t> write_compound_file(std::string_view name, std::span<const std::uint8_t> stream);

// The root-level stream whose name is `name` (lower case: "workbook"); none when the file
// fails the check or has no such stream.
std::optional<CompoundStream> read_compound_stream(const std::filesystem::path& path, std::string_view name);

}  // namespace qv::convert::richdoc
