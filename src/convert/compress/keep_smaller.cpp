#include "convert/compress/keep_smaller.h"

#include <utility>

namespace qv::convert::compress {

// A tie goes to the input, and the candidate's quality is dropped with its bytes.
Candidate keep_smaller(Bytes input, Candidate candidate) {
  if (candidate.bytes.size() < input.size()) return candidate;
  return Candidate{std::move(input), std::nullopt};
}

}  // namespace qv::convert::compress
