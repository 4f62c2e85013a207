// Work spread over threads, the results taken back in the order the jobs were given, so
// the output comes out the same on any machine.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace qv::convert {

// At most `threads` jobs run or wait to be taken at once, each on a thread of its own;
// with one thread a job runs on the caller's thread when given. Values that need no job
// queue in the same order, up to 2 * `threads` items in all. Jobs must own what they use:
// dropping the queue waits for the ones still running.
template <class T>
class OrderedJobs {
 public:
  explicit OrderedJobs(std::size_t threads) : threads_(threads == 0 ? 1 : threads) {}

  // No room for another job or value until the oldest is taken.
  bool full() const { return jobs_ >= threads_ || pending_.size() >= 2 * threads_; }
  bool empty() const { return pending_.empty(); }

  template <class Job>
  void run(Job job) {
    Pending item;
    item.is_job = true;
    if (threads_ > 1) {
      item.task = std::make_unique<std::packaged_task<T()>>(std::move(job));
      item.future = item.task->get_future();
      try {
        item.thread = std::jthread([task = item.task.get()] { (*task)(); });
      } catch (const std::system_error&) {
        (*item.task)();  // no thread to be had: the job runs here
      }
    } else {
      item.value = job();
    }
    ++jobs_;
    pending_.push_back(std::move(item));
  }

  void queue(T value) {
    Pending item;
    item.value = std::move(value);
    pending_.push_back(std::move(item));
  }

  // The oldest result: waits for it when `wait`, else only when it is already done.
  std::optional<T> take(bool wait) {
    if (pending_.empty()) return std::nullopt;
    Pending& front = pending_.front();
    if (!front.value) {
      if (!wait && front.future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
      front.value = front.future.get();
    }
    if (front.is_job) --jobs_;
    T out = std::move(*front.value);
    pending_.pop_front();
    return std::optional<T>(std::move(out));
  }

 private:
  struct Pending {
    std::optional<T> value;
    bool is_job = false;
    std::unique_ptr<std::packaged_task<T()>> task;
    std::future<T> future;
    std::jthread thread;  // joined before `task` goes
  };

  std::size_t threads_;
  std::size_t jobs_ = 0;
  std::deque<Pending> pending_;
};

}  // namespace qv::convert
