// Whether the process that owns a temporary folder still runs, and whether it is this
// program: a process id is reused once its owner ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qv::platform {

enum class Liveness : std::uint8_t {
  Gone,          // no such process, or only its zombie is left
  Running,       // runs from an executable of this program's file name
  OtherProgram,  // the id now belongs to another program
  Undetermined,  // the system would not tell
};

Liveness is_process_alive(std::uint32_t pid);

// The file name of a process's executable, as /proc/PID/exe names it ("self" for this
// process); nothing when the system does not tell.
std::optional<std::string> process_executable_name(const std::string& pid);

}  // namespace qv::platform
