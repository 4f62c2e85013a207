#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/model/common.h"
#include "kestrevane/model/page.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/model/text_style.h"

namespace kestrevane::model {

struct DocumentLanguage {
  std::string lang;                   // "en" of "en-US"
  std::optional<std::string> region;  // "US" of "en-US"
  bool operator==(const DocumentLanguage&) const = default;
};

struct NamedStyle {
  std::optional<ParagraphStyle> paragraph_style;
  std::optional<TextStyle> text_style;
  std::string style_id;
  std::string style_name;
  bool operator==(const NamedStyle&) const = default;
};

// What every reader returns. The document owns the whole tree: nothing is
// shared and nothing points back to a parent.
struct Document {
  std::optional<double> default_tab_stop;
  std::optional<TextStyle> default_text_style;
  std::vector<NamedStyle> styles;
  std::optional<DocumentLanguage> language;
  // Lower-case family name to its generic class in the low byte
  // (0 serif, 1 sans-serif, 2 monospace).
  std::map<std::string, std::uint64_t> style_map;
  // The family that stands in for faces no table knows (a deck's theme font).
  std::optional<std::string> fallback_family;
  std::uint8_t hyphenate = 0;
  // Full-width punctuation may be set narrower where that keeps one more character on a line.
  std::uint8_t compress_punctuation = 0;
  std::uint8_t legacy_layout = 0;
  std::vector<Page> pages;
  std::optional<std::string> title;
  std::optional<std::string> author;
  std::optional<std::string> subject;
  std::optional<std::string> description;
  std::optional<std::string> created;  // ISO 8601
  std::optional<std::string> modified;
  TriState simple_cjk_linebreaks = TriState::NotSet;
  bool operator==(const Document&) const = default;
};

}  // namespace kestrevane::model
