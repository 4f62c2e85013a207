#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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

// Text and attribute values alike; a control character would make the SVG unreadable.
std::string svg_escape(std::string_view text);

// A `<text>` element's face, size, weight and slant, and the anchor and baseline its
// metafile alignment flags ask for (`align`: TA_CENTER/TA_RIGHT in bits 1–2, TA_BOTTOM/
// TA_BASELINE in bits 3–4). `families` is the face's substitutes as a family list; the face
// itself stands when that list is empty.
void append_text_style(std::string& out, const std::string& face, const std::string& families, double size,
                       bool bold, bool italic, std::uint32_t align);

}  // namespace kestrevane::metafile
