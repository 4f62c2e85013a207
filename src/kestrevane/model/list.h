#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/model/paragraph.h"
#include "kestrevane/model/text_style.h"

namespace kestrevane::model {

struct NumberingPiece {
  std::string prefix;
  // Typst numbering symbol: '1' decimal, 'a'/'A' letters, 'i'/'I' roman.
  char kind = '1';
  bool operator==(const NumberingPiece&) const = default;
};

// One piece per counter level shown, outermost first.
struct NumberingFormat {
  std::vector<NumberingPiece> pieces;
  std::string suffix;
  bool operator==(const NumberingFormat&) const = default;
};

struct ListLevel {
  std::optional<TextStyle> marker_style;
  std::optional<NumberingFormat> numbering;
  std::optional<std::string> marker_text;
  // The markers are symbols and the counter does not advance.
  bool bullet = false;
  std::uint8_t full_numbering = 0;
  // Where the marker stands against its position: 0 starts there, 1 centred on it, 2 ends there.
  std::uint8_t marker_alignment = 0;
  bool operator==(const ListLevel&) const = default;
};

struct ListItem {
  std::vector<Paragraph> paragraphs;
  std::optional<std::uint32_t> start_override;  // counting restarts here
  std::uint32_t level = 0;
  bool operator==(const ListItem&) const = default;
};

// A run of numbered or bulleted paragraphs.
struct List {
  std::vector<ListItem> items;
  std::map<std::uint64_t, ListLevel> levels;
  std::uint8_t list_flag = 0;  // a level without a record is bulleted
  bool operator==(const List&) const = default;
};

}  // namespace kestrevane::model
