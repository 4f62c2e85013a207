// The async runtime: a few workers for the slow commands and a blocking pool for the
// work they wait on (conversions, dialogs, image decoding). Nothing here blocks a worker
// while a job runs: the job's outcome is handed to a continuation on a worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/main_loop.h"
#include "base/result.h"

namespace qv::app {

class ThreadPool {
 public:
  explicit ThreadPool(unsigned threads);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  // Finishes every queued job, then joins.
  ~ThreadPool();

  void submit(std::function<void()> job);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The text a failed job reaches the user with: "task 7 panicked with message \"...\"".
std::string join_failure_text(std::uint64_t task, const std::exception_ptr& failure);

class Runtime {
 public:
  explicit Runtime(MainLoop& loop, unsigned workers = 2, unsigned blocking_threads = 4);

  // A detached task on a worker.
  void spawn(std::function<void()> task);

  // Runs `job` on the blocking pool, then `then` on a worker with the job's value or the
  // join failure's text.
  template <class T>
  void spawn_blocking(std::function<T()> job, std::function<void(base::Result<T>)> then) {
    auto value = std::make_shared<std::optional<T>>();
    run_blocking([job = std::move(job), value] { value->emplace(job()); },
                 [value, then = std::move(then)](const std::optional<std::string>& failure) {
                   if (failure) then(base::fail(*failure));
                   else then(std::move(**value));
                 });
  }

  // Hands `work` to the main loop.
  void to_main(std::function<void()> work) { loop_.post(std::move(work)); }

 private:
  void run_blocking(std::function<void()> job, std::function<void(const std::optional<std::string>&)> then);

  MainLoop& loop_;
  std::atomic<std::uint64_t> next_task_{1};
  // Declared last: destroyed first, so queued work still finds the members above.
  ThreadPool workers_;
  ThreadPool blocking_;
};

}  // namespace qv::app
