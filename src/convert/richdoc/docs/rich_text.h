// The small rich-text model a Word body is read into for the HTML and Markdown writers:
// paragraphs of formatted runs, and tables whose cells hold runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv::convert::richdoc {

struct RichRun {
  std::string text;  // never empty; a line break is "\n", a tab "\t"
  bool bold = false;
  bool italic = false;
  bool underline = false;

  bool operator==(const RichRun&) const = default;
};

struct RichParagraph {
  std::vector<RichRun> runs;
  std::optional<std::uint8_t> heading;  // 1 to 6
  std::optional<std::uint8_t> list;     // 0 is the outermost level

  bool operator==(const RichParagraph&) const = default;
};

using RichCell = std::vector<RichRun>;
using RichRow = std::vector<RichCell>;

struct RichTable {
  std::vector<RichRow> rows;  // at least one

  bool operator==(const RichTable&) const = default;
};

using RichBlock = std::variant<RichParagraph, RichTable>;

// A Word document with nothing to show is refused rather than written as an empty file.
inline constexpr std::string_view kNoWordText = "No text found in this Word document. Nothing was saved.";

// True when no run of any block holds anything but white space.
bool has_no_text(const std::vector<RichBlock>& blocks);

}  // namespace qv::convert::richdoc
