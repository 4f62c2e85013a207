// The application handle every command receives: the shell's services, the runtime and
// the state shared between calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/guarded.h"
#include "app/runtime.h"
#include "app/settings.h"
#include "app/shell.h"
#include "convert/job.h"

namespace qv::app {

// The window's bounds from before the guided tour, in physical pixels.
struct TourBounds {
  bool saved = false;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The conversion job the convert command runs: convert::convert_file, or the same
// function loaded from the converters module.
using ConvertJob = std::function<base::Result<convert::ConvertOutput>(
    const std::filesystem::path&, const std::optional<std::filesystem::path>&, std::string_view,
    const std::optional<convert::CompressOptions>&)>;

// Where the program's own files lie; either may be unknown.
struct ProgramPaths {
  std::optional<std::filesystem::path> resource_dir;
  std::optional<std::filesystem::path> executable;
  std::optional<std::filesystem::path> working_dir;
};

// The running program's paths as the system reports them.
ProgramPaths current_program_paths();

class App {
 public:
  App(Shell& shell, Desktop& desktop, Runtime& runtime, ProgramPaths paths, ConvertJob convert_job);

  Shell& shell() { return shell_; }
  Desktop& desktop() { return desktop_; }
  Runtime& runtime() { return runtime_; }
  const ProgramPaths& paths() const { return paths_; }
  SettingsState& settings() { return settings_; }
  Guarded<TourBounds>& tour_bounds() { return tour_bounds_; }
  const ConvertJob& convert_job() const { return convert_job_; }
  void set_convert_job(ConvertJob job) { convert_job_ = std::move(job); }
  // Held across the read, change and write of "stats.json", so that two conversions
  // finishing together both count.
  std::mutex& usage_stats_mutex() { return usage_stats_mutex_; }

  // Sends an event from any thread; it reaches the page through the main loop.
  void emit(std::string_view event, nlohmann::json payload);

 private:
  Shell& shell_;
  Desktop& desktop_;
  Runtime& runtime_;
  ProgramPaths paths_;
  SettingsState settings_;
  Guarded<TourBounds> tour_bounds_;
  ConvertJob convert_job_;
  std::mutex usage_stats_mutex_;
};

}  // namespace qv::app
