// The fills and border lines of a sheet table whose every row top and column left is
// fixed, drawn apart from its cells on a layer under them: a border line that runs along
// a whole row or column is then one line instead of a piece in every cell.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrevane/model/table.h"
#include "kestrevane/typst_gen/tables/placed_text.h"

namespace kestrevane::typst_gen {

struct BorderBand;

// A cell's rectangle from the table's top left corner.
struct CellRect {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
};

struct LayerLine {
  bool vertical = false;
  double x = 0.0;  // of its start
  double y = 0.0;
  double length = 0.0;
  // Shared: a sheet's cells paint thousands of lines of a few strokes.
  std::shared_ptr<const std::string> stroke;
  bool joinable = false;  // solid: pieces end to end draw what one line draws
};

struct SheetLayer {
  std::span<const double> row_tops;      // from the table's top, one past the last row
  std::span<const double> column_lefts;  // one past the last column
  // How far past its grid lines a fill starts, as the engine's table fills are moved after
  // layout; it then ends a printer dot past the next ones.
  std::optional<double> fill_inset;
  double fill_reach = 72.0 / 600.0;
  std::string fills;
  std::vector<LayerLine> lines;
  // Cells of one plain line are placed over the layer instead of laid out in the table:
  // their text in code mode, each baseline at its own offset.
  bool places_text = false;
  PlacedText placed_text;
  std::size_t table_cells = 0;  // cells the table still holds content for
  // The stroke last written: a sheet's cells mostly share one.
  std::optional<model::LineStyle> last_side;
  std::shared_ptr<const std::string> last_stroke;
};

// `column_widths` summed over the span, as the engine's table sums them.
CellRect layer_cell_rect(const SheetLayer& layer, std::span<const double> column_widths, std::size_t top_row,
                         std::size_t column, std::uint64_t col_span, double height);

// `fill` is the "fill: …" argument.
void add_layer_fill(SheetLayer& layer, const CellRect& rect, const std::string& fill);

// The lines a cell's band paints with painted lines (paint mode 1) in a row of fixed
// height, at `pixel` pt a device pixel, the cell's content inset by `insets`.
void add_layer_band(SheetLayer& layer, const CellRect& rect, const model::Insets& insets, const BorderBand& band,
                    double pixel);

// The layer as markup: the fills in cell order, then the lines, joined into one curve
// where every line of the table shares one solid stroke.
std::string write_sheet_layer(const SheetLayer& layer);

}  // namespace kestrevane::typst_gen
