#include "kestrevane/metafile/svg_text.h"

#include <cmath>
#include <cstdio>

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
  const double rounded = std::round(value * 1000) / 1000;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", rounded == 0 ? 0.0 : rounded);
  std::string text(buffer);
  while (text.back() == '0') text.pop_back();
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
    if (name.empty() || name.find_first_of("'\"\\") != std::string::npos) continue;
    if (!list.empty()) list += ", ";
    list += "'" + name + "'";
  }
  return list;
}

}  // namespace kestrevane::metafile
