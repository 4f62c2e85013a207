// Choosing the quality of an Office or PDF compression: the job's quality, or with a
// byte target the best quality whose result fits.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "base/result.h"
#include "convert/compress/document.h"
#include "convert/compress/keep_smaller.h"
#include "convert/job.h"

namespace qv::convert::compress {

// One pass of a compressor over `input` at quality 1..100.
using Compressor = std::function<base::Result<CompressedDocument>(std::span<const std::uint8_t>, std::uint8_t)>;

// Compresses at q; when a byte target is missed, at quality 1 and then by bisection
// between 1 and q. A document without pictures gets one pass and no quality. The
// candidate may still be larger than the target, or than the input.
// `compression` must not be none.
base::Result<Candidate> search_quality(std::span<const std::uint8_t> input, const ResolvedCompression& compression,
                                       const Compressor& compressor);

}  // namespace qv::convert::compress
