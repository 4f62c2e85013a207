// What the window tests need around the real program: a private X server (with a small
// window manager when one is installed), child processes with their output read under a
// deadline, and the X tools that look at windows.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qv::shell::testing {

using Clock = std::chrono::steady_clock;
using Env = std::map<std::string, std::string>;

inline constexpr std::chrono::seconds kDeadline{40};

// The environment of this process with `changes` applied (an empty value removes a name).
Env environment_with(const Env& changes);

// A child process; its standard input is a pipe, its standard output is read line by line,
// its standard error goes to a file. Killed when dropped, if still running.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const Env& env, const std::filesystem::path& stderr_file);
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Writes one line to the child's standard input.
  void send_line(const std::string& line);
  // Waits for an output line that `match` accepts; returns it, or nothing at the deadline or
  // at the end of the output.
  std::optional<std::string> wait_line(const std::function<bool(const std::string&)>& match,
                                       std::chrono::milliseconds within = kDeadline);
  std::optional<std::string> wait_line_starting(const std::string& prefix, std::chrono::milliseconds within = kDeadline);
  const std::vector<std::string>& lines() const { return lines_; }
  // The exit status, or nothing if it did not end in time (or was killed by a signal: -signal).
  std::optional<int> wait_exit(std::chrono::milliseconds within = kDeadline);
  void terminate();

 private:
  bool read_some(Clock::time_point until);

  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string pending_;
  std::vector<std::string> lines_;
  std::size_t seen_ = 0;
  std::optional<int> status_;
};

struct Output {
  int status = -1;
  std::string out;
};

// Runs a tool to its end and collects its standard output.
Output run_tool(const std::vector<std::string>& argv, const Env& env);

bool have_program(const std::string& name);

// Xvfb on a display number it picks itself, and openbox on it when installed.
class XSession {
 public:
  XSession();
  ~XSession();
  bool ok() const { return !display_.empty(); }
  bool has_wm() const { return wm_ != nullptr; }
  const std::string& display() const { return display_; }
  Env env(const Env& more = {}) const;

 private:
  std::filesystem::path log_;  // the server's output, removed with the session
  std::unique_ptr<Child> server_;
  std::unique_ptr<Child> wm_;
  std::string display_;
};

struct Geometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Geometry&) const = default;
};

// Polls until `ready` holds; false at the deadline.
bool poll_until(const std::function<bool()>& ready, std::chrono::milliseconds within = kDeadline);

}  // namespace qv::shell::testing
