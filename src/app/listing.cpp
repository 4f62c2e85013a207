/*
 * Lists what a file can become, ranked by past use. A path is reduced to its normalized extension,
 * the extension yields the targets, each target is paired with its stored count, and the pairs are
 * sorted. The catalogue walks the fixed input list instead and carries no counts.
 */
#include "app/listing.h"

#include <algorithm>
#include <filesystem>

namespace qv::app {

std::vector<CountedTarget> attach_usage_counts(const std::vector<convert::Target>& targets,
                                               std::string_view source_ext, const UsageStats& stats) {
  std::vector<CountedTarget> counted;
  counted.reserve(targets.size());
  for (const convert::Target& t : targets) {
    // A pair with no stored count scores 0 rather than dropping out.
    const auto it = stats.find(usage_key(source_ext, t.ext));
    counted.push_back({t, it == stats.end() ? 0 : it->second});
  }
  return counted;
}

void order_targets(std::vector<CountedTarget>& targets) {
  std::stable_sort(targets.begin(), targets.end(), [](const CountedTarget& a, const CountedTarget& b) {
    // Uses of 2, 9 (unavailable) and 5 come out as 5, 2, 9.
    if (a.target.available != b.target.available) return a.target.available;
    return a.uses > b.uses;
  });
}

std::vector<CountedTarget> get_targets(std::string_view path) {
  const std::string ext = convert::normalize_extension(std::filesystem::path(path));
  const UsageStats stats = load_usage_stats();
  std::vector<CountedTarget> counted = attach_usage_counts(convert::targets_for_extension(ext), ext, stats);
  order_targets(counted);
  return counted;
}

std::vector<ConversionEntry> list_conversions() {
  std::vector<ConversionEntry> entries;
  entries.reserve(kConversionInputs.size());
  for (std::string_view input : kConversionInputs) entries.push_back({input, convert::targets_for_extension(input)});
  return entries;
}

}  // namespace qv::app
