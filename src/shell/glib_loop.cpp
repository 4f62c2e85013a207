/*
 * Collects work from any thread in a locked queue and runs it in batches from a single GLib idle
 * source.
 */
#include "shell/glib_loop.h"

#include <glib.h>

namespace qv::shell {

GlibLoop::~GlibLoop() {
  const std::lock_guard lock(mutex_);
  if (source_ != 0) g_source_remove(source_);
  source_ = 0;
}

void GlibLoop::close() {
  // Declared before the lock, so the dropped work is destroyed after the mutex is released; a
  // destructor that posts would otherwise deadlock.
  std::deque<std::function<void()>> dropped;
  const std::lock_guard lock(mutex_);
  closed_ = true;
  dropped.swap(queue_);
  if (source_ != 0) g_source_remove(source_);
  source_ = 0;
}

void GlibLoop::post(std::function<void()> work) {
  const std::lock_guard lock(mutex_);
  if (closed_) return;
  queue_.push_back(std::move(work));
  // One idle source drains the whole queue, which keeps the posting order.
  if (source_ == 0) source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &GlibLoop::dispatch, this, nullptr);
}

int GlibLoop::dispatch(void* self) {
  static_cast<GlibLoop*>(self)->drain();
  return G_SOURCE_REMOVE;
}

void GlibLoop::drain() {
  std::deque<std::function<void()>> batch;
  {
    const std::lock_guard lock(mutex_);
    // The batch runs with the mutex free, so work may post more; that lands in the emptied queue
    // under a new source.
    batch.swap(queue_);
    source_ = 0;
  }
  for (auto& work : batch) work();
}

}  // namespace qv::shell
