#include "targets_command.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commands.h"
#include "convert/failure_text.h"
#include "convert/targets.h"

namespace qv::tools {

int run_targets_command(std::span<char*> args) {
  if (args.size() == 1 && is_help(args[0])) {
    print_command_usage("targets", stdout);
    return 0;
  }
  if (args.size() != 1 || std::string_view(args[0]).starts_with("--")) {
    std::fputs("qv targets: expected one FILE\n", stderr);
    print_command_usage("targets", stderr);
    return 2;
  }
  const std::filesystem::path file(args[0]);
  if (const std::optional<std::string> folder = convert::folder_source(file)) {
    std::fprintf(stderr, "%s\n", folder->c_str());
    return 1;
  }
  // The type is the name's: the file need not exist yet.
  const std::string ext = convert::normalize_extension(file);
  const std::vector<convert::Target> targets = convert::targets_for_extension(ext);
  if (targets.empty()) {
    if (ext.empty()) std::fputs("No conversions for a file without an extension.\n", stderr);
    else std::fprintf(stderr, "No conversions for .%s files.\n", ext.c_str());
    return 1;
  }
  std::size_t width = 0;
  for (const convert::Target& t : targets) width = std::max(width, t.ext.size());
  std::printf(".%s converts to:\n", ext.c_str());
  for (const convert::Target& t : targets) {
    const std::string_view note = t.category == "compress" ? " (the same format, smaller)" : "";
    std::printf("  %-*.*s  %.*s%.*s\n", static_cast<int>(width), static_cast<int>(t.ext.size()), t.ext.data(),
                static_cast<int>(t.label.size()), t.label.data(), static_cast<int>(note.size()), note.data());
  }
  return 0;
}

}  // namespace qv::tools
