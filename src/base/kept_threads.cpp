#include "base/kept_threads.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace qv::base {
namespace {

// Past this many waiting threads, a finished one ends instead.
constexpr std::size_t kIdleKept = 16;

// The end of a job. Its thread signals under the lock, so the waiter cannot drop this
// while that thread still touches it.
class Finished {
 public:
  void signal() {
    const std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return finished_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool finished_ = false;
};

struct Job {
  const std::function<void()>* work = nullptr;
};

void run_job(const Job& job) {
  try {
    (*job.work)();
  } catch (...) {
    // Dropped: a job reports its own failures.
  }
}

class Worker;

struct Idle {
  std::mutex mutex;
  std::vector<Worker*> waiting;
};

// Never destroyed: kept threads may still wait on it while the process ends.
Idle& idle() {
  static Idle* const kept = new Idle();
  return *kept;
}

class Worker {
 public:
  // Null when no thread starts.
  static Worker* start();

  void give(Job& job, Finished& done) {
    const std::lock_guard lock(mutex_);
    job_ = &job;
    done_ = &done;
    wake_.notify_one();
  }

 private:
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
    Finished* done = nullptr;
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
      if (pool.waiting.size() < kIdleKept) {
        pool.waiting.push_back(this);
        kept = true;
      }
    }
    done->signal();
    return kept;
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  Job* job_ = nullptr;
  Finished* done_ = nullptr;
};

Worker* Worker::start() {
  auto* worker = new Worker();
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    delete worker;
    return nullptr;
  }
  pthread_t thread{};
  const bool started = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                       pthread_create(&thread, &attributes, &Worker::loop, worker) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    delete worker;
    return nullptr;
  }
  return worker;
}

Worker* take_worker() {
  {
    Idle& pool = idle();
    const std::lock_guard lock(pool.mutex);
    if (!pool.waiting.empty()) {
      Worker* worker = pool.waiting.back();
      pool.waiting.pop_back();
      return worker;
    }
  }
  return Worker::start();
}

}  // namespace

struct KeptThreadJob::Running {
  std::function<void()> work;
  Job job;
  Finished done;
  bool waited = false;
};

KeptThreadJob::KeptThreadJob(std::function<void()> work) : running_(std::make_unique<Running>()) {
  running_->work = std::move(work);
  running_->job.work = &running_->work;
  if (Worker* worker = take_worker()) {
    worker->give(running_->job, running_->done);
  } else {
    run_job(running_->job);
    running_->done.signal();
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
