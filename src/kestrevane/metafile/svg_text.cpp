#include "kestrevane/metafile/svg_text.h"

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

void append_attribute(std::string& out, const char* name, const std::string& value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += value;
  out += '"';
}

}  // namespace kestrevane::metafile
