/*
 * Keeps a count per conversion pair in a JSON file. Recording a conversion reads the whole file,
 * raises one count and writes the whole file back; no counts stay in memory between calls. Loading
 * turns a missing folder, an unreadable file or a failed parse into an empty map, so recording
 * then starts afresh.
 */
#include "app/usage_stats.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "app/state_file.h"
#include "platform/folders.h"

namespace qv::app {
namespace {

using Json = nlohmann::json;

// Held in 64 bits so that a larger number from the file is compared before it is narrowed.
constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint32_t>::max();

// Fractions, negative numbers and values such as 4294967296 give nothing; 3.0 is refused too,
// since the parser stores it as a float.
std::optional<std::uint32_t> read_count(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n <= kMaxCount) return static_cast<std::uint32_t>(n);
  } else if (value.is_number_integer() && value.get<std::int64_t>() == 0) {
    return 0;  // "-0"
  }
  return std::nullopt;
}

}  // namespace

std::string usage_key(std::string_view source_ext, std::string_view target) {
  std::string key(source_ext);
  key += '>';
  key += target;
  return key;
}

std::optional<UsageStats> parse_usage_stats(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  const Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  UsageStats stats;
  for (const auto& [key, count] : value.items()) {
    const auto n = read_count(count);
    // One bad count rejects the whole text, not just its own pair.
    if (!n) return std::nullopt;
    stats[key] = *n;
  }
  return stats;
}

std::string usage_stats_json(const UsageStats& stats) {
  Json object = Json::object();
  for (const auto& [key, count] : stats) object[key] = count;
  // With the replace handler, invalid UTF-8 in a key becomes U+FFFD; the default handler would
  // throw.
  return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::filesystem::path> usage_stats_path() {
  auto folder = platform::app_data_folder();
  if (!folder) return std::nullopt;
  return *folder / kStatsFileName;
}

UsageStats load_usage_stats() {
  const auto path = usage_stats_path();
  if (!path) return {};
  const auto text = read_state_file(*path, std::numeric_limits<std::size_t>::max());
  if (!text) return {};
  return parse_usage_stats(*text).value_or(UsageStats{});
}

void record_conversion(std::string_view source_ext, std::string_view target) {
  UsageStats stats = load_usage_stats();
  // A new pair is inserted as 0, so its first conversion records 1.
  std::uint32_t& count = stats[usage_key(source_ext, target)];
  // Stopping at the largest value keeps the count from wrapping to 0.
  if (count < kMaxCount) ++count;
  const auto path = usage_stats_path();
  if (!path) return;
  (void)write_state_file(*path, usage_stats_json(stats));
}

}  // namespace qv::app
