// The style words that font family names carry at their end ("Segoe UI Semibold",
// "Arial-BoldItalic", "Roboto Flex Variable").
#pragma once

#include <string>
#include <string_view>

namespace kestrevane::fonts {

// The family without its trailing style words: white space around it and leading dots
// removed, then every run of style words (with an optional modifier such as "extra" or
// "semi") that follows a space, '-' or '_'. "ArialBold" and "ExtraBold" stay whole.
std::string strip_family_style_suffixes(std::string_view name);

struct FamilySuffix {
  std::string base;    // strip_family_style_suffixes of the name
  std::string suffix;  // what was stripped, as written
};
// The base and the stripped tail of a trimmed name (leading dots dropped).
FamilySuffix split_family_style_suffix(std::string_view name);

// ASCII letters lowered, every other byte kept.
std::string ascii_lower(std::string_view text);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace kestrevane::fonts
