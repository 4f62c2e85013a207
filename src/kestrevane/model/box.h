#pragma once

#include <memory>
#include <utility>

namespace kestrevane::model {

// Owns one heap-allocated T with value semantics: a copy is a deep copy, a move
// hands over the allocation, and equality compares the values. It lets a record
// hold a member whose type is still incomplete at that point (a block holding
// blocks) or large enough to bloat a variant.
//
// A moved-from box is empty: it may only be destroyed, assigned to, copied or
// compared (an empty box equals only another empty box).
template <typename T>
class Box {
 public:
  Box() : value_(std::make_unique<T>()) {}
  // Implicit on purpose, so that a T can be placed straight into a boxed field.
  Box(T value) : value_(std::make_unique<T>(std::move(value))) {}  // NOLINT

  Box(const Box& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) {
      Box copy(other);
      value_ = std::move(copy.value_);
    }
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }
  T* get() { return value_.get(); }
  const T* get() const { return value_.get(); }

  friend bool operator==(const Box& a, const Box& b) {
    if (!a.value_ || !b.value_) {
      return !a.value_ && !b.value_;
    }
    return *a.value_ == *b.value_;
  }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace kestrevane::model
