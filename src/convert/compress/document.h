// The result of one compression pass over an Office package or a PDF.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::convert::compress {

using Bytes = std::vector<std::uint8_t>;

struct CompressedDocument {
  Bytes bytes;
  // Pictures considered for re-encoding; zero tells that quality made no difference.
  std::uint64_t images = 0;
};

}  // namespace qv::convert::compress
