// Word tables into the document model's `Table`: grid widths, spans, vertical merges,
// margins, shading, vertical alignment and the borders the table and its cells state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrevane/model/block.h"
#include "kestrevane/model/shape.h"
#include "kestrevane/model/table.h"
#include "kestrevane/parser/docx/objects/docx_records.h"
#include "kestrevane/parser/docx/walk/paragraphs.h"

namespace kestrevane::parser::docx::inline walk {

struct ConversionTables;  // paragraphs.h
struct DocxContext;

// What a table or cell states about one side.
struct BorderSetting {
  enum class Kind : std::uint8_t { Unspecified, NoBorder, Border };
  Kind kind = Kind::Unspecified;
  model::LineStyle line;
  bool operator==(const BorderSetting&) const = default;
};

// Sides in the order top, bottom, left, right, insideH, insideV.
using BorderSettings = std::array<BorderSetting, 6>;

std::optional<model::LineStyle> read_border_side(const std::optional<DocxBorder>& side);

// Absent when none of the four outer sides gives a line.
std::optional<model::CellBorders> read_border_sides(const std::optional<DocxTableBorders>& borders);

BorderSetting read_table_border_setting(const std::optional<DocxBorder>& side);

BorderSettings read_table_border_settings(const std::optional<DocxTableBorders>& borders);

// A width in points when it is stated in twips ("dxa" or no type) with a number.
std::optional<double> cell_fixed_width(const std::optional<DocxTableWidth>& width);

// One cell as the column-width rule sees it.
struct WidthCell {
  std::optional<double> fixed_width;  // pt
  std::uint64_t grid_column = 0;
  std::uint32_t grid_span = 1;
};

// The narrowest width the text of cell `cell` of row `row` allows, in points, or none when
// it cannot be measured; sets `measured` once some text was measured.
using MinContentWidth = std::function<std::optional<double>(std::size_t row, std::size_t cell, bool& measured)>;

// Widths in points, one per grid column; `grid` in twips, `table_width` in points. When the
// stated widths overflow the table, the cells' text (through `min_content`) decides.
std::vector<double> resolve_column_widths(const std::vector<double>& grid, std::optional<double> table_width,
                                          const std::vector<std::vector<WidthCell>>& rows,
                                          const MinContentWidth& min_content = {});

bool is_breaking_whitespace(char32_t c);

// The widest unbreakable piece of the paragraphs' text plus the side margins (5.4 pt each
// without `margins`); none when a run lacks a family or size or a font cannot measure it.
std::optional<double> cell_min_content_width(const std::vector<model::Block>& blocks,
                                             const std::optional<model::Insets>& margins, bool& measured);

// The span a cell may have at `grid_column`: 0 or a non-positive value is 1, and the
// cell never reaches past `limit` columns.
std::uint32_t sound_grid_span(std::optional<std::int64_t> stated, std::uint64_t grid_column, std::uint64_t limit);

// Tables nested deeper than this in cells are dropped.
inline constexpr std::uint32_t kMaxTableDepth = 64;
// Spans never reach beyond this many grid columns, or the grid's own length if larger.
inline constexpr std::uint64_t kMinSpanLimit = 1024;

// 0 start, 1 centre, 2 end, 255 none.
std::uint8_t parse_position_alignment(std::string_view keyword);
// 0 page, 1 margin, 2 text (also any other keyword and none).
std::uint8_t parse_position_anchor(const std::optional<std::string>& keyword);

// Twips to points through a 32-bit whole number, as Word stores positions.
double position_twips_to_points(double twips);

struct ConvertedTable {
  model::Block block;  // a `Table`, or a `FloatingTable` when the table has a position
  std::optional<FloatingTablePlacement> placement;
};

ConvertedTable convert_floating_table(const DocxTable& table, const ConversionTables& tables, DocxContext& context);

// Floating tables measured from the page, or aligned in the column or on the page, get
// their offset from the column's left edge, which the section's page set-up gives.
void place_section_tables(std::vector<BodyItem>& items, const model::FlowPage& page);

model::Table convert_table(const DocxTable& table, const ConversionTables& tables, DocxContext& context,
                           std::uint32_t depth, bool zero_left_margin = false);

}  // namespace kestrevane::parser::docx::walk
