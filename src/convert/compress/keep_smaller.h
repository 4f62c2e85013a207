// A compressed result is only worth keeping when it is strictly smaller than its input.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "convert/compress/document.h"

namespace qv::convert::compress {

struct Candidate {
  Bytes bytes;
  std::optional<std::uint8_t> quality;  // absent: no quality to report
};

// The candidate when it has strictly fewer bytes than `input`, else a copy of the
// input with no quality.
Candidate keep_smaller(std::span<const std::uint8_t> input, Candidate candidate);

}  // namespace qv::convert::compress
