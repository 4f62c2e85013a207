#include "convert_command.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/number_parse.h"
#include "base/result.h"
#include "convert/job.h"

namespace qv::tools {

namespace {

namespace fs = std::filesystem;
using qv::base::fail;
using qv::base::Result;

constexpr std::string_view kUsage = "usage: qv convert SRC TARGET [--quality N] [--max-kb K] [--save-dir DIR]\n";

struct Request {
  fs::path source;
  std::string target;
  std::optional<fs::path> save_dir;
  std::optional<std::uint8_t> quality;
  std::optional<std::uint64_t> max_kb;
};

Result<Request> parse_args(std::span<char*> args) {
  Request request;
  std::vector<std::string_view> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg(args[i]);
    if (arg == "--quality" || arg == "--max-kb" || arg == "--save-dir") {
      if (i + 1 == args.size()) return fail("missing value after " + std::string(arg));
      const std::string_view value(args[++i]);
      if (arg == "--save-dir") {
        request.save_dir = fs::path(value);
      } else if (arg == "--quality") {
        request.quality = base::parse_u8(value, {.allow_plus = false});
        if (!request.quality) return fail("--quality takes a whole number from 0 to 255");
      } else {
        request.max_kb = base::parse_u64(value, {.allow_plus = false});
        if (!request.max_kb) return fail("--max-kb takes a whole number of KB");
      }
    } else if (arg.starts_with("--")) {
      return fail("unknown option " + std::string(arg));
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) return fail("expected SRC and TARGET");
  request.source = positional[0];
  request.target = positional[1];
  return request;
}

// The options as the convert command builds them: a size target brings quality 100
// unless one is given; neither value means no options at all.
std::optional<convert::CompressOptions> compress_options(const Request& r) {
  if (r.max_kb) return convert::CompressOptions{r.max_kb, r.quality.value_or(100)};
  if (r.quality) return convert::CompressOptions{std::nullopt, *r.quality};
  return std::nullopt;
}

std::string result_json(const convert::ConvertOutput& out) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["path"] = out.path.string();
  json["bytes"] = out.bytes;
  json["quality"] = out.quality ? nlohmann::ordered_json(*out.quality) : nlohmann::ordered_json(nullptr);
  json["note"] = out.note ? nlohmann::ordered_json(*out.note) : nlohmann::ordered_json(nullptr);
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

int run_convert_command(std::span<char*> args) {
  Result<Request> request = parse_args(args);
  if (!request) {
    std::fprintf(stderr, "qv convert: %s\n%s", request.error().c_str(), kUsage.data());
    return 2;
  }
  const Result<convert::ConvertOutput> out =
      convert::convert_file(request->source, request->save_dir, request->target, compress_options(*request));
  if (!out) {
    std::fprintf(stderr, "%s\n", out.error().c_str());
    return 1;
  }
  std::printf("%s\n", result_json(*out).c_str());
  return 0;
}

}  // namespace qv::tools
