// CMap programs as PDF fonts carry them: the code space, which says how many bytes each
// character code of a string takes, and the text of codes given by a ToUnicode map.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::convert::richdoc {

class CMap {
 public:
  // Reads what it understands and skips the rest; a damaged program gives fewer codes.
  static CMap parse(std::string_view program);

  bool has_code_space() const { return !code_space_.empty(); }

  // The length (1 to 4 bytes) of the code at the start of `bytes` by the code space, or 0
  // when no range of the code space takes it.
  std::size_t match_code(std::string_view bytes) const;

  // The length of the shortest range of the code space; 1 without a code space.
  std::size_t shortest_code() const;

  // The UTF-8 text of the code of `length` bytes with the value `code`, or none when the
  // map does not give it.
  std::optional<std::string> text_of(std::size_t length, std::uint32_t code) const;

 private:
  struct CodeRange {
    std::size_t length = 0;
    std::array<std::uint8_t, 4> low{};
    std::array<std::uint8_t, 4> high{};
  };
  // Codes low to high map to `first`, its last character counting up with the code.
  struct TextRange {
    std::uint32_t high = 0;
    std::u32string first;
  };
  using Key = std::pair<std::size_t, std::uint32_t>;  // length, value

  void add_code_range(std::string_view low, std::string_view high);
  void add_char(std::string_view code, std::string text);
  void add_range(std::string_view low, std::string_view high, std::u32string first);

  std::vector<CodeRange> code_space_;
  std::map<Key, std::string> chars_;
  std::map<Key, TextRange> ranges_;

  friend class CMapBuilder;
};

}  // namespace qv::convert::richdoc
