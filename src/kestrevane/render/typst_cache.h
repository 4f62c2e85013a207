// Bounds the engine's memoisation caches: after 64 finished compilations, the next
// compilation that finds none in flight empties them completely before it starts.
#pragma once

#include <cstdint>
#include <mutex>

namespace kestrevane::render {

class CompilationGuard;

class TypstCacheState {
 public:
  static constexpr std::uint64_t kEvictionThreshold = 64;
  using EvictFn = void (*)();

  // `evict` empties the caches; the engine's eviction unless a test replaces it.
  explicit TypstCacheState(EvictFn evict);
  TypstCacheState();
  TypstCacheState(const TypstCacheState&) = delete;
  TypstCacheState& operator=(const TypstCacheState&) = delete;

  // Registers one compilation; the guard releases it on every way out.
  [[nodiscard]] CompilationGuard enter();

  // Empties the caches now unless a compilation is in flight (it would lose what it
  // memoised and still be correct, but slower); returns whether it did.
  bool evict_when_idle();

  std::uint64_t in_flight() const;
  std::uint64_t finished() const;

 private:
  friend class CompilationGuard;
  void release();

  EvictFn evict_;
  mutable std::mutex mutex_;
  std::uint64_t in_flight_ = 0;
  std::uint64_t finished_ = 0;  // saturating
};

// The state shared by every compilation of the process.
TypstCacheState& process_typst_cache_state();

class CompilationGuard {
 public:
  CompilationGuard(CompilationGuard&& other) noexcept : state_(other.state_) { other.state_ = nullptr; }
  CompilationGuard& operator=(CompilationGuard&&) = delete;
  CompilationGuard(const CompilationGuard&) = delete;
  CompilationGuard& operator=(const CompilationGuard&) = delete;
  ~CompilationGuard();

 private:
  friend class TypstCacheState;
  explicit CompilationGuard(TypstCacheState* state) : state_(state) {}
  TypstCacheState* state_;
};

}  // namespace kestrevane::render
