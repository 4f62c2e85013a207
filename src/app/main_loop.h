// Where answers and events go back to: the window shell's main loop. The window connects
// its loop here; headless callers drain a LocalLoop on their own thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace qv::app {

class MainLoop {
 public:
  virtual ~MainLoop() = default;
  // Runs `work` on the loop's thread, later, in the order posted. Callable from any thread.
  virtual void post(std::function<void()> work) = 0;
};

// A loop run by whoever owns it.
class LocalLoop final : public MainLoop {
 public:
  void post(std::function<void()> work) override;

  // Runs posted work on this thread until `done` holds.
  void run_until(const std::function<bool()>& done);
  // Runs what is already posted and returns.
  void run_pending();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace qv::app
