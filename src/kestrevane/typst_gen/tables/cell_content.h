// The content inside a cell's brackets: its blocks (with held-back floats and the cell
// paragraph layout), the sheet-cell graphics and the overflow of sheet text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/block.h"
#include "kestrevane/model/table.h"
#include "kestrevane/typst_gen/context.h"
#include "kestrevane/typst_gen/tables/placed_text.h"
#include "kestrevane/typst_gen/tables/table_state.h"

namespace kestrevane::typst_gen {

// Tables in cells nest at most this deep: each level costs the engine several levels of
// its show-rule depth, which ends at 14 tables as they are written. A deeper table is
// written as its cells' content, one after another.
inline constexpr std::uint64_t kMaxCellTableDepth = 12;

// `overhang` (pt) moves the content down when above 0.
ConvertOutcome<void> write_cell_blocks(std::string& out, std::span<const model::Block> blocks,
                                       TableCellState& state, TypstGenContext& context, double overhang);
bool hangul_bold_needs_clearing(const model::Run& run);

// The per-paragraph state the cell paragraph layout reads.
struct CellParagraphContext {
  std::optional<double> grid_line_pitch;
  bool pixel_snapped = false;
  double pixel_size = 1.0;
  std::optional<double> content_width;
  std::optional<CellFont> cell_font;
  NearestRuns nearest_runs;
  std::optional<std::span<const model::Run>> neighbour_runs;
  double cell_width = 0.0;
  double left_inset = 0.0;
  double right_inset = 0.0;
  std::uint8_t centring_parity = 2;
  PixelMetrics pixel_metrics;
  double default_tab_interval = 36.0;
  bool cjk_text_row = false;
  bool cjk_line_factor = false;
  bool bottom_in_fixed_row = false;
  bool in_text_frame = false;
  bool spill_content = false;
  bool several_paragraphs = false;
  bool alone_in_cell = false;  // the one block of its cell
  bool content_follows = false;
  bool line_boxes_allowed = false;
  bool slide_table = false;
  std::uint8_t vertical_alignment = 255;
};

MeasureSettings measure_settings(const CellParagraphContext& context);

ConvertOutcome<void> write_cell_paragraph(std::string& out, const model::Paragraph& paragraph,
                                          const CellParagraphContext& cell, TypstGenContext& context);
// A sheet cell's content rectangle (inside its inset) on a page whose rows and columns
// are fixed, from the table's top left corner; `table_width` is the whole table's.
struct PlacedCellBox {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  double table_width = 0.0;
  // The clipping box of spilled text instead, which the line fills from top to bottom.
  bool spilled = false;
};

// Writes the cell as its text placed in `box` (code mode, text edges at the baseline),
// where one unbroken line of one paragraph prints there exactly as the table's cell would
// print it; false, with nothing written, where it would not. Given `line`, a line whose
// widths are known is set there instead, for the caller to place.
ConvertOutcome<bool> write_placed_cell(std::string& out, std::span<const model::Block> blocks,
                                       const PlacedCellBox& box, double overhang, const TableCellState& state,
                                       TypstGenContext& context, std::optional<PlacedLine>* line = nullptr);
ConvertOutcome<bool> write_placed_cell_line(std::string& out, const model::Paragraph& paragraph,
                                            const PlacedCellBox& box, double overhang,
                                            const CellParagraphContext& cell, TypstGenContext& context,
                                            std::optional<PlacedLine>* line = nullptr);
// The trailing space of right-aligned sheet text, pt.
std::optional<double> right_trailing_pixel_adjustment(const model::ParagraphStyle& paragraph,
                                                      std::span<const model::Run> runs);
// The shift of centred sheet text onto the sheet's pixel grid, pt; none when not shifted.
std::optional<double> pixel_centring_shift(const model::ParagraphStyle& paragraph, std::span<const model::Run> runs,
                                           const CellParagraphContext& cell);
// The shift for text whose pixel-rounded width is `rounded_width` and whose exact end lies
// at `exact_end_width` (both in device pixels of `px` pt).
std::optional<double> pixel_centring_dx(const CellParagraphContext& cell, double px, double rounded_width,
                                        double exact_end_width);

// Sheet-cell graphics, placed so that they take no room in the cell's flow.
void write_cell_data_bar(std::string& out, const model::TableCell& cell, const model::Insets& insets,
                         const TableCellState& state, std::optional<double> row_height);
void write_cell_icon(std::string& out, const model::TableCell& cell, const model::Insets& insets);
void write_cell_sparkline(std::string& out, const model::TableCell& cell, const model::Insets& insets,
                          const TableCellState& state, TypstGenContext& context, std::optional<double> spanned_height,
                          std::optional<double> row_height);
// The raster of a sparkline, 8-bit RGB rows; none when it cannot be drawn within the
// program's picture limits.
struct SparklineRaster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;
};
std::optional<SparklineRaster> rasterise_sparkline(std::span<const std::optional<double>> values,
                                                   const model::Rgb& color, double width_px, double height_px);

struct ContentShift {
  double dx = 0.0;
  double dy = 0.0;
};
// Where spilled text stands in its cell: in a clipping box of `width` and the line's
// height, at the cell's bottom or middle, on the side its alignment names.
struct SpillGeometry {
  std::uint8_t alignment = 0;
  double width = 0.0;
  std::optional<double> line_height;
  bool bottom = false;  // else centred down the cell
};
SpillGeometry spill_geometry(const model::TableCell& cell, const model::Insets& table_padding,
                             std::uint8_t vertical_alignment, bool row_height_in_force, const TableCellState& state,
                             const TypstGenContext& context);
ConvertOutcome<void> write_spilled_cell_text(std::string& out, const model::TableCell& cell,
                                             const model::Insets& table_padding, std::uint8_t vertical_alignment,
                                             bool row_height_in_force, std::optional<ContentShift> shift,
                                             double overhang, TableCellState& state, TypstGenContext& context);

}  // namespace kestrevane::typst_gen
