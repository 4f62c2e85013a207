// Decoded text that borrows the input when decoding changed nothing, so the common case
// of a value without references costs no allocation.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace kestrevane::xml {

class Decoded {
 public:
  explicit Decoded(std::string_view borrowed) : value_(borrowed) {}
  explicit Decoded(std::string owned) : value_(std::move(owned)) {}

  std::string_view view() const {
    if (const auto* borrowed = std::get_if<std::string_view>(&value_)) return *borrowed;
    return std::get<std::string>(value_);
  }
  bool borrowed() const { return std::holds_alternative<std::string_view>(value_); }
  std::string str() const { return std::string(view()); }

  friend bool operator==(const Decoded& a, std::string_view b) { return a.view() == b; }

 private:
  std::variant<std::string_view, std::string> value_;
};

}  // namespace kestrevane::xml
