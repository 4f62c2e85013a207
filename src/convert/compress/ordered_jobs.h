// Picture re-encodes of one document spread over threads, their results taken back in
// the order the jobs were given, so the document comes out the same on any machine.
#pragma once

#include <cstddef>

#include "convert/ordered_jobs.h"

namespace qv::convert::compress {

using convert::OrderedJobs;

// The threads a document's pictures are spread over by default: the usable CPUs,
// capped so that the decoded pictures held at once stay few.
std::size_t default_compress_threads();

}  // namespace qv::convert::compress
