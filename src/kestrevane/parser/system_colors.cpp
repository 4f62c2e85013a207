/*
 * Looks a system colour name up in a fixed table by linear scan and unpacks the entry into
 * separate channels. Names match exactly, case included, so "window" is found and "Window" is not.
 * Each call works only on the constant table and keeps no state.
 */
#include "kestrevane/parser/system_colors.h"

#include <array>
#include <utility>

namespace kestrevane::parser {

namespace {

// Windows' standard scheme, which Office falls back on.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 30> kSystemColors{{
    {"scrollBar", 0xC8C8C8},
    {"background", 0x000000},
    {"activeCaption", 0x99B4D1},
    {"inactiveCaption", 0xBFCDDB},
    {"menu", 0xF0F0F0},
    {"window", 0xFFFFFF},
    {"windowFrame", 0x646464},
    {"menuText", 0x000000},
    {"windowText", 0x000000},
    {"captionText", 0x000000},
    {"activeBorder", 0xB4B4B4},
    {"inactiveBorder", 0xF4F7FC},
    {"appWorkspace", 0xABABAB},
    {"highlight", 0x3399FF},
    {"highlightText", 0xFFFFFF},
    {"btnFace", 0xF0F0F0},
    {"btnShadow", 0xA0A0A0},
    {"grayText", 0x6D6D6D},
    {"btnText", 0x000000},
    {"inactiveCaptionText", 0x434E54},
    {"btnHighlight", 0xFFFFFF},
    {"3dDkShadow", 0x696969},
    {"3dLight", 0xE3E3E3},
    {"infoText", 0x000000},
    {"infoBk", 0xFFFFE1},
    {"hotLight", 0x0066CC},
    {"gradientActiveCaption", 0xB9D1EA},
    {"gradientInactiveCaption", 0xD7E4F2},
    {"menuHighlight", 0x3399FF},
    {"menuBar", 0xF0F0F0},
}};

}  // namespace

std::optional<model::Rgb> system_color(std::string_view name) {
  for (const auto& [known, value] : kSystemColors) {
    if (known != name) continue;
    // Each entry is packed with its first channel in the highest byte: "activeCaption", 0x99B4D1,
    // splits into 0x99, 0xB4 and 0xD1. The first shift needs no mask because no entry exceeds
    // 0xFFFFFF.
    return model::Rgb{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>((value >> 8) & 0xFF),
                      static_cast<std::uint8_t>(value & 0xFF)};
  }
  return std::nullopt;
}

}  // namespace kestrevane::parser
