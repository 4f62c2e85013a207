// Helpers of the DOCX body walk: the table-of-contents instruction, blank paragraphs,
// framed neighbours, table grid columns, in-cell pictures, field text and style-only
// inline items.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/model/block.h"
#include "kestrevane/model/header_footer.h"
#include "kestrevane/parser/docx/objects/docx_records.h"

namespace kestrevane::parser::docx::inline walk {

std::optional<model::TocSource> parse_docx_toc_instruction(std::string_view instruction);

// Only bookmarks, comment ranges and runs of U+0020 spaces.
bool is_blank_run_content(std::span<const DocxParagraphChild> children);

// The grid columns a row's cells cover; `grid_length` is the table grid's length.
std::uint64_t count_row_grid_columns(std::span<const DocxTableCell> cells, std::uint64_t grid_length = 0);

// The tallest floating picture laid out in its cell, in points.
std::optional<double> max_in_cell_picture_height(std::span<const DocxParagraphChild> children);

struct StyledSegmentEntry {
  std::string key;
  std::uint64_t count = 0;
  std::uint8_t kind = 0;  // 0 page number, 1 page count
};

// One style-only item per entry of `key`; the sum of their counts.
std::uint64_t push_styled_segments_for_key(std::span<const StyledSegmentEntry> entries,
                                           std::string_view key, const model::TextStyle& style,
                                           std::vector<model::InlineItem>& out);

}  // namespace kestrevane::parser::docx::walk
