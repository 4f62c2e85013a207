/*
 * Wraps a unique_ptr so that a null pointer is the one and only unset state, which access,
 * comparison and assignment all test. Copying from another holder or a std::optional allocates a
 * new T or assigns into the one already held, while moving between holders just hands over the
 * pointer. The value templates are constrained to step aside for optionals and std::nullopt, which
 * have overloads of their own.
 */
#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace kestrevane::model {

// Declared ahead of its definition because the trait below is specialised for it.
template <typename T>
class HeapOptional;

namespace detail {
template <typename T>
struct is_optional_like : std::false_type {};
template <typename T>
struct is_optional_like<std::optional<T>> : std::true_type {};
template <typename T>
struct is_optional_like<HeapOptional<T>> : std::true_type {};
// A value for T itself, not an optional or std::nullopt.
template <typename T, typename U>
concept heap_optional_value = !is_optional_like<std::remove_cvref_t<U>>::value &&
                              !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
                              std::is_constructible_v<T, U>;
}  // namespace detail

// An optional value kept on the heap: reads and writes like std::optional<T>, but
// costs one pointer while unset. For the properties most records never set, so that
// a plain paragraph, run or cell pays only for what it holds. A copy is a deep copy.
template <typename T>
class HeapOptional {
 public:
  HeapOptional() = default;
  HeapOptional(std::nullopt_t) {}                                    // NOLINT
  // U defaults to T so that a braced initialiser, from which nothing can be deduced, is still
  // tried as a T.
  template <typename U = T>
    requires detail::heap_optional_value<T, U>
  HeapOptional(U&& value) : value_(std::make_unique<T>(std::forward<U>(value))) {}  // NOLINT
  HeapOptional(const std::optional<T>& value)                        // NOLINT
      : value_(value ? std::make_unique<T>(*value) : nullptr) {}
  // The source optional stays engaged, holding a moved-from value.
  HeapOptional(std::optional<T>&& value)  // NOLINT
      : value_(value ? std::make_unique<T>(std::move(*value)) : nullptr) {}

  HeapOptional(const HeapOptional& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  // The source ends up unset, unlike a moved-from std::optional, which stays engaged.
  HeapOptional(HeapOptional&&) noexcept = default;
  HeapOptional& operator=(const HeapOptional& other) {
    if (this != &other) assign(other.value_.get());
    return *this;
  }
  HeapOptional& operator=(HeapOptional&&) noexcept = default;
  HeapOptional& operator=(std::nullopt_t) {
    value_.reset();
    return *this;
  }
  template <typename U = T>
    requires detail::heap_optional_value<T, U>
  HeapOptional& operator=(U&& value) {
    // The new T is complete before the held one is overwritten, so the argument may refer to part
    // of the held value.
    if (value_) {
      *value_ = T(std::forward<U>(value));
    } else {
      value_ = std::make_unique<T>(std::forward<U>(value));
    }
    return *this;
  }
  HeapOptional& operator=(const std::optional<T>& value) {
    assign(value ? &*value : nullptr);
    return *this;
  }
  ~HeapOptional() = default;

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return value_ != nullptr; }
  // Dereferencing while unset is undefined; value() is the checked access and throws.
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }
  T& value() {
    if (!value_) throw std::bad_optional_access();
    return *value_;
  }
  const T& value() const {
    if (!value_) throw std::bad_optional_access();
    return *value_;
  }
  template <typename U>
  T value_or(U&& fallback) const {
    // The fallback is converted only when nothing is held; otherwise the result is a copy of the
    // held value.
    return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
  }
  template <typename... Args>
  T& emplace(Args&&... args) {
    // The new object is built before the old one is destroyed, so a throwing constructor leaves
    // the old value in place. References to the old value dangle afterwards, even if one was set.
    value_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *value_;
  }
  void reset() { value_.reset(); }

  // For the callers that take a std::optional; costs a copy.
  operator std::optional<T>() const {  // NOLINT
    return value_ ? std::optional<T>(*value_) : std::nullopt;
  }

  friend bool operator==(const HeapOptional& a, const HeapOptional& b) {
    // Two unset holders are equal, and an unset one differs from any set one; only when both are
    // set are the values compared.
    if (!a.value_ || !b.value_) return !a.value_ && !b.value_;
    return *a.value_ == *b.value_;
  }
  friend bool operator==(const HeapOptional& a, std::nullopt_t) { return !a.value_; }
  template <typename U>
    requires detail::heap_optional_value<T, const U&>
  friend bool operator==(const HeapOptional& a, const U& b) {
    // Unset never equals a plain value, not even a default one: an unset HeapOptional<double> is
    // not equal to 0.0.
    return a.value_ && *a.value_ == b;
  }
  friend bool operator==(const HeapOptional& a, const std::optional<T>& b) {
    if (!a.value_ || !b) return !a.value_ && !b;
    return *a.value_ == *b;
  }

 private:
  // Null means unset. A value already held is assigned in place, which spares an allocation and
  // keeps references to it valid.
  void assign(const T* value) {
    if (!value) {
      value_.reset();
    } else if (value_) {
      *value_ = *value;
    } else {
      value_ = std::make_unique<T>(*value);
    }
  }

  std::unique_ptr<T> value_;
};

}  // namespace kestrevane::model
