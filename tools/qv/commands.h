// qv's commands and their usage lines, shared by qv and the program that runs all but
// `convert` (qv-tools).
#pragma once

#include <cstdio>
#include <string_view>

namespace qv::tools {

// The views do not own their text, so they must refer to storage that lasts, such as the literals
// below.
struct CommandName {
  std::string_view name;
  std::string_view usage;
};

// The lookup and both usage printers walk this table, so a new row reaches them all; row order is
// the printed order.
inline constexpr CommandName kCommandNames[] = {
    {"convert", "convert SRC TARGET [--quality 0-100] [--max-kb K] [--save-dir DIR]"},
    {"targets", "targets FILE"},
    {"typst", "typst IN.typ OUT.pdf [--pdf-a] [--pdf-ua] [--tagged]"},
    {"invoke", "invoke COMMAND ['JSON-ARGS']"},
    {"ui-server", "ui-server --port N"},
};

// Matches the whole name and its case: "Convert" or "conv" is not a command.
inline bool is_command(std::string_view name) {
  for (const CommandName& c : kCommandNames) {
    if (c.name == name) return true;
  }
  return false;
}

inline bool is_help(std::string_view arg) { return arg == "--help" || arg == "-h"; }

inline bool is_version(std::string_view arg) { return arg == "--version" || arg == "-V"; }

inline void print_usage(std::FILE* out) {
  std::fputs("usage: qv COMMAND [ARGS]\n       qv --version\n\ncommands:\n", out);
  for (const CommandName& c : kCommandNames) {
    // A string_view need not end in a null byte, so the length is passed as the precision.
    std::fprintf(out, "  %.*s\n", static_cast<int>(c.usage.size()), c.usage.data());
  }
  std::fputs("\n'qv COMMAND --help' shows one command's usage. Exit status: 0 done, 1 the conversion or\n"
             "command failed, 2 the command line was wrong.\n",
             out);
}

// "usage: qv convert SRC TARGET ..." for a known command.
inline void print_command_usage(std::string_view name, std::FILE* out) {
  // A name that is not in the table prints nothing.
  for (const CommandName& c : kCommandNames) {
    if (c.name == name) std::fprintf(out, "usage: qv %.*s\n", static_cast<int>(c.usage.size()), c.usage.data());
  }
}

// Writes to stderr and returns, leaving the exit status to the caller.
inline void print_unknown(std::string_view name) {
  std::fprintf(stderr, "qv: unknown command '%.*s'\n", static_cast<int>(name.size()), name.data());
  print_usage(stderr);
}

}  // namespace qv::tools
