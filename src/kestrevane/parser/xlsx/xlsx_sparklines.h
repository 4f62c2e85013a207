// Line sparklines, which live in a worksheet's extension list, not in the workbook model.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrevane/model/table.h"
#include "kestrevane/parser/xlsx/xlsx_workbook.h"
#include "kestrevane/parser/xlsx/xlsx_cell_overlay.h"

namespace kestrevane::parser::xlsx {

struct SparklineSource {
  std::string formula;  // [sheet!]cell or range
  std::string sqref;    // the cell that shows it
  bool operator==(const SparklineSource&) const = default;
};

struct SparklineGroup {
  std::string kind = "line";
  std::string display_empty = "zero";
  std::optional<std::string> color_rgb;
  std::optional<std::uint32_t> color_theme;
  double color_tint = 0.0;
  std::vector<SparklineSource> sparklines;
  bool operator==(const SparklineGroup&) const = default;
};

using SheetSparklines = std::map<CellCoordinate, model::Sparkline>;

// A data range covering more cells than this is left out: each cell is one value.
inline constexpr std::uint64_t kMaxSparklineCells = 1'048'576;

// Groups of one worksheet part in document order; an XML error keeps what came before.
std::vector<SparklineGroup> read_sparkline_groups(std::string_view sheet_xml);

// By sheet name; only sheets with a group.
std::map<std::string, std::vector<SparklineGroup>> scan_sparkline_groups(std::span<const std::uint8_t> bytes);

// By sheet name, the cells that show a line sparkline with at least two numbers.
std::map<std::string, SheetSparklines> build_sparkline_cells(
    const std::map<std::string, std::vector<SparklineGroup>>& groups, const Workbook& book);

}  // namespace kestrevane::parser::xlsx
