/*
 * Runs child processes for window tests and builds a private X session out of them. A Child is
 * spawned with pipes on its input and output; read_some moves output from the pipe through
 * pending_ into lines_, and wait_line scans those lines while wait_exit keeps draining them. The
 * status_ field records that the process has been reaped, after which its pid must no longer be
 * signalled or waited for. XSession starts the server first, learns the display number from its
 * output, then starts the window manager against that display.
 */
#include "x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <system_error>
#include <thread>

extern char** environ;

namespace qv::shell::testing {
namespace {

// Both ends are close-on-exec, so the child keeps just the copies made by dup2. An inherited write
// end of its own input would stop it from ever seeing end of file. A failed pipe2 leaves both
// fields at -1.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
};

// The result points into `strings`, which must outlive it and stay unmodified; the closing null
// ends the array for exec.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

std::vector<std::string> env_strings(const Env& env) {
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

// An exit code of 3 gives 3, and death by SIGKILL (9) gives -9, so the sign tells the two apart.
std::optional<int> decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return std::nullopt;
}

}  // namespace

Env environment_with(const Env& changes) {
  Env env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    // Splitting at the first '=' keeps later ones in the value: "A=b=c" becomes A with "b=c".
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : changes) {
    if (v.empty()) env.erase(k);
    else env[k] = v;
  }
  return env;
}

Child::Child(const std::vector<std::string>& argv, const Env& env, const std::filesystem::path& stderr_file) {
  Pipe in;
  Pipe out;
  const int err = ::open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.read, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  // Its own process group, so that it and whatever it starts can be ended together.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Zero makes the group id equal the child's pid, which is why kill(-pid_) elsewhere reaches the
  // whole group.
  posix_spawnattr_setpgroup(&attr, 0);
  std::vector<std::string> args = argv;
  std::vector<std::string> envs = env_strings(env);
  auto c_args = c_strings(args);
  auto c_env = c_strings(envs);
  if (posix_spawnp(&pid_, c_args[0], &actions, &attr, c_args.data(), c_env.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(in.read);
  ::close(out.write);
  ::close(err);
  // Only the parent's ends are kept. With out.write closed here, reading reports end of file once
  // the last process holding the output has gone.
  stdin_ = in.write;
  stdout_ = out.read;
}

Child::~Child() {
  // A set status_ means the pid was already reaped and may belong to another process by now.
  if (pid_ > 0 && !status_) {
    ::kill(-pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (stdin_ >= 0) ::close(stdin_);
  if (stdout_ >= 0) ::close(stdout_);
}

void Child::send_line(const std::string& line) {
  const std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    // A pipe may accept part of the text, so the loop resumes at `done`. Failure ends it without a
    // report to the caller.
    const ssize_t n = ::write(stdin_, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Makes at most one read and returns true only if bytes arrived. False covers both a timeout and
// the end of output; callers tell them apart by stdout_, which is -1 after the end.
bool Child::read_some(Clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  if (left <= 0 || stdout_ < 0) return false;
  pollfd p{stdout_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
  char buffer[4096];
  const ssize_t n = ::read(stdout_, buffer, sizeof buffer);
  if (n <= 0) {
    ::close(stdout_);
    stdout_ = -1;
    if (!pending_.empty()) lines_.push_back(std::move(pending_));
    pending_.clear();
    return false;
  }
  pending_.append(buffer, static_cast<std::size_t>(n));
  // A chunk can hold several lines or a fragment: "ab\ncd" yields "ab" and leaves "cd" pending for
  // the next read.
  for (auto nl = pending_.find('\n'); nl != std::string::npos; nl = pending_.find('\n')) {
    lines_.push_back(pending_.substr(0, nl));
    pending_.erase(0, nl + 1);
  }
  return true;
}

std::optional<std::string> Child::wait_line(const std::function<bool(const std::string&)>& match,
                                            std::chrono::milliseconds within) {
  const auto until = Clock::now() + within;
  while (true) {
    // The cursor persists between calls, so rejected lines are consumed too. With lines a, b, c,
    // matching b leaves seen_ at 2, and the next call starts at c.
    for (; seen_ < lines_.size(); ++seen_) {
      if (match(lines_[seen_])) return lines_[seen_++];
    }
    if (!read_some(until)) {
      if (Clock::now() >= until || stdout_ < 0) return std::nullopt;
    }
  }
}

std::optional<std::string> Child::wait_line_starting(const std::string& prefix, std::chrono::milliseconds within) {
  return wait_line([&prefix](const std::string& line) { return line.starts_with(prefix); }, within);
}

std::optional<int> Child::wait_exit(std::chrono::milliseconds within) {
  if (status_) return status_;
  const auto until = Clock::now() + within;
  while (Clock::now() < until) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      status_ = decode_status(status);
      // The child is reaped at this point, so status_ must not stay empty, or the destructor would
      // signal and wait again.
      if (!status_) status_ = -1;
      // Whatever it started (the web engine's helpers) goes with it.
      ::kill(-pid_, SIGKILL);
      return status_;
    }
    // Draining the output keeps the child from blocking on a full pipe.
    if (!read_some(std::min(until, Clock::now() + std::chrono::milliseconds(20)))) {
      // After the end of output read_some returns at once; the pause keeps this loop from spinning
      // until the exit.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return std::nullopt;
}

// Signals the child alone, not its group, and does not wait; wait_exit collects the result.
void Child::terminate() {
  if (pid_ > 0 && !status_) ::kill(pid_, SIGTERM);
}

Output run_tool(const std::vector<std::string>& argv, const Env& env) {
  Output result;
  const std::filesystem::path err = "/dev/null";
  Child child(argv, env, err);
  if (!child.started()) return result;
  // Accepts any line, so the loop runs until the output ends or no line arrives for 20 seconds.
  // The limit applies to each line, not to the whole run.
  while (child.wait_line([](const std::string&) { return true; }, std::chrono::seconds(20))) {
  }
  for (const std::string& line : child.lines()) result.out += line + "\n";
  result.status = child.wait_exit(std::chrono::seconds(20)).value_or(-1);
  return result;
}

bool have_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    // For "/usr/bin:/bin" the entries are [0,8) and [9,13); then start becomes 14, past the size
    // of 13, and the loop ends. An empty entry leaves the bare name, looked up in the current
    // directory.
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

bool poll_until(const std::function<bool()>& ready, std::chrono::milliseconds within) {
  const auto until = Clock::now() + within;
  // The condition is tested before the clock, so it runs at least once even with a zero limit.
  while (!ready()) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return true;
}

XSession::XSession() {
  if (!have_program("Xvfb")) return;
  // Xvfb picks a free display itself and writes its number once it accepts clients.
  log_ = std::filesystem::temp_directory_path() / ("qv-xvfb-" + std::to_string(::getpid()) + ".log");
  server_ = std::make_unique<Child>(
      std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
      environment_with({}), log_);
  if (!server_->started()) return;
  const auto number = server_->wait_line([](const std::string& l) { return !l.empty(); }, std::chrono::seconds(20));
  if (!number) return;
  // An early return above leaves display_ empty, which makes ok() false. It must be set before
  // env() is used below.
  display_ = ":" + *number;
  if (have_program("openbox")) {
    wm_ = std::make_unique<Child>(std::vector<std::string>{"openbox", "--sm-disable"}, env(), "/dev/null");
    // A started process is not yet a working window manager, so this waits for the root window
    // property that announces one. On timeout wm_ is dropped and the session goes on without it.
    const bool running = poll_until([this] {
      const Output o = run_tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, env());
      return o.out.find("window id") != std::string::npos;
    }, std::chrono::seconds(20));
    if (!running) wm_.reset();
  }
}

XSession::~XSession() {
  // The window manager is a client of the server, so it ends first; the log is removed once its
  // writer is gone.
  wm_.reset();
  server_.reset();
  if (!log_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(log_, ignored);
  }
}

Env XSession::env(const Env& more) const {
  Env changes = more;
  // Set last, so it overrides a DISPLAY in `more`. While display_ is empty, the name is removed
  // instead.
  changes["DISPLAY"] = display_;
  return environment_with(changes);
}

}  // namespace qv::shell::testing
