// Threads kept for later work instead of ending with their job. A thread that ended handed
// its allocator heap back, which took the allocator a million instructions and more, while
// whoever joined it waited; a process that lives for one conversion never pays that.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>

namespace qv::base {

// Runs the jobs at once, each on a kept thread whose stack holds `stack_bytes`, and waits
// for all of them; the first job's exception (in the order given) comes back to the
// caller. A job whose thread cannot start runs on the caller's thread. A job may run
// jobs of its own: they take other threads, never the one waiting on them.
void run_on_kept_threads(std::span<const std::function<void()>> jobs, std::size_t stack_bytes);

// One job on a kept thread, running beside the caller until it is waited for: at the
// latest when this is dropped. Its exception is dropped with it.
class KeptThreadJob {
 public:
  KeptThreadJob();
  explicit KeptThreadJob(std::function<void()> work);
  KeptThreadJob(KeptThreadJob&&) noexcept;
  KeptThreadJob& operator=(KeptThreadJob&&) noexcept;
  ~KeptThreadJob();

  void wait();

 private:
  struct Running;
  std::unique_ptr<Running> running_;
};

// What a kept thread's stack holds when the caller names no size: the system's default.
inline constexpr std::size_t kKeptThreadStackBytes = std::size_t{8} << 20;

}  // namespace qv::base
