#pragma once

#include <optional>
#include <string_view>

namespace kestrevane::parser {

constexpr bool is_ascii_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Tokens separated by runs of ASCII white space; empty tokens never come out.
class AsciiTokens {
 public:
  explicit AsciiTokens(std::string_view text) : rest_(text) {}

  std::optional<std::string_view> next() {
    while (!rest_.empty() && is_ascii_white_space(rest_.front())) rest_.remove_prefix(1);
    if (rest_.empty()) return std::nullopt;
    std::size_t length = 0;
    while (length < rest_.size() && !is_ascii_white_space(rest_[length])) ++length;
    const std::string_view token = rest_.substr(0, length);
    rest_.remove_prefix(length);
    return token;
  }

 private:
  std::string_view rest_;
};

}  // namespace kestrevane::parser
