#include "base/kept_threads.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace qv::base {
namespace {

// A one-way signal between two threads.
class Signal {
 public:
  void raise() {
    const std::lock_guard lock(mutex_);
    raised_ = true;
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

// The job runs beside its caller (it waits for the caller's signal, which the caller gives
// only after the job was started) and is done once the job object is gone.
TEST(KeptThreads, JobRunsBesideTheCallerUntilWaitedFor) {
  for (int round = 0; round < 3; ++round) {
    Signal go;
    bool done = false;
    std::thread::id ran_on;
    {
      const KeptThreadJob job([&] {
        go.wait();
        ran_on = std::this_thread::get_id();
        done = true;
      });
      go.raise();
    }
    EXPECT_TRUE(done);
    EXPECT_NE(ran_on, std::this_thread::get_id());
  }
}

TEST(KeptThreads, JobWaitedForTwiceAndMovedAndFailing) {
  int runs = 0;
  KeptThreadJob first([&runs] { ++runs; });
  first.wait();
  first.wait();
  KeptThreadJob second([] { throw std::runtime_error("dropped with the job"); });
  second = std::move(first);  // waits for the failing job; its failure goes with it
  second.wait();
  EXPECT_EQ(runs, 1);
  const KeptThreadJob none;
}

}  // namespace
}  // namespace qv::base
