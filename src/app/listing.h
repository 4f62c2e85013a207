// What can be converted: the targets of one file, most used first, and the whole
// catalogue for the tool explorer.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/usage_stats.h"
#include "convert/targets.h"

namespace qv::app {

struct CountedTarget {
  convert::Target target;
  std::uint32_t uses = 0;
};

struct ConversionEntry {
  std::string_view input;
  std::vector<convert::Target> outputs;
};

inline constexpr std::array<std::string_view, 20> kConversionInputs = {
    "png",  "jpg", "gif", "bmp",  "ico", "tiff", "webp", "xlsx", "xlsm", "xls",
    "xlsb", "ods", "csv", "json", "txt", "md",   "log",  "docx", "pptx", "pdf"};

std::vector<CountedTarget> attach_usage_counts(const std::vector<convert::Target>& targets,
                                               std::string_view source_ext, const UsageStats& stats);

// Available before unavailable, then more uses first; ties keep their order.
void order_targets(std::vector<CountedTarget>& targets);

std::vector<CountedTarget> get_targets(std::string_view path);
std::vector<ConversionEntry> list_conversions();

}  // namespace qv::app
