/*
 * Decides whether a process id still belongs to a running copy of this program. The checks go from
 * cheap to specific: the id's range, a null signal, the state letter in /proc, then the
 * executable's file name compared with our own. An answer that cannot be obtained ends as
 * Undetermined rather than Gone, so callers can tell doubt from a confirmed end.
 */
#include "platform/process_liveness.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>

#include "base/unicode.h"
#include "platform/unique_fd.h"

namespace qv::platform {
namespace {

enum class ProcState : std::uint8_t { Alive, Dead, Unknown };

// The state letter follows the last ')' of /proc/PID/stat (the name may hold ')').
ProcState proc_state(const std::string& pid) {
  UniqueFd fd(::open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC));
  // The process can end between the signal check and this open, in which case its /proc entry has
  // disappeared.
  if (!fd.valid()) return errno == ENOENT ? ProcState::Dead : ProcState::Unknown;
  char buffer[1024];
  ssize_t got = 0;
  do {
    got = ::read(fd.get(), buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return ProcState::Unknown;
  const std::string_view stat(buffer, static_cast<std::size_t>(got));
  const std::size_t close = stat.rfind(')');
  // The letter sits two characters past the last parenthesis: in "42 (a) b) S 1" that is index 8,
  // so the state is the S at index 10.
  if (close == std::string_view::npos || close + 2 >= stat.size()) return ProcState::Unknown;
  const char state = stat[close + 2];
  return state == 'Z' || state == 'X' || state == 'x' ? ProcState::Dead : ProcState::Alive;
}

}  // namespace

std::optional<std::string> process_executable_name(const std::string& pid) {
  char buffer[PATH_MAX];
  const ssize_t got = ::readlink(("/proc/" + pid + "/exe").c_str(), buffer, sizeof buffer);
  // readlink cuts a long target silently and adds no terminator, so a completely filled buffer is
  // treated as a failure.
  if (got <= 0 || static_cast<std::size_t>(got) >= sizeof buffer) return std::nullopt;
  std::string_view target(buffer, static_cast<std::size_t>(got));
  // An executable replaced on disk (an update) still names the same program.
  constexpr std::string_view kDeleted = " (deleted)";
  if (target.ends_with(kDeleted)) target.remove_suffix(kDeleted.size());
  std::string name = std::filesystem::path(target).filename().string();
  if (name.empty()) return std::nullopt;
  return name;
}

Liveness is_process_alive(std::uint32_t pid) {
  // 0 would address our own process group, and ids past pid_t's range cannot exist.
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return Liveness::Gone;
  // Signal 0 delivers nothing and only tests the id. Other errors, such as EPERM for another
  // user's process, still mean that it exists, so only ESRCH counts as gone.
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return Liveness::Gone;
  const std::string id = std::to_string(pid);
  switch (proc_state(id)) {
    case ProcState::Dead: return Liveness::Gone;
    case ProcState::Unknown: return Liveness::Undetermined;
    case ProcState::Alive: break;
  }
  const auto theirs = process_executable_name(id);
  const auto ours = process_executable_name("self");
  if (!theirs || !ours) return Liveness::Undetermined;
  // Only file names are compared, ignoring case, so a copy started from another folder also counts
  // as Running.
  return base::to_lower(*theirs) == base::to_lower(*ours) ? Liveness::Running : Liveness::OtherProgram;
}

}  // namespace qv::platform
