// qv-tools: qv's commands with the whole program behind them; qv hands every command
// but `convert` to it.
#include <span>
#include <string_view>

#include "commands.h"
#include "convert_command.h"
#include "invoke_command.h"
#include "kestrevane/setup/office_components.h"
#include "platform/memory_reuse.h"
#include "targets_command.h"
#include "typst_command.h"
#include "ui_server_command.h"

namespace {

struct Command {
  std::string_view name;
  int (*run)(std::span<char*> args);
};

constexpr Command kCommands[] = {
    {"convert", &qv::tools::run_convert_command},
    {"targets", &qv::tools::run_targets_command},
    {"typst", &qv::tools::run_typst_command},
    {"invoke", &qv::tools::run_invoke},
    {"ui-server", &qv::tools::run_ui_server},
};

}  // namespace

int main(int argc, char** argv) {
  qv::platform::keep_freed_memory_for_reuse();
  kestrevane::setup::register_office_components();
  const std::span<char*> args(argv, static_cast<size_t>(argc));
  if (args.size() < 2 || std::string_view(args[1]) == "--help" || std::string_view(args[1]) == "-h") {
    qv::tools::print_usage(args.size() < 2 ? stderr : stdout);
    return args.size() < 2 ? 2 : 0;
  }
  const std::string_view name(args[1]);
  for (const Command& c : kCommands) {
    if (c.name == name) return c.run(args.subspan(2));
  }
  qv::tools::print_unknown(name);
  return 2;
}
