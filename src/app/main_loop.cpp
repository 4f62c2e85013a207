/*
 * A mutex-guarded queue: any thread appends work, and the draining thread takes it oldest first.
 */
#include "app/main_loop.h"

#include <utility>

namespace qv::app {

void LocalLoop::post(std::function<void()> work) {
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  ready_.notify_one();
}

void LocalLoop::run_until(const std::function<bool()>& done) {
  while (!done()) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      // With an empty queue only a post wakes this, so a change to what done reads must come with
      // posted work.
      ready_.wait(lock, [this] { return !queue_.empty(); });
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs unlocked, so the work may itself post.
    work();
  }
}

void LocalLoop::run_pending() {
  for (;;) {
    std::function<void()> work;
    {
      const std::lock_guard lock(mutex_);
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
  }
}

}  // namespace qv::app
