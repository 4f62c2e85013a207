// qv: a headless driver of the same code the widget runs, for tests and benchmarks.
#include <cstdio>
#include <span>
#include <string_view>

#include "convert_command.h"
#include "invoke_command.h"
#include "kestrevane/setup/office_components.h"
#include "platform/memory_reuse.h"
#include "typst_command.h"
#include "ui_server_command.h"

namespace {

struct Command {
  std::string_view name;
  std::string_view usage;
  int (*run)(std::span<char*> args);
};

// Subcommands register here as they are built.
constexpr Command kCommands[] = {
    {"convert", "convert SRC TARGET [--quality N] [--max-kb K] [--save-dir DIR]", &qv::tools::run_convert_command},
    {"typst", "typst IN.typ OUT.pdf [--pdf-a] [--pdf-ua] [--tagged]", &qv::tools::run_typst_command},
    {"invoke", "invoke COMMAND ['JSON-ARGS']", &qv::tools::run_invoke},
    {"ui-server", "ui-server --port N", &qv::tools::run_ui_server},
};

void print_usage(std::FILE* out) {
  std::fputs("usage: qv COMMAND [ARGS]\n\ncommands:\n", out);
  for (const Command& c : kCommands) {
    if (c.run != nullptr) std::fprintf(out, "  %.*s\n", static_cast<int>(c.usage.size()), c.usage.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  qv::platform::keep_freed_memory_for_reuse();
  kestrevane::setup::register_office_components();
  const std::span<char*> args(argv, static_cast<size_t>(argc));
  if (args.size() < 2 || std::string_view(args[1]) == "--help" || std::string_view(args[1]) == "-h") {
    print_usage(args.size() < 2 ? stderr : stdout);
    return args.size() < 2 ? 2 : 0;
  }
  const std::string_view name(args[1]);
  for (const Command& c : kCommands) {
    if (c.run != nullptr && c.name == name) return c.run(args.subspan(2));
  }
  std::fprintf(stderr, "qv: unknown command '%.*s'\n", static_cast<int>(name.size()), name.data());
  print_usage(stderr);
  return 2;
}
