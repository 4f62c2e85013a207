// Rows of one large picture worked on in bands over the usable CPUs. Each row's result
// must not depend on which band it falls in, so the picture is the same on any machine.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#include "base/usable_cpus.h"

namespace qv::image::detail {

// Below this many samples a picture is done on the calling thread: starting threads
// would cost more than they save.
inline constexpr std::uint64_t kBandedSamples = std::uint64_t{1} << 20;

// Calls work(first, end) for bands covering rows [0, rows), on the calling thread and
// up to usable CPUs - 1 more when `samples` (the picture's size) is large.
template <class Work>
void for_row_bands(std::uint32_t rows, std::uint64_t samples, Work&& work) {
  const std::size_t cpus = std::max<std::size_t>(1, base::usable_cpus());
  const std::size_t bands = samples < kBandedSamples ? 1 : std::min<std::size_t>({cpus, rows, 16});
  if (bands <= 1) {
    work(std::uint32_t{0}, rows);
    return;
  }
  std::vector<std::jthread> helpers;
  const auto edge = [&](std::size_t b) { return static_cast<std::uint32_t>(std::uint64_t{rows} * b / bands); };
  for (std::size_t b = 1; b < bands; ++b) {
    try {
      helpers.emplace_back([&work, first = edge(b), end = edge(b + 1)] { work(first, end); });
    } catch (const std::system_error&) {
      work(edge(b), edge(b + 1));  // no thread to be had: the band runs here
    }
  }
  work(edge(0), edge(1));
}

}  // namespace qv::image::detail
