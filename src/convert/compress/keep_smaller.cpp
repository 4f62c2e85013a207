#include "convert/compress/keep_smaller.h"

#include <utility>

namespace qv::convert::compress {

Candidate keep_smaller(std::span<const std::uint8_t> input, Candidate candidate) {
  if (candidate.bytes.size() < input.size()) return candidate;
  return Candidate{Bytes(input.begin(), input.end()), std::nullopt};
}

}  // namespace qv::convert::compress
