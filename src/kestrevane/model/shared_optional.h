#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "kestrevane/model/heap_optional.h"

namespace kestrevane::model {

template <typename T>
class SharedOptional;

namespace detail {
template <typename T>
struct is_optional_like<SharedOptional<T>> : std::true_type {};
}  // namespace detail

// An optional value that copies share until one of them is written to: reads like
// std::optional<T>. For a property that millions of records hold in a handful of
// distinct values (a sheet's cell borders), so that each costs a pointer, not a copy.
// Any access through a non-const handle first gives it a value of its own.
template <typename T>
class SharedOptional {
 public:
  SharedOptional() = default;
  SharedOptional(std::nullopt_t) {}  // NOLINT
  template <typename U = T>
    requires detail::heap_optional_value<T, U>
  SharedOptional(U&& value) : value_(std::make_shared<T>(std::forward<U>(value))) {}  // NOLINT
  SharedOptional(const std::optional<T>& value)                                     // NOLINT
      : value_(value ? std::make_shared<T>(*value) : nullptr) {}
  SharedOptional(std::optional<T>&& value)  // NOLINT
      : value_(value ? std::make_shared<T>(std::move(*value)) : nullptr) {}

  SharedOptional(const SharedOptional&) = default;
  SharedOptional(SharedOptional&&) noexcept = default;
  SharedOptional& operator=(const SharedOptional&) = default;
  SharedOptional& operator=(SharedOptional&&) noexcept = default;
  SharedOptional& operator=(std::nullopt_t) {
    value_.reset();
    return *this;
  }
  template <typename U = T>
    requires detail::heap_optional_value<T, U>
  SharedOptional& operator=(U&& value) {
    value_ = std::make_shared<T>(std::forward<U>(value));
    return *this;
  }
  SharedOptional& operator=(const std::optional<T>& value) {
    value_ = value ? std::make_shared<T>(*value) : nullptr;
    return *this;
  }
  ~SharedOptional() = default;

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return value_ != nullptr; }
  T& operator*() { return *own(); }
  const T& operator*() const { return *value_; }
  T* operator->() { return own(); }
  const T* operator->() const { return value_.get(); }
  T& value() {
    if (!value_) throw std::bad_optional_access();
    return *own();
  }
  const T& value() const {
    if (!value_) throw std::bad_optional_access();
    return *value_;
  }
  template <typename U>
  T value_or(U&& fallback) const {
    return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
  }
  template <typename... Args>
  T& emplace(Args&&... args) {
    value_ = std::make_shared<T>(std::forward<Args>(args)...);
    return *value_;
  }
  void reset() { value_.reset(); }
  // Whether both hold the very same value, not an equal one.
  bool shares_with(const SharedOptional& other) const { return value_ && value_ == other.value_; }

  operator std::optional<T>() const {  // NOLINT
    return value_ ? std::optional<T>(*value_) : std::nullopt;
  }

  friend bool operator==(const SharedOptional& a, const SharedOptional& b) {
    if (!a.value_ || !b.value_) return !a.value_ && !b.value_;
    return a.value_ == b.value_ || *a.value_ == *b.value_;
  }
  friend bool operator==(const SharedOptional& a, std::nullopt_t) { return !a.value_; }
  template <typename U>
    requires detail::heap_optional_value<T, const U&>
  friend bool operator==(const SharedOptional& a, const U& b) {
    return a.value_ && *a.value_ == b;
  }
  friend bool operator==(const SharedOptional& a, const std::optional<T>& b) {
    if (!a.value_ || !b) return !a.value_ && !b;
    return *a.value_ == *b;
  }

 private:
  T* own() {
    if (value_ && value_.use_count() > 1) value_ = std::make_shared<T>(*value_);
    return value_.get();
  }

  std::shared_ptr<T> value_;
};

}  // namespace kestrevane::model
