// "convert": announces the conversion, runs the job on the blocking pool, then counts
// the pair and reveals the file, or reports the failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/call.h"
#include "base/result.h"
#include "convert/job.h"

namespace qv::app {

inline constexpr std::string_view kConvertStatusEvent = "convert-status";

struct ConvertArgs {
  std::string path;
  std::string target;
  std::optional<std::uint64_t> max_kb;
  std::optional<std::uint8_t> quality;
};

base::Result<ConvertArgs> read_convert_args(const nlohmann::json& args);

// Quality 100 when only a size target is given; nothing when neither is.
std::optional<convert::CompressOptions> compress_options(const ConvertArgs& args);

// "Converting .png to .jpg…"
std::string convert_start_text(std::string_view source_ext, std::string_view target);

AnswerJson convert_result_json(const convert::ConvertOutput& output);

// Runs on a runtime worker; answers `call` through the main loop.
void convert_task(App& app, Call call);

}  // namespace qv::app
