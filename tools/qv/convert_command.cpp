#include "convert_command.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "base/number_parse.h"
#include "base/result.h"
#include "commands.h"
#include "convert/child/child_run.h"
#include "convert/failure_text.h"
#include "convert/job.h"
#include "convert/child/module/module_api.h"

namespace qv::tools {

namespace {

namespace fs = std::filesystem;
using qv::base::fail;
using qv::base::Result;

struct Request {
  fs::path source;
  std::string target;
  std::optional<fs::path> save_dir;
  std::optional<std::uint8_t> quality;
  std::optional<std::uint64_t> max_kb;
  bool help = false;
};

// As the targets table spells them: ".PNG" and "PNG" are the png a user means.
std::string typed_target(std::string_view typed) {
  if (typed.starts_with('.')) typed.remove_prefix(1);
  std::string target(typed);
  for (char& c : target) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return target;
}

Result<Request> parse_args(std::span<char*> args) {
  Request request;
  std::vector<std::string_view> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg(args[i]);
    if (is_help(arg)) {
      request.help = true;
      return request;
    }
    if (arg == "--quality" || arg == "--max-kb" || arg == "--save-dir") {
      if (i + 1 == args.size()) return fail("missing value after " + std::string(arg));
      const std::string_view value(args[++i]);
      if (arg == "--save-dir") {
        // The window falls back beside the source for a folder deleted since it was chosen;
        // a folder typed on the command line that is not there is a mistake to report.
        std::error_code ec;
        if (!fs::is_directory(fs::path(value), ec)) return fail("--save-dir: no such folder: " + std::string(value));
        request.save_dir = fs::path(value);
      } else if (arg == "--quality") {
        // The job would quietly clamp 150 to 100; a typed value out of range is a mistake.
        request.quality = base::parse_u8(value, {.allow_plus = false});
        if (!request.quality || *request.quality > 100) return fail("--quality takes a whole number from 0 to 100");
      } else {
        // The job reads 0 as no size target at all, which is not what a typed 0 asks for.
        request.max_kb = base::parse_u64(value, {.allow_plus = false});
        if (!request.max_kb || *request.max_kb == 0) return fail("--max-kb takes a whole number of KB, at least 1");
      }
    } else if (arg.starts_with("--")) {
      return fail("unknown option " + std::string(arg));
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) return fail("expected SRC and TARGET");
  request.source = positional[0];
  request.target = typed_target(positional[1]);
  return request;
}

// The options as the convert command builds them: a size target brings quality 100
// unless one is given; neither value means no options at all.
std::optional<convert::CompressOptions> compress_options(const Request& r) {
  if (r.max_kb) return convert::CompressOptions{r.max_kb, r.quality.value_or(100)};
  if (r.quality) return convert::CompressOptions{std::nullopt, *r.quality};
  return std::nullopt;
}

std::string result_json(const convert::ConvertOutput& out) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["path"] = out.path.string();
  json["bytes"] = out.bytes;
  json["quality"] = out.quality ? nlohmann::ordered_json(*out.quality) : nlohmann::ordered_json(nullptr);
  json["note"] = out.note ? nlohmann::ordered_json(*out.note) : nlohmann::ordered_json(nullptr);
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// A stop signal ends the conversion's child and removes its staging file before qv goes
// with the same signal; the signals wait in a descriptor instead of interrupting.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&set_);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set_, sig);
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
    fd_ = ::signalfd(-1, &set_, SFD_CLOEXEC);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  ~StopSignals() {
    if (fd_ >= 0) ::close(fd_);
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  int fd() const { return fd_; }

  // The signal read from fd(), 0 when none could be read.
  int take() const {
    signalfd_siginfo info{};
    if (::read(fd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return 0;
    return static_cast<int>(info.ssi_signo);
  }

 private:
  sigset_t set_{};
  sigset_t old_{};
  int fd_ = -1;
};

// Waits for the conversion or a stop signal; the signal's number, or 0 once it ended.
int wait_for_end_or_signal(const StopSignals& signals, int done) {
  while (true) {
    pollfd fds[2] = {{done, POLLIN, 0}, {signals.fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if ((fds[1].revents & POLLIN) != 0) {
      if (const int sig = signals.take(); sig != 0) return sig;
    }
    if ((fds[0].revents & POLLIN) != 0) return 0;
  }
}

Result<convert::ConvertOutput> convert_until_signal(const Request& request, int& stopped_by) {
  const StopSignals signals;
  const int done = ::eventfd(0, EFD_CLOEXEC);
  std::stop_source stop;
  std::optional<Result<convert::ConvertOutput>> out;
  {
    std::jthread worker([&] {
      const convert::child::ChildSetup setup{helper_program(), convert::child::default_child_limits(), stop.get_token()};
      out = convert::child::convert_file_in_child(setup, request.source, request.save_dir, request.target,
                                           compress_options(request));
      const std::uint64_t one = 1;
      (void)!::write(done, &one, sizeof one);
    });
    stopped_by = signals.fd() >= 0 && done >= 0 ? wait_for_end_or_signal(signals, done) : 0;
    if (stopped_by != 0) stop.request_stop();
  }
  if (done >= 0) ::close(done);
  return std::move(out).value();
}

}  // namespace

std::filesystem::path helper_program() {
  const std::filesystem::path dir = app::current_program_paths().resource_dir.value_or(std::filesystem::path{});
  return dir / convert::module::kHelperFileName;
}

int run_convert_command(std::span<char*> args) {
  Result<Request> request = parse_args(args);
  if (!request) {
    std::fprintf(stderr, "qv convert: %s\n", request.error().c_str());
    print_command_usage("convert", stderr);
    return 2;
  }
  if (request->help) {
    print_command_usage("convert", stdout);
    return 0;
  }
  if (const std::optional<std::string> missing = convert::source_not_found(request->source, request->target)) {
    std::fprintf(stderr, "%s\n", missing->c_str());
    return 1;
  }
  int stopped_by = 0;
  const Result<convert::ConvertOutput> out = convert_until_signal(*request, stopped_by);
  if (stopped_by != 0) {
    std::signal(stopped_by, SIG_DFL);
    std::raise(stopped_by);
    return 128 + stopped_by;
  }
  if (!out) {
    std::fprintf(stderr, "%s\n", out.error().c_str());
    return 1;
  }
  std::printf("%s\n", result_json(*out).c_str());
  return 0;
}

}  // namespace qv::tools
