// qv: a headless driver of the same code the widget runs, for tests and benchmarks.
// `qv convert` runs here, in a program that links only the job and the helper start, so
// that a conversion does not first load the fifty libraries of the rest; every other
// command runs in qv-tools beside it, which takes over this process.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string_view>

#include "app/app.h"
#include "app/support.h"
#include "commands.h"
#include "convert_command.h"
#include "targets_command.h"
#include "platform/memory_reuse.h"

namespace {

int run_in_tools(std::span<char*> args) {
  const std::filesystem::path dir = qv::app::current_program_paths().resource_dir.value_or(std::filesystem::path{});
  const std::filesystem::path tools = dir / "qv-tools";
  ::execv(tools.c_str(), args.data());
  std::fprintf(stderr, "qv: couldn't start %s: %s\n", tools.c_str(), std::strerror(errno));
  return 127;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char*> args(argv, static_cast<size_t>(argc));
  if (args.size() < 2 || qv::tools::is_help(args[1])) {
    qv::tools::print_usage(args.size() < 2 ? stderr : stdout);
    return args.size() < 2 ? 2 : 0;
  }
  const std::string_view name(args[1]);
  if (qv::tools::is_version(name)) {
    std::printf("qv (Quintavellora) %.*s\n", static_cast<int>(qv::app::kAppVersion.size()), qv::app::kAppVersion.data());
    return 0;
  }
  if (name == "convert") {
    qv::platform::keep_freed_memory_for_reuse();
    return qv::tools::run_convert_command(args.subspan(2));
  }
  if (name == "targets") return qv::tools::run_targets_command(args.subspan(2));
  // Every command's usage, without starting the program that runs it.
  if (qv::tools::is_command(name) && args.size() == 3 && qv::tools::is_help(args[2])) {
    qv::tools::print_command_usage(name, stdout);
    return 0;
  }
  if (qv::tools::is_command(name)) return run_in_tools(args);
  qv::tools::print_unknown(name);
  return 2;
}
