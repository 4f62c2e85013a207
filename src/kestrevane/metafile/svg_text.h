#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrevane::metafile {

inline constexpr const char* kSvgNamespace = "http://www.w3.org/2000/svg";

// "#rrggbb" in lower case.
std::string svg_color(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// A finite number in at most three decimals, "0" for one that is not finite.
std::string svg_number(double value);

// ` name="value"`.
void append_attribute(std::string& out, const char* name, const std::string& value);

// A font-family list as SVG's style language writes one: each name quoted, names that
// could not be quoted left out.
std::string family_list(const std::vector<std::string>& names);

}  // namespace kestrevane::metafile
