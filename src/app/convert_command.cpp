/*
 * Carries one convert call from its JSON arguments to its reply. convert_task checks the arguments
 * on a runtime worker, fixes the settings the job needs and hands the conversion to the blocking
 * pool. When the job ends, finish records and reveals the result or reports the error. Each path
 * ends in a single answer, posted to the main loop.
 */
#include "app/convert_command.h"

#include <filesystem>
#include <memory>

#include "app/args.h"
#include "app/usage_stats.h"
#include "base/utf8.h"
#include "convert/targets.h"
#include "platform/memory_reuse.h"

namespace qv::app {
namespace {

constexpr std::string_view kCommand = "convert";

using JobResult = base::Result<convert::ConvertOutput>;

void answer(App& app, const Reply& reply, Answer result) {
  app.runtime().to_main([reply, result = std::move(result)]() mutable { reply(std::move(result)); });
}

// The result has two layers: the outer one comes from the pool, the inner one from the conversion.
// The first error found is reported, and the inner result is read only once the outer one holds a
// value.
void finish(App& app, const Reply& reply, const std::string& source_ext, const std::string& target,
            const base::Result<JobResult>& joined) {
  const std::string* error = !joined ? &joined.error() : !joined.value() ? &joined.value().error() : nullptr;
  if (error != nullptr) {
    app.emit(kConvertStatusEvent, "failed");
    answer(app, reply, Answer::failure(*error));
    return;
  }
  const convert::ConvertOutput& output = joined.value().value();
  {
    // The block ends the lock before the reveal and the answer, so other conversions wait for the
    // counting alone.
    const std::lock_guard lock(app.usage_stats_mutex());
    record_conversion(source_ext, target);
  }
  // Read again: switching the reveal on while the job ran applies to this conversion.
  if (settings_snapshot(app.settings()).open_folder_on_done) app.desktop().reveal(output.path);
  answer(app, reply, Answer::success(convert_result_json(output)));
}

}  // namespace

// Stops at the first bad argument, in the order path, target, maxKb, quality, so a call with
// several mistakes reports one.
base::Result<ConvertArgs> read_convert_args(const nlohmann::json& args) {
  auto path = string_arg(args, kCommand, "path");
  if (!path) return std::move(path).take_error();
  auto target = string_arg(args, kCommand, "target");
  if (!target) return std::move(target).take_error();
  auto max_kb = optional_u64_arg(args, kCommand, "maxKb");
  if (!max_kb) return std::move(max_kb).take_error();
  auto quality = optional_u8_arg(args, kCommand, "quality");
  if (!quality) return std::move(quality).take_error();
  return ConvertArgs{std::move(*path), std::move(*target), *max_kb, *quality};
}

std::optional<convert::CompressOptions> compress_options(const ConvertArgs& args) {
  if (!args.max_kb && !args.quality) return std::nullopt;
  // A maxKb of 500 alone gives {500, 100}; a quality of 80 alone gives {none, 80}.
  return convert::CompressOptions{args.max_kb, args.quality.value_or(100)};
}

std::string convert_start_text(std::string_view source_ext, std::string_view target) {
  std::string text = "Converting .";
  text += source_ext;
  text += " to .";
  text += target;
  text += "\u2026";
  return text;
}

AnswerJson convert_result_json(const convert::ConvertOutput& output) {
  AnswerJson result = AnswerJson::object();
  // JSON text must be UTF-8 but a file name here can hold any bytes, so the page may get
  // replacement characters. The reveal uses the original path.
  result["path"] = base::decode_utf8_lossy(output.path.native());
  result["bytes"] = output.bytes;
  result["quality"] = output.quality ? AnswerJson(*output.quality) : AnswerJson(nullptr);
  result["note"] = output.note ? AnswerJson(base::decode_utf8_lossy(*output.note)) : AnswerJson(nullptr);
  return result;
}

void convert_task(App& app, Call call) {
  auto args = read_convert_args(call.args);
  if (!args) {
    answer(app, call.reply, Answer::failure(args.error()));
    return;
  }
  auto options = compress_options(*args);
  const std::filesystem::path source(args->path);
  std::string source_ext = convert::normalize_extension(source);
  const Settings settings = settings_snapshot(app.settings());
  app.emit(kConvertStatusEvent, convert_start_text(source_ext, args->target));
  std::optional<std::filesystem::path> save_dir;
  // The folder comes from the snapshot taken before the start, so changing it during the job does
  // not move this output.
  if (settings.save_dir) save_dir = std::filesystem::path(*settings.save_dir);
  // The job runs after this function has returned, so it holds copies of its inputs; app is held
  // by reference and must outlive it.
  auto job = [&app, source, save_dir, target = args->target, options]() -> JobResult {
    JobResult result = app.convert_job()(source, save_dir, target, options);
    platform::return_freed_memory();
    return result;
  };
  // The reply moves into the completion callback, which is from here on the one place that answers
  // the call.
  app.runtime().spawn_blocking<JobResult>(
      std::move(job), [&app, reply = std::move(call.reply), source_ext = std::move(source_ext),
                       target = args->target](base::Result<JobResult> joined) {
        finish(app, reply, source_ext, target, joined);
      });
}

}  // namespace qv::app
