/*
 * These helpers answer small questions about body content: what a table of contents collects,
 * whether content is blank, how many grid columns a row covers, how tall its cells' floating
 * pictures are, and which page items a key yields. They share no state and work from their
 * arguments alone. Input that cannot be read gives no value, a default or a clamped number, not an
 * error. Only the inline item helper writes to its caller's data, and it appends without clearing.
 */
#include "kestrevane/parser/docx/walk/docx_body.h"

#include <algorithm>
#include <limits>

#include "base/number_parse.h"
#include "base/trim.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "kestrevane/parser/emu.h"

namespace kestrevane::parser::docx::inline walk {
namespace {

// The text after the first `marker` up to the next one, trimmed, with leading quotes
// dropped and cut at the next quote.
std::string_view switch_argument(std::string_view rest, std::string_view marker) {
  // The caller must have found `marker` in `rest` already: otherwise find gives npos and adding
  // the marker's size wraps around to a small, wrong offset.
  std::string_view after = rest.substr(rest.find(marker) + marker.size());
  after = after.substr(0, after.find(marker));
  after = qv::base::trim_white_space(after);
  while (!after.empty() && after.front() == '"') after.remove_prefix(1);
  // For ` \o "1-3" \h` the text after the marker is trimmed to `"1-3" \h`, loses its leading quote
  // and ends at the next one, giving `1-3`.
  return after.substr(0, after.find('"'));
}

// Only the part between the first and second hyphen counts: "1-3" gives 3, "1-3-5" also 3, and a
// lone "2" gives 2.
std::uint8_t heading_upper_level(std::string_view range) {
  const std::size_t first = range.find('-');
  std::string_view upper = range;
  if (first != std::string_view::npos) {
    upper = range.substr(first + 1);
    upper = upper.substr(0, upper.find('-'));
  }
  const auto value = qv::base::parse_u64(qv::base::trim_white_space(upper));
  if (!value) return 9;
  // Clamping comes before narrowing, since 300 cast straight to eight bits would be 44 instead of
  // 9.
  return static_cast<std::uint8_t>(std::clamp<std::uint64_t>(*value, 1, 9));
}

// A run without children is blank. A child that is not text, or text with any character but
// U+0020, makes it content.
bool is_blank_run(const DocxRun& run) {
  return std::all_of(run.children.begin(), run.children.end(), [](const DocxRunChild& child) {
    const auto* text = std::get_if<DocxText>(&child);
    return text && text->text.find_first_not_of(' ') == std::string::npos;
  });
}

}  // namespace

std::optional<model::TocSource> parse_docx_toc_instruction(std::string_view instruction) {
  std::string_view text = qv::base::trim_white_space(instruction);
  if (!text.starts_with("TOC")) return std::nullopt;
  const std::string_view rest = text.substr(3);
  // The captions switch is tested first, so an instruction with both \a and \o lists captions.
  if (rest.find("\\a") != std::string_view::npos) {
    const std::string_view argument = switch_argument(rest, "\\a");
    // Only the first word names the captions: "Figure 1" gives "Figure". An empty argument gives
    // no source at all, with no fallback to headings.
    const std::string_view word = qv::base::trim_white_space(argument).substr(
        0, qv::base::trim_white_space(argument).find_first_of(" \t\r\n\f"));
    if (word.empty()) return std::nullopt;
    return model::toc_source::Captions{std::string(word)};
  }
  if (rest.find("\\o") == std::string_view::npos) return model::toc_source::Headings{9};
  return model::toc_source::Headings{heading_upper_level(switch_argument(rest, "\\o"))};
}

// An empty paragraph is blank, while a formula counts as content.
bool is_blank_run_content(std::span<const DocxParagraphChild> children) {
  return std::all_of(children.begin(), children.end(), [](const DocxParagraphChild& child) {
    if (const auto* run = std::get_if<DocxRun>(&child)) return is_blank_run(*run);
    return !std::holds_alternative<DocxOtherParagraphChild>(child) && !std::holds_alternative<DocxMath>(child);
  });
}

std::uint64_t count_row_grid_columns(std::span<const DocxTableCell> cells, std::uint64_t grid_length) {
  // A span below 1 is 1, and no cell reaches past the grid (at least 1,024 columns).
  const std::uint64_t limit = std::max<std::uint64_t>(grid_length, 1024);
  std::uint64_t total = 0;
  for (const DocxTableCell& cell : cells) {
    // The sign is tested before the cast, as a negative span would become a huge unsigned number.
    std::uint64_t span = cell.grid_span && *cell.grid_span > 0 ? static_cast<std::uint64_t>(*cell.grid_span) : 1;
    // With a limit of 1024, spans of 1000 and 100 count as 1000 and 24. From then on each further
    // cell counts 1, and the test keeps `limit - total` from wrapping.
    span = total >= limit ? 1 : std::min(span, limit - total);
    total += span;
  }
  return total;
}

std::optional<double> max_in_cell_picture_height(std::span<const DocxParagraphChild> children) {
  std::optional<double> tallest;
  for (const DocxParagraphChild& child : children) {
    const auto* run = std::get_if<DocxRun>(&child);
    if (!run) continue;
    for (const DocxRunChild& run_child : run->children) {
      const auto* drawing = std::get_if<DocxDrawing>(&run_child);
      if (!drawing || !drawing->holds_picture || !drawing->floating || !drawing->layout_in_cell ||
          drawing->height == 0) {
        continue;
      }
      const double height = emu_to_points(drawing->height);
      tallest = std::max(tallest.value_or(height), height);
    }
  }
  return tallest;
}

std::uint64_t push_styled_segments_for_key(std::span<const StyledSegmentEntry> entries,
                                           std::string_view key, const model::TextStyle& style,
                                           std::vector<model::InlineItem>& out) {
  std::uint64_t total = 0;
  for (const StyledSegmentEntry& entry : entries) {
    if (entry.key != key) continue;
    // Any kind other than 0 is taken as a page count.
    if (entry.kind == 0) {
      out.emplace_back(model::inline_item::PageNumber{style});
    } else {
      out.emplace_back(model::inline_item::PageCount{style});
    }
    // An entry adds one item whatever its count, so the returned sum can differ from the number of
    // items appended.
    total += entry.count;
  }
  return total;
}

}  // namespace kestrevane::parser::docx::walk
