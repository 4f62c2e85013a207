// A value behind a mutex that remembers a holder which was cut short. Once a thread
// unwinds out of the lock, the value may be half-changed, so the mark never clears and
// every later holder is told.
#pragma once

#include <exception>
#include <mutex>
#include <utility>

namespace qv::app {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  class Lock {
   public:
    explicit Lock(Guarded& owner) : owner_(owner), lock_(owner.mutex_), unwinding_(std::uncaught_exceptions()) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock() {
      if (std::uncaught_exceptions() > unwinding_) owner_.poisoned_ = true;
    }

    bool poisoned() const noexcept { return owner_.poisoned_; }
    T& value() noexcept { return owner_.value_; }

   private:
    Guarded& owner_;
    std::lock_guard<std::mutex> lock_;
    int unwinding_;
  };

  Lock lock() { return Lock(*this); }

 private:
  std::mutex mutex_;
  T value_{};
  bool poisoned_ = false;  // written and read only under mutex_
};

}  // namespace qv::app
