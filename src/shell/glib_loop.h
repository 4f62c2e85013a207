// The backend's main loop on GLib's default context: work posted from any thread runs
// on the GTK thread, in the order posted.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "app/main_loop.h"

namespace qv::shell {

class GlibLoop final : public app::MainLoop {
 public:
  GlibLoop() = default;
  GlibLoop(const GlibLoop&) = delete;
  GlibLoop& operator=(const GlibLoop&) = delete;
  ~GlibLoop() override;

  void post(std::function<void()> work) override;
  // Drops what is queued and whatever is posted from now on: the program is ending.
  void close();

 private:
  static int dispatch(void* self);
  void drain();

  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  unsigned source_ = 0;  // the pending idle source, 0 when none
  bool closed_ = false;
};

}  // namespace qv::shell
