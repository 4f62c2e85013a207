/*
 * Runs one job at a time on a fixed set of threads: run() publishes the job and a new round number
 * under the mutex, wakes the threads and sleeps until the count of running ones is zero.
 */
#include "kestrevane/render/compile_workers.h"

#include <algorithm>

namespace kestrevane::render {

PieceWorkers::PieceWorkers(std::size_t count) {
  const std::size_t threads = std::max<std::size_t>(count, 1);
  threads_.reserve(threads);
  for (std::size_t k = 0; k < threads; ++k) threads_.emplace_back([this, k] { serve(k); });
}

PieceWorkers::~PieceWorkers() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void PieceWorkers::run(const std::function<void(std::size_t)>& job) {
  std::unique_lock lock(mutex_);
  job_ = &job;
  running_ = threads_.size();
  ++round_;
  wake_.notify_all();
  done_.wait(lock, [this] { return running_ == 0; });
  job_ = nullptr;
}

void PieceWorkers::serve(std::size_t worker) {
  std::uint64_t seen = 0;
  for (;;) {
    const std::function<void(std::size_t)>* job = nullptr;
    {
      std::unique_lock lock(mutex_);
      // The round number tells a thread that work is new, so it takes each round once and misses
      // none that was published before it began to wait.
      wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
      if (stopping_) return;
      seen = round_;
      job = job_;
    }
    (*job)(worker);
    {
      const std::lock_guard lock(mutex_);
      --running_;
    }
    done_.notify_one();
  }
}

}  // namespace kestrevane::render
