// A compressed result is only worth keeping when it is strictly smaller than its input.
#pragma once

#include <cstdint>
#include <optional>

#include "convert/compress/document.h"

namespace qv::convert::compress {

struct Candidate {
  Bytes bytes;
  std::optional<std::uint8_t> quality;  // absent: no quality to report
};

// The candidate when it has strictly fewer bytes than `input`, else the input itself with
// no quality. Taken by value so that a caller done with the input hands it over uncopied.
Candidate keep_smaller(Bytes input, Candidate candidate);

}  // namespace qv::convert::compress
