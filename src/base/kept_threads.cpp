#include "base/kept_threads.h"

#include <pthread.h>

#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace qv::base {
namespace {

// Past this many waiting threads of one stack size, a finished one ends instead.
constexpr std::size_t kIdleKept = 16;

// The wait for a call's jobs. The last job's thread signals under the lock, so the caller
// cannot drop this while that thread still touches it.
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

class Worker;

struct Idle {
  std::mutex mutex;
  std::map<std::size_t, std::vector<Worker*>> by_stack;
};

// Never destroyed: kept threads may still wait on it while the process ends.
Idle& idle() {
  static Idle* const kept = new Idle();
  return *kept;
}

class Worker {
 public:
  // Null when no thread starts.
  static Worker* start(std::size_t stack_bytes);

  void give(Job& job, Countdown& done) {
    const std::lock_guard lock(mutex_);
    job_ = &job;
    done_ = &done;
    wake_.notify_one();
  }

 private:
  explicit Worker(std::size_t stack_bytes) : stack_bytes_(stack_bytes) {}

  static void* loop(void* self) {
    auto* worker = static_cast<Worker*>(self);
    while (worker->serve()) {
    }
    delete worker;
    return nullptr;
  }

  // Runs one job; false when the thread is to end after it.
  bool serve() {
    Job* job = nullptr;
    Countdown* done = nullptr;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return job_ != nullptr; });
      job = std::exchange(job_, nullptr);
      done = std::exchange(done_, nullptr);
    }
    run_job(*job);
    // Among the idle before the caller hears of the end, so that its next jobs find it.
    bool kept = false;
    {
      Idle& pool = idle();
      const std::lock_guard lock(pool.mutex);
      std::vector<Worker*>& waiting = pool.by_stack[stack_bytes_];
      if (waiting.size() < kIdleKept) {
        waiting.push_back(this);
        kept = true;
      }
    }
    done->count_down();
    return kept;
  }

  const std::size_t stack_bytes_;
  std::mutex mutex_;
  std::condition_variable wake_;
  Job* job_ = nullptr;
  Countdown* done_ = nullptr;
};

Worker* Worker::start(std::size_t stack_bytes) {
  auto* worker = new Worker(stack_bytes);
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    delete worker;
    return nullptr;
  }
  pthread_t thread{};
  const bool started = pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
                       pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                       pthread_create(&thread, &attributes, &Worker::loop, worker) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    delete worker;
    return nullptr;
  }
  return worker;
}

Worker* take_worker(std::size_t stack_bytes) {
  {
    Idle& pool = idle();
    const std::lock_guard lock(pool.mutex);
    std::vector<Worker*>& waiting = pool.by_stack[stack_bytes];
    if (!waiting.empty()) {
      Worker* worker = waiting.back();
      waiting.pop_back();
      return worker;
    }
  }
  return Worker::start(stack_bytes);
}

}  // namespace

void run_on_kept_threads(std::span<const std::function<void()>> jobs, std::size_t stack_bytes) {
  std::vector<Job> running(jobs.size());
  std::vector<Worker*> workers(jobs.size(), nullptr);
  std::size_t handed = 0;
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    running[k].work = &jobs[k];
    workers[k] = take_worker(stack_bytes);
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

struct KeptThreadJob::Running {
  std::function<void()> work;
  Job job;
  Countdown done{1};
  bool waited = false;
};

KeptThreadJob::KeptThreadJob(std::function<void()> work) : running_(std::make_unique<Running>()) {
  running_->work = std::move(work);
  running_->job.work = &running_->work;
  if (Worker* worker = take_worker(kKeptThreadStackBytes)) {
    worker->give(running_->job, running_->done);
  } else {
    run_job(running_->job);
    running_->done.count_down();
  }
}

KeptThreadJob::KeptThreadJob() = default;
KeptThreadJob::KeptThreadJob(KeptThreadJob&&) noexcept = default;

KeptThreadJob& KeptThreadJob::operator=(KeptThreadJob&& other) noexcept {
  if (this != &other) {
    wait();
    running_ = std::move(other.running_);
  }
  return *this;
}

KeptThreadJob::~KeptThreadJob() { wait(); }

void KeptThreadJob::wait() {
  if (!running_ || running_->waited) return;
  running_->done.wait();
  running_->waited = true;
}

}  // namespace qv::base
