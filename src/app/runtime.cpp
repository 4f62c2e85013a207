/*
 * Two thread pools passing work between them: a job runs on the blocking pool, and its
 * continuation is then queued on the workers with either nothing or the failure text. On shutdown
 * the blocking pool drains first, while the workers still accept continuations.
 */
#include "app/runtime.h"

#include <nlohmann/json.hpp>

namespace qv::app {

ThreadPool::ThreadPool(unsigned threads) {
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

ThreadPool::~ThreadPool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void ThreadPool::submit(std::function<void()> job) {
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
  }
  ready_.notify_one();
}

void ThreadPool::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Stopping alone does not end the thread: it leaves only once the queue is empty, so queued
      // jobs still run.
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job();
  }
}

std::string join_failure_text(std::uint64_t task, const std::exception_ptr& failure) {
  std::string text = "task " + std::to_string(task) + " panicked";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    // dump adds the quotes and escapes, giving task 7 panicked with message "disk full"; replace
    // keeps invalid UTF-8 from throwing here.
    text += " with message " + nlohmann::json(e.what()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (...) {
  }
  return text;
}

Runtime::Runtime(MainLoop& loop, unsigned workers, unsigned blocking_threads)
    : loop_(loop), workers_(workers), blocking_(blocking_threads) {}

void Runtime::spawn(std::function<void()> task) {
  workers_.submit([task = std::move(task)] {
    // A task that fails unexpectedly ends alone, as a detached task does.
    try {
      task();
    } catch (...) {
    }
  });
}

void Runtime::run_blocking(std::function<void()> job, std::function<void(const std::optional<std::string>&)> then) {
  // Taken at submission, so the numbers follow the order of calls, not of completion.
  const std::uint64_t task = next_task_.fetch_add(1);
  blocking_.submit([this, task, job = std::move(job), then = std::move(then)]() mutable {
    std::optional<std::string> failure;
    try {
      job();
    } catch (...) {
      failure = join_failure_text(task, std::current_exception());
    }
    workers_.submit([then = std::move(then), failure = std::move(failure)] {
      // An exception leaving a pool thread would end the process.
      try {
        then(failure);
      } catch (...) {
      }
    });
  });
}

}  // namespace qv::app
