// How often each conversion pair succeeded, kept in "stats.json" so that the formats a
// user picks most come first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qv::app {

// Pair key ("png>jpg") to count. Ordered, so the file is written the same way each time.
using UsageStats = std::map<std::string, std::uint32_t>;

inline constexpr std::string_view kStatsFileName = "stats.json";

std::string usage_key(std::string_view source_ext, std::string_view target);

// The strict reading: nothing when the text is not one object of counts 0..4294967295.
std::optional<UsageStats> parse_usage_stats(std::string_view text);

// {"key":count,...} without blanks.
std::string usage_stats_json(const UsageStats& stats);

std::optional<std::filesystem::path> usage_stats_path();

// Empty on any problem.
UsageStats load_usage_stats();

// Adds one to the pair (stopping at the largest count) and rewrites the file. Best
// effort: nothing is reported.
void record_conversion(std::string_view source_ext, std::string_view target);

}  // namespace qv::app
