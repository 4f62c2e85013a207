/*
 * Calls the compressor at one quality after another and keeps the best fitting bytes seen so far.
 * The bisection relies on size growing with quality, and an error from one pass ends the search.
 */
#include "convert/compress/quality_search.h"

#include <utility>

namespace qv::convert::compress {

base::Result<Candidate> search_quality(std::span<const std::uint8_t> input, const ResolvedCompression& compression,
                                       const Compressor& compressor) {
  const std::uint8_t q = compression.quality();
  base::Result<CompressedDocument> first = compressor(input, q);
  if (!first) return std::move(first).take_error();
  if (first->images == 0) return Candidate{std::move(first->bytes), std::nullopt};

  const std::optional<std::uint64_t> target = compression.target_bytes();
  const auto fits = [&](const Bytes& bytes) { return !target || bytes.size() <= *target; };
  if (fits(first->bytes)) return Candidate{std::move(first->bytes), q};

  base::Result<CompressedDocument> lowest = compressor(input, 1);
  if (!lowest) return std::move(lowest).take_error();
  // No lower quality is left, so this is returned although it misses the target.
  if (!fits(lowest->bytes)) return Candidate{std::move(lowest->bytes), std::uint8_t{1}};

  // lo always fits and hi never does.
  std::uint8_t lo = 1;
  std::uint8_t hi = q;
  Bytes best = std::move(lowest->bytes);
  while (hi - lo >= 2) {
    // With q = 80 the first mid is 1 + 79 / 2 = 40; if that fits, the next is 40 + 40 / 2 = 60.
    // The loop ends when lo and hi are neighbours, so with q = 2 it does not run and quality 1
    // stands.
    const auto mid = static_cast<std::uint8_t>(lo + (hi - lo) / 2);
    base::Result<CompressedDocument> attempt = compressor(input, mid);
    if (!attempt) return std::move(attempt).take_error();
    if (fits(attempt->bytes)) {
      best = std::move(attempt->bytes);
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return Candidate{std::move(best), lo};
}

}  // namespace qv::convert::compress
