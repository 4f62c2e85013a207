/*
 * Wraps zlib for buffers held in memory: one call deflates, and a loop inflates through a 64 KiB
 * buffer. Failure comes back as an empty or absent result, without a reason.
 */
#include "convert/compress/zlib_best.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>

namespace qv::convert::compress {

Bytes zlib_compress_best(std::span<const std::uint8_t> data) {
  if (data.size() > std::numeric_limits<uLong>::max()) return {};
  // The worst-case size, so compress2 has room even for data that grows; it then sets size to the
  // real length.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK) {
    return {};
  }
  out.resize(size);
  return out;
}

std::optional<Bytes> zlib_inflate(std::span<const std::uint8_t> data, std::uint64_t cap) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return std::nullopt;
  Bytes out;
  std::array<std::uint8_t, 64 * 1024> buffer{};
  std::size_t offset = 0;
  int status = Z_OK;
  while (status == Z_OK) {
    // avail_in is a uInt, so input longer than that can count goes in over several rounds.
    const std::size_t chunk = std::min<std::size_t>(data.size() - offset, std::numeric_limits<uInt>::max());
    zs.next_in = const_cast<Bytef*>(data.data() + offset);  // zlib does not write its input
    zs.avail_in = static_cast<uInt>(chunk);
    zs.next_out = buffer.data();
    zs.avail_out = static_cast<uInt>(buffer.size());
    status = inflate(&zs, Z_NO_FLUSH);
    offset += chunk - zs.avail_in;
    const std::size_t produced = buffer.size() - zs.avail_out;
    // Checked before appending, so out does not grow past cap; the error status ends the loop and
    // replaces even a stream end.
    if (out.size() + produced > cap) status = Z_MEM_ERROR;
    else out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(produced));
    if (status == Z_OK && produced == 0 && zs.avail_in == 0) status = Z_BUF_ERROR;  // input ended early
  }
  inflateEnd(&zs);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace qv::convert::compress
