// Whole-buffer zlib (RFC 1950) helpers for stream recompression.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "convert/compress/document.h"

namespace qv::convert::compress {

// The complete level-9 zlib stream; empty when the encoder fails, which callers take as
// no gain.
Bytes zlib_compress_best(std::span<const std::uint8_t> data);

// The inflated content of a complete zlib stream, or none when it is damaged, does not
// end, or inflates past `cap` bytes.
std::optional<Bytes> zlib_inflate(std::span<const std::uint8_t> data, std::uint64_t cap);

}  // namespace qv::convert::compress
