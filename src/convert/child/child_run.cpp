#include "convert/child/child_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "convert/child/child_side.h"
#include "convert/job_detail.h"
#include "convert/child/office_request.h"
#include "convert/common/output.h"
#include "platform/files.h"

extern char** environ;

namespace qv::convert::child {
namespace {

using namespace std::string_view_literals;
using Clock = std::chrono::steady_clock;

using child::kAddressSpaceLimitWorks;
using child::kAnswerFd;
constexpr std::size_t kMaxAnswerBytes = 1 << 20;
constexpr std::uint64_t kFallbackMemory = std::uint64_t{4} << 30;
constexpr std::chrono::minutes kWallLimit{5};
constexpr std::uint64_t kResidentLimit = std::uint64_t{2} << 30;
// A document's conversion is held closer: the largest sheet the sheet limits admit peaks
// at 0.7 GiB. A picture of the 100,000,000 pixels the picture limits admit, or a page of a
// PDF, takes more than that to decode and encode, and keeps the general bound.
constexpr std::uint64_t kDocumentResidentLimit = std::uint64_t{1} << 30;
// Often enough that a child allocating a gigabyte a second passes the bound by little.
constexpr std::chrono::milliseconds kResidentWatch{25};


struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int value) : fd(value) {}
  Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd = std::exchange(other.fd, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct Pipe {
  Fd read;
  Fd write;
};

std::optional<Pipe> make_pipe() {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  Pipe p;
  p.read.fd = ends[0];
  p.write.fd = ends[1];
  return p;
}

std::string arg(std::string_view key, std::string_view value) {
  std::string out(key);
  out += '=';
  out += value;
  return out;
}

void add_compression(std::vector<std::string>& args, const ResolvedCompression& compression) {
  if (!compression.is_none()) args.push_back(arg("quality", std::to_string(compression.quality())));
  if (const auto bytes = compression.target_bytes()) args.push_back(arg("target-bytes", std::to_string(*bytes)));
}

std::vector<std::string> child_arguments(const DispatchRequest& r, const ChildLimits& limits) {
  std::vector<std::string> args = {
      arg("parent", std::to_string(::getpid())),
      arg("memory", std::to_string(limits.address_space_bytes)),
      arg("source", r.source.native()),
      arg("staging", r.staging.native()),
      arg("ext", r.ext),
      arg("target", r.target),
      arg("compress-row", r.compress_row ? "1" : "0"),
      arg("image-source", r.image_source ? "1" : "0"),
  };
  add_compression(args, r.compression);
  return args;
}

std::vector<std::string> page_image_arguments(const std::filesystem::path& source,
                                              const std::filesystem::path& out_dir, std::string_view target,
                                              const ResolvedCompression& compression, const ChildLimits& limits) {
  std::vector<std::string> args = {
      arg("parent", std::to_string(::getpid())),
      arg("memory", std::to_string(limits.address_space_bytes)),
      arg("mode", "page-images"),
      arg("source", source.native()),
      arg("out-dir", out_dir.native()),
      arg("target", target),
  };
  add_compression(args, compression);
  return args;
}

// The environment of the helper: ours, with the sanitizer's memory watchdog in builds
// that carry one.
std::vector<std::string> child_environment(const ChildLimits& limits) {
  std::vector<std::string> env;
  std::string sanitizer = "ASAN_OPTIONS=";
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (!kAddressSpaceLimitWorks && entry.starts_with("ASAN_OPTIONS=")) {
      sanitizer = std::string(entry) + ":";
      continue;
    }
    env.emplace_back(entry);
  }
  if (!kAddressSpaceLimitWorks) {
    // The shadow memory is resident too: the resident bound at four times its figure.
    std::uint64_t bound = limits.address_space_bytes;
    if (limits.resident_bytes != 0) bound = std::min(bound, limits.resident_bytes * 4);
    sanitizer += "hard_rss_limit_mb=" + std::to_string(std::max<std::uint64_t>(bound >> 20, 1));
    env.push_back(std::move(sanitizer));
  }
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }

  // The answer pipe becomes descriptor 3; nothing else of ours is inherited, and the
  // signals a caller blocked or caught come back to their defaults.
  bool prepare(int answer_fd) {
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) sigaddset(&defaults, sig);
    return ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) == 0 &&
           ::posix_spawn_file_actions_adddup2(&actions_, answer_fd, kAnswerFd) == 0 &&
           ::posix_spawn_file_actions_addclosefrom_np(&actions_, kAnswerFd + 1) == 0 &&
           ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
           ::posix_spawnattr_setsigmask(&attr_, &none) == 0 && ::posix_spawnattr_setsigdefault(&attr_, &defaults) == 0;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attr_{};
};

// Bytes of the process's memory that are resident; none once it is gone.
std::optional<std::uint64_t> resident_bytes_of(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/statm";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[128];
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return std::nullopt;
  text[got] = '\0';
  unsigned long long size = 0;
  unsigned long long resident = 0;
  if (std::sscanf(text, "%llu %llu", &size, &resident) != 2) return std::nullopt;
  return static_cast<std::uint64_t>(resident) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

enum class Ending : std::uint8_t { Answered, Limit, Memory };

// Reads the child's answer until it closes its end, the time is up, a stop comes or its
// resident memory passes `resident_limit` (none when 0).
Ending read_answer(int answer, int wake, pid_t pid, Clock::time_point deadline, std::uint64_t resident_limit,
                   std::string& out) {
  char buffer[4096];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Ending::Limit;
    if (resident_limit != 0) {
      if (const auto resident = resident_bytes_of(pid); resident && *resident > resident_limit) return Ending::Memory;
    }
    const std::int64_t wait = resident_limit != 0 ? kResidentWatch.count() : 60'000;
    pollfd fds[2] = {{answer, POLLIN, 0}, {wake, POLLIN, 0}};
    const int ready = ::poll(fds, 2, static_cast<int>(std::min<std::int64_t>(left.count(), wait)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Ending::Limit;
    if ((fds[1].revents & POLLIN) != 0) return Ending::Limit;
    if (fds[0].revents == 0) continue;
    const ssize_t got = ::read(answer, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return Ending::Answered;
    if (out.size() + static_cast<std::size_t>(got) > kMaxAnswerBytes) return Ending::Limit;
    out.append(buffer, static_cast<std::size_t>(got));
  }
}

base::Result<ConvertOutput> take_page_images_answer(const std::string& text) {
  const nlohmann::json answer = nlohmann::json::parse(text, nullptr, false);
  if (!answer.is_object()) return base::fail(kTooComplexMessage);
  if (const auto error = answer.find("error"); error != answer.end() && error->is_string()) {
    return base::fail(error->get<std::string>());
  }
  const auto path = answer.find("path");
  if (path == answer.end() || !path->is_string()) return base::fail(kTooComplexMessage);
  ConvertOutput out;
  out.path = path->get<std::string>();
  if (const auto bytes = answer.find("bytes"); bytes != answer.end() && bytes->is_number_unsigned()) {
    out.bytes = bytes->get<std::uint64_t>();
  }
  if (const auto quality = answer.find("quality"); quality != answer.end() && quality->is_number_unsigned()) {
    out.quality = static_cast<std::uint8_t>(std::min<std::uint64_t>(quality->get<std::uint64_t>(), 255));
  }
  if (const auto note = answer.find("note"); note != answer.end() && note->is_string()) {
    out.note = note->get<std::string>();
  }
  return out;
}

}  // namespace

ChildLimits default_child_limits() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  std::uint64_t memory = kFallbackMemory;
  if (pages > 0 && page_size > 0) memory = static_cast<std::uint64_t>(pages) / 4 * 3 * static_cast<std::uint64_t>(page_size);
  return ChildLimits{memory, kWallLimit, kResidentLimit};
}

namespace {

// A helper that was ended mid-way leaves its staging files, named for its process id,
// in the folder it wrote to.
void remove_staging_of(pid_t pid, const std::filesystem::path& dir) {
  const std::string own = staging_file_name(static_cast<std::uint32_t>(pid), 0, 0, "");
  const std::string_view prefix = std::string_view(own).substr(0, own.size() - 13);  // stamp, counter and "."
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix) && entry.is_regular_file(error)) std::filesystem::remove(entry.path(), error);
  }
}

void wait_for(pid_t pid, int& status) {
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Helpers that have answered and are ending: waited for once the job has kept what they
// wrote, so the output is synced and renamed while the kernel takes their memory apart.
class EndingHelpers {
 public:
  EndingHelpers() = default;
  EndingHelpers(const EndingHelpers&) = delete;
  EndingHelpers& operator=(const EndingHelpers&) = delete;
  ~EndingHelpers() {
    for (const pid_t pid : pids_) {
      int status = 0;
      wait_for(pid, status);
    }
  }
  void adopt(pid_t pid) { pids_.push_back(pid); }

 private:
  std::vector<pid_t> pids_;
};

// Runs the helper with `argv_text` and returns its answer, or the message when it did not
// come back with one; `writes_into`, when given, is cleared of what an ended helper left.
// A helper that answered is left to `ending`, when given, to wait for.
base::Result<std::string> answer_of_child(const ChildSetup& setup, std::vector<std::string> argv_text,
                                          const std::filesystem::path* writes_into = nullptr,
                                          EndingHelpers* ending_helpers = nullptr) {
  std::optional<Pipe> answer = make_pipe();
  std::optional<Pipe> wake = make_pipe();
  SpawnSetup spawn;
  if (!answer || !wake || !spawn.prepare(answer->write.fd)) {
    return base::fail(std::string("Couldn't start the conversion: ") + std::strerror(errno));
  }
  argv_text.insert(argv_text.begin(), setup.program.native());
  std::vector<std::string> env_text = child_environment(setup.limits);
  std::vector<char*> argv = pointers(argv_text);
  std::vector<char*> envp = pointers(env_text);

  const Clock::time_point deadline = Clock::now() + setup.limits.wall;
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, setup.program.c_str(), spawn.actions(), spawn.attr(), argv.data(), envp.data());
  answer->write.reset();
  if (spawned != 0) return base::fail(std::string("Couldn't start the conversion: ") + std::strerror(spawned));

  std::string text;
  Ending ending = Ending::Answered;
  {
    const int wake_fd = wake->write.fd;
    const std::stop_callback on_stop(setup.stop, [wake_fd] { (void)!::write(wake_fd, "x", 1); });
    // The sanitizer's shadow memory is resident too; its own watchdog stands in.
    const std::uint64_t resident = kAddressSpaceLimitWorks ? setup.limits.resident_bytes : 0;
    ending = read_answer(answer->read.fd, wake->read.fd, pid, deadline, resident, text);
  }
  // Its answer is whole only once it closed its end, its last step before it exits.
  if (ending == Ending::Answered && !text.empty() && ending_helpers != nullptr) {
    ending_helpers->adopt(pid);
    return text;
  }
  if (ending != Ending::Answered) ::kill(pid, SIGKILL);
  int status = 0;
  wait_for(pid, status);
  if (ending != Ending::Answered || text.empty()) {
    if (writes_into) remove_staging_of(pid, *writes_into);
    // A child that ends without an answer and by no limit of ours crashed; out of memory
    // under the address-space backstop it answers for itself. The sanitizer's watchdog
    // ends a child with an exit code of its own.
    const bool crashed =
        ending == Ending::Answered &&
        (WIFSIGNALED(status) || (kAddressSpaceLimitWorks && WIFEXITED(status) && WEXITSTATUS(status) != 0));
    return base::fail(crashed ? kStoppedMessage : kTooComplexMessage);
  }
  return text;
}

base::Result<ConvertOutput> page_images_in_child(const ChildSetup& setup, const std::filesystem::path& source,
                                                 const std::optional<std::filesystem::path>& save_dir,
                                                 std::string_view target, const ResolvedCompression& compression) {
  // The folder list lives in this process; the helper's copy goes with it.
  const std::filesystem::path out_dir = resolve_output_dir(source, save_dir);
  remember_output_dir(out_dir);
  base::Result<std::string> text =
      answer_of_child(setup, page_image_arguments(source, out_dir, target, compression, setup.limits), &out_dir);
  if (!text) return std::move(text).take_error();
  return take_page_images_answer(*text);
}

}  // namespace

std::uint64_t resident_bound_for(const ChildLimits& limits, const DispatchRequest& request) {
  if (request.image_source || request.ext == "pdf" || limits.resident_bytes == 0) return limits.resident_bytes;
  return std::min(limits.resident_bytes, kDocumentResidentLimit);
}

std::filesystem::path helper_for(const std::filesystem::path& program, const DispatchRequest& request) {
  if (!is_office_pdf_request(request)) return program;
  std::filesystem::path office = program;
  office += "-office";
  return ::access(office.c_str(), X_OK) == 0 ? office : program;
}

namespace {

base::Result<void> dispatch_with(const ChildSetup& setup, const DispatchRequest& request, DispatchSlots& slots,
                                 EndingHelpers* ending_helpers) {
  ChildSetup chosen = setup;
  chosen.program = helper_for(setup.program, request);
  chosen.limits.resident_bytes = resident_bound_for(setup.limits, request);
  base::Result<std::string> text =
      answer_of_child(chosen, child_arguments(request, setup.limits), nullptr, ending_helpers);
  if (!text) return std::move(text).take_error();
  return child::take_answer(*text, slots);
}

}  // namespace

base::Result<void> dispatch_in_child(const ChildSetup& setup, const DispatchRequest& request, DispatchSlots& slots) {
  return dispatch_with(setup, request, slots, nullptr);
}

base::Result<ConvertOutput> convert_file_in_child(const ChildSetup& setup, const std::filesystem::path& source,
                                                  const std::optional<std::filesystem::path>& save_dir,
                                                  std::string_view target,
                                                  const std::optional<CompressOptions>& options) {
  // Declared first, so waited for last: after the job has committed its output.
  EndingHelpers ending_helpers;
  const detail::DispatchFn in_child = [&setup, &ending_helpers](const DispatchRequest& r, DispatchSlots& slots) {
    return dispatch_with(setup, r, slots, &ending_helpers);
  };
  const detail::PageImagesFn pages_in_child = [&setup](const std::filesystem::path& pdf,
                                                       const std::optional<std::filesystem::path>& dir,
                                                       std::string_view format, const ResolvedCompression& compression) {
    return page_images_in_child(setup, pdf, dir, format, compression);
  };
  try {
    return detail::run_job(source, save_dir, target, options, in_child, pages_in_child);
  } catch (const std::exception& e) {
    return base::fail(std::string("The conversion stopped unexpectedly: ") + e.what());
  }
}

}  // namespace qv::convert::child
