#include "kestrevane/fonts/space_advance.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "kestrevane/fonts/face_resolution.h"
#include "kestrevane/fonts/subst_context.h"

namespace kestrevane::fonts {
namespace {

struct SpaceAdvanceCache {
  std::mutex mutex;
  std::map<std::pair<std::string, bool>, std::optional<double>> entries;
};

SpaceAdvanceCache& space_advance_cache() {
  static SpaceAdvanceCache cache;
  return cache;
}

std::optional<double> first_advance(const std::optional<std::vector<double>>& advances) {
  if (!advances || advances->empty()) return std::nullopt;
  return advances->front();
}

}  // namespace

std::optional<double> space_advance_em(std::string_view family) {
  const bool bold = family_variant(family, false, 700).weight >= 700;
  // Inside a conversion its own fonts decide, so nothing is kept across conversions.
  if (current_font_subst_context()) return first_advance(text_advances_for_family(family, bold, " "));
  std::pair<std::string, bool> key{std::string(family), bold};
  SpaceAdvanceCache& cache = space_advance_cache();
  {
    std::lock_guard lock(cache.mutex);
    if (const auto found = cache.entries.find(key); found != cache.entries.end()) return found->second;
  }
  // Measured without the lock: two threads may both measure, and both store the same answer.
  const std::optional<double> measured = first_advance(text_advances_for_family(family, bold, " "));
  std::lock_guard lock(cache.mutex);
  cache.entries.insert_or_assign(std::move(key), measured);
  return measured;
}

}  // namespace kestrevane::fonts
