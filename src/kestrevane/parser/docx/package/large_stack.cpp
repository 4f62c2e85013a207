#include "kestrevane/parser/docx/package/large_stack.h"

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

namespace kestrevane::parser::docx::inline package {
namespace {

// Nested content recurses through the reader and the converters; this stack holds the
// deepest document the reader accepts, whatever the calling thread's own stack is.
constexpr std::size_t kParseStackBytes = std::size_t{256} << 20;
// Past this many waiting threads a finished one ends instead of waiting.
constexpr std::size_t kIdleKept = 16;

// The caller's wait for its jobs. The last job's thread signals under the lock, so the
// caller cannot drop this while that thread still touches it.
class Countdown {
 public:
  explicit Countdown(std::size_t count) : left_(count) {}
  void count_down() {
    const std::lock_guard lock(mutex_);
    if (--left_ == 0) all_done_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    all_done_.wait(lock, [this] { return left_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_done_;
  std::size_t left_;
};

struct Job {
  const std::function<void()>* work = nullptr;
  std::exception_ptr error;
};

void run_job(Job& job) {
  try {
    (*job.work)();
  } catch (...) {
    job.error = std::current_exception();
  }
}

// Threads are kept once started: a conversion ran about ten jobs, and each thread that
// ended handed its allocator heap back and unmapped its stack while the reader waited.
// A kept thread keeps the stack pages its deepest job touched.
class Worker {
 public:
  // Null when no thread starts.
  static Worker* start();
  void give(Job& job, Countdown& done);

 private:
  static void* loop(void* self);
  bool serve();

  std::mutex mutex_;
  std::condition_variable wake_;
  Job* job_ = nullptr;
  Countdown* done_ = nullptr;
};

struct Idle {
  std::mutex mutex;
  std::vector<Worker*> workers;
};

// Never destroyed: kept threads may still wait on it while the process ends.
Idle& idle() {
  static Idle* const kept = new Idle();
  return *kept;
}

Worker* take_worker() {
  {
    Idle& pool = idle();
    const std::lock_guard lock(pool.mutex);
    if (!pool.workers.empty()) {
      Worker* worker = pool.workers.back();
      pool.workers.pop_back();
      return worker;
    }
  }
  return Worker::start();
}

Worker* Worker::start() {
  auto* worker = new Worker();
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    delete worker;
    return nullptr;
  }
  pthread_t thread{};
  const bool started = pthread_attr_setstacksize(&attributes, kParseStackBytes) == 0 &&
                       pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                       pthread_create(&thread, &attributes, &Worker::loop, worker) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    delete worker;
    return nullptr;
  }
  return worker;
}

void Worker::give(Job& job, Countdown& done) {
  const std::lock_guard lock(mutex_);
  job_ = &job;
  done_ = &done;
  wake_.notify_one();
}

// Runs one job; false when the thread is to end after it.
bool Worker::serve() {
  Job* job = nullptr;
  Countdown* done = nullptr;
  {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return job_ != nullptr; });
    job = std::exchange(job_, nullptr);
    done = std::exchange(done_, nullptr);
  }
  run_job(*job);
  // Back among the idle before the caller hears of the end, so that its next jobs find it.
  Idle& pool = idle();
  bool kept = false;
  {
    const std::lock_guard lock(pool.mutex);
    if (pool.workers.size() < kIdleKept) {
      pool.workers.push_back(this);
      kept = true;
    }
  }
  done->count_down();
  return kept;
}

void* Worker::loop(void* self) {
  auto* worker = static_cast<Worker*>(self);
  while (worker->serve()) {
  }
  delete worker;
  return nullptr;
}

}  // namespace

void run_with_large_stack(const std::function<void()>& work) { run_all_with_large_stacks({&work, 1}); }

void run_all_with_large_stacks(std::span<const std::function<void()>> jobs) {
  std::vector<Job> running(jobs.size());
  std::vector<Worker*> workers(jobs.size(), nullptr);
  std::size_t handed = 0;
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    running[k].work = &jobs[k];
    workers[k] = take_worker();
    if (workers[k] != nullptr) ++handed;
  }
  Countdown done(handed);
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    if (workers[k] != nullptr) {
      workers[k]->give(running[k], done);
    } else {
      run_job(running[k]);
    }
  }
  done.wait();
  for (Job& job : running) {
    if (job.error) std::rethrow_exception(job.error);
  }
}

}  // namespace kestrevane::parser::docx::package
