#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

namespace kestrevane::model {

template <typename T>
struct PackedEmpty;

// Unset is one signalling NaN: arithmetic never yields it (it quiets any NaN it passes on),
// and the readers parse text, so no value they store carries its bits.
template <>
struct PackedEmpty<double> {
  static constexpr std::uint64_t kBits = 0x7FF4'0DDB'A11E'D00Dull;
  static double make() { return std::bit_cast<double>(kBits); }
  static bool is(const double& value) { return std::bit_cast<std::uint64_t>(value) == kBits; }
};

template <typename T>
class PackedOptional;

namespace detail {
template <typename T>
struct is_packed_optional : std::false_type {};
template <typename T>
struct is_packed_optional<PackedOptional<T>> : std::true_type {};
template <typename T, typename U>
concept packed_optional_value = !is_packed_optional<std::remove_cvref_t<U>>::value &&
                                !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>> &&
                                !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
                                std::is_constructible_v<T, U>;
}  // namespace detail

// An optional value held in the value's own size: reads and writes like std::optional<T>,
// with one bit pattern of T (PackedEmpty<T>) standing for unset. For the many optional
// numbers of paragraphs, runs and cells, each of which a std::optional would double.
template <typename T>
class PackedOptional {
 public:
  PackedOptional() : value_(PackedEmpty<T>::make()) {}
  PackedOptional(std::nullopt_t) : PackedOptional() {}  // NOLINT
  template <typename U = T>
    requires detail::packed_optional_value<T, U>
  PackedOptional(U&& value) : value_(std::forward<U>(value)) {}  // NOLINT
  PackedOptional(const std::optional<T>& value) : value_(value ? *value : PackedEmpty<T>::make()) {}  // NOLINT

  PackedOptional& operator=(std::nullopt_t) {
    value_ = PackedEmpty<T>::make();
    return *this;
  }
  template <typename U = T>
    requires detail::packed_optional_value<T, U>
  PackedOptional& operator=(U&& value) {
    value_ = T(std::forward<U>(value));
    return *this;
  }
  PackedOptional& operator=(const std::optional<T>& value) {
    value_ = value ? *value : PackedEmpty<T>::make();
    return *this;
  }

  bool has_value() const { return !PackedEmpty<T>::is(value_); }
  explicit operator bool() const { return has_value(); }
  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }
  T& value() {
    if (!has_value()) throw std::bad_optional_access();
    return value_;
  }
  const T& value() const {
    if (!has_value()) throw std::bad_optional_access();
    return value_;
  }
  template <typename U>
  T value_or(U&& fallback) const {
    return has_value() ? value_ : static_cast<T>(std::forward<U>(fallback));
  }
  template <typename... Args>
  T& emplace(Args&&... args) {
    value_ = T(std::forward<Args>(args)...);
    return value_;
  }
  void reset() { value_ = PackedEmpty<T>::make(); }

  operator std::optional<T>() const {  // NOLINT
    return has_value() ? std::optional<T>(value_) : std::nullopt;
  }

  friend bool operator==(const PackedOptional& a, const PackedOptional& b) {
    if (!a.has_value() || !b.has_value()) return a.has_value() == b.has_value();
    return a.value_ == b.value_;
  }
  friend bool operator==(const PackedOptional& a, std::nullopt_t) { return !a.has_value(); }
  template <typename U>
    requires detail::packed_optional_value<T, const U&>
  friend bool operator==(const PackedOptional& a, const U& b) {
    return a.has_value() && a.value_ == b;
  }
  friend bool operator==(const PackedOptional& a, const std::optional<T>& b) {
    if (!a.has_value() || !b) return a.has_value() == b.has_value();
    return a.value_ == *b;
  }

 private:
  T value_;
};

using OptionalDouble = PackedOptional<double>;

}  // namespace kestrevane::model
