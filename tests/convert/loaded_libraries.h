// What the dynamic loader maps for a program before it runs, for tests of start-up.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace qv::test_support {

// As ldd lists them.
inline std::string loaded_libraries(const std::filesystem::path& program) {
  const std::string command = "LD_TRACE_LOADED_OBJECTS=1 '" + program.string() + "'";
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

}  // namespace qv::test_support
