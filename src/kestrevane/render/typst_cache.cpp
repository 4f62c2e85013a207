#include "kestrevane/render/typst_cache.h"

#include <limits>

#include "kestrevane/render/typst_engine.h"

namespace kestrevane::render {

TypstCacheState::TypstCacheState(EvictFn evict) : evict_(evict) {}
TypstCacheState::TypstCacheState() : TypstCacheState(&evict_engine_caches) {}

CompilationGuard TypstCacheState::enter() {
  const std::lock_guard lock(mutex_);
  if (in_flight_ == 0 && finished_ >= kEvictionThreshold) {
    finished_ = 0;
    in_flight_ = 1;
    // Still under the lock, so that no compilation starts while the caches empty.
    evict_();
  } else {
    ++in_flight_;
  }
  return CompilationGuard(this);
}

bool TypstCacheState::evict_when_idle() {
  const std::lock_guard lock(mutex_);
  if (in_flight_ != 0) return false;
  finished_ = 0;
  evict_();
  return true;
}

void TypstCacheState::release() {
  const std::lock_guard lock(mutex_);
  // A guard is made only by `enter`, so in_flight_ is never 0 here.
  --in_flight_;
  if (finished_ < std::numeric_limits<std::uint64_t>::max()) ++finished_;
}

std::uint64_t TypstCacheState::in_flight() const {
  const std::lock_guard lock(mutex_);
  return in_flight_;
}

std::uint64_t TypstCacheState::finished() const {
  const std::lock_guard lock(mutex_);
  return finished_;
}

TypstCacheState& process_typst_cache_state() {
  static TypstCacheState state;
  return state;
}

CompilationGuard::~CompilationGuard() {
  if (state_ != nullptr) state_->release();
}

}  // namespace kestrevane::render
