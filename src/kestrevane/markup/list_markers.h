// List markers that any font can show, their style, and the Typst expression that
// numbers a list level from the list counters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrevane/model/list.h"
#include "kestrevane/model/text_style.h"

namespace kestrevane::markup {

struct ListMarker {
  std::string text;
  std::optional<model::TextStyle> style;
  bool operator==(const ListMarker&) const = default;
};

// Symbol and Wingdings bullets become their Unicode characters (the style then loses
// the symbol font, and goes when nothing else is left); a marker with a private-use
// character becomes a common bullet.
ListMarker normalize_list_bullet(std::string_view marker, const std::optional<model::TextStyle>& style);

// The second style laid over the first; none when the result sets nothing a marker
// shows.
std::optional<model::TextStyle> merge_list_marker_style(const std::optional<model::TextStyle>& first,
                                                        const std::optional<model::TextStyle>& second);

// The marker in NFC, escaped as document text, inside "#text(…)[…]" when the style
// sets anything.
void write_styled_marker_text(std::string& out, std::string_view marker,
                              const std::optional<model::TextStyle>& style);

// The joined pattern ("1.1.") when the engine's pattern parser accepts it with one
// counting symbol per piece.
std::optional<std::string> build_numbering_pattern(const model::NumberingFormat& format);

// A Typst expression giving the number text: numbering("…", counters) when the
// pattern parses (or for an absent format), else an explicit expression per level.
// Without counters it reads `nums`.
void write_list_numbering_expr(std::string& out, const std::optional<model::NumberingFormat>& format,
                               const std::optional<std::vector<std::uint32_t>>& counters);

}  // namespace kestrevane::markup
