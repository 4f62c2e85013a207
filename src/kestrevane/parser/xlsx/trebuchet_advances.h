// Advances of the few characters the sheet measurements take from Trebuchet MS.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace kestrevane::parser::xlsx {

// Em advances of a text, character by character. The walk fails when the family is not
// Trebuchet MS or a character is not one of the digits, "#", space, "(", ")" and ",".
class TrebuchetAdvances {
 public:
  TrebuchetAdvances(std::string_view text, std::string_view family, bool bold);

  std::optional<double> next_trebuchet_numeric_char();
  bool failed() const { return failed_; }

 private:
  std::string_view rest_;
  bool bold_;
  bool failed_;
};

std::optional<std::vector<double>> trebuchet_numeric_advances(std::string_view text,
                                                              std::string_view family, bool bold);

}  // namespace kestrevane::parser::xlsx
