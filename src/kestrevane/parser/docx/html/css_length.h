// CSS lengths of imported HTML, in points.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "kestrevane/parser/ascii_tokens.h"

namespace kestrevane::parser::docx::html {

// "12pt", "16px", "1in", "2.54cm", "10mm", or a bare number taken as points.
std::optional<double> parse_length_points(std::string_view text);

// The lengths of a CSS value such as a margin shorthand; the first token that is not a
// length ends the walk as failed (all or none).
class LengthTokens {
 public:
  explicit LengthTokens(std::string_view value) : tokens_(value) {}

  std::optional<double> next_length_token();
  bool failed() const { return failed_; }

 private:
  AsciiTokens tokens_;
  bool failed_ = false;
};

std::optional<std::vector<double>> collect_lengths(std::string_view value);

}  // namespace kestrevane::parser::docx::html
