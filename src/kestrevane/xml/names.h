// Qualified names are kept as written; readers compare the local part.
#pragma once

#include <initializer_list>
#include <string_view>

namespace kestrevane::xml {

// The part after the first ':' ("a:b:c" gives "b:c"), or the whole name.
constexpr std::string_view local_name(std::string_view qualified) {
  const auto colon = qualified.find(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// The part before the first ':', empty when there is none.
constexpr std::string_view prefix_of(std::string_view qualified) {
  const auto colon = qualified.find(':');
  return colon == std::string_view::npos ? std::string_view{} : qualified.substr(0, colon);
}

constexpr bool has_prefix(std::string_view qualified) {
  return qualified.find(':') != std::string_view::npos;
}

constexpr bool local_name_is(std::string_view qualified, std::string_view local) {
  return local_name(qualified) == local;
}

constexpr bool local_name_is_any(std::string_view qualified,
                                 std::initializer_list<std::string_view> locals) {
  const auto own = local_name(qualified);
  for (const auto candidate : locals) {
    if (own == candidate) return true;
  }
  return false;
}

}  // namespace kestrevane::xml
