/*
 * Writes the small pieces SVG markup is put together from: colours, numbers, attributes, family
 * lists, escaped text and the style of a text element. The appenders add to a string the caller
 * owns; the others return new strings. Attribute values are written as given, so text from outside
 * has to go through svg_escape() first.
 */
#include "kestrevane/metafile/svg_text.h"

#include <cmath>
#include <cstdio>

#include "base/xml_escape.h"

namespace kestrevane::metafile {

std::string svg_color(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "#";
  for (const std::uint8_t channel : {r, g, b}) {
    text += kDigits[channel >> 4];
    text += kDigits[channel & 0x0F];
  }
  return text;
}

std::string svg_number(double value) {
  if (!std::isfinite(value)) return "0";
  // Rounding first lets a tiny negative such as -0.0001, which becomes -0, be written as "0"
  // instead of "-0".
  const double rounded = std::round(value * 1000) / 1000;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", rounded == 0 ? 0.0 : rounded);
  std::string text(buffer);
  while (text.back() == '0') text.pop_back();
  // 1.25 goes from "1.250" to "1.25", and 3 from "3.000" to "3".
  if (text.back() == '.') text.pop_back();
  return text;
}

void append_attribute(std::string& out, const char* name, const std::string& value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += value;
  out += '"';
}

std::string family_list(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) {
    // Names are quoted without escapes, so one holding a quote or a backslash would break the
    // list.
    if (name.empty() || name.find_first_of("'\"\\") != std::string::npos) continue;
    if (!list.empty()) list += ", ";
    list += "'" + name + "'";
  }
  return list;
}

std::string svg_escape(std::string_view text) {
  return qv::base::escape_xml(text, {.quote = true, .drop_controls = true});
}

void append_text_style(std::string& out, const std::string& face, const std::string& families, double size,
                       bool bold, bool italic, std::uint32_t align) {
  if (!face.empty()) append_attribute(out, "font-family", svg_escape(families.empty() ? face : families));
  append_attribute(out, "font-size", svg_number(size));
  if (bold) append_attribute(out, "font-weight", "bold");
  if (italic) append_attribute(out, "font-style", "italic");
  // 6 is centre and 2 is right; 0 is left, SVG's own default, and writes nothing.
  const std::uint32_t across = align & 6;
  if (across == 6) append_attribute(out, "text-anchor", "middle");
  if (across == 2) append_attribute(out, "text-anchor", "end");
  // A reference point at the top or the bottom of the text rather than on its baseline.
  const std::uint32_t down = align & 24;
  // 24 is the baseline, where SVG places text by default, so it adds nothing.
  if (down == 0) append_attribute(out, "dominant-baseline", "text-before-edge");
  if (down == 8) append_attribute(out, "dominant-baseline", "text-after-edge");
}

}  // namespace kestrevane::metafile
