// Measured line metrics of cell text: from the font's own metrics in ordinary tables,
// against the device-pixel grid with per-font pixel tables in sheet tables.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrevane/model/block.h"
#include "kestrevane/model/table.h"

namespace kestrevane::typst_gen {

struct CellTextMetrics {
  double top = 0.0;       // em above the baseline
  double bottom = 0.0;    // em below it
  double leading = 0.0;   // pt left over below the text
  double size = 0.0;      // pt
  double overhang = 0.0;  // pt the text falls short of the bottom inset (bottom-aligned pixel path)
};

struct PixelMetrics {
  double spanned_height = 0.0;
  double top_inset = 0.0;
  double bottom_inset = 0.0;
  double min_descent_px = std::numeric_limits<double>::quiet_NaN();
  bool centred_row_span = false;
  std::uint8_t mode = 2;  // 2: none; odd adds a pixel to the bottom descent
};

struct CellFont {
  std::string family;
  double size = 0.0;
};

struct MeasureSettings {
  std::optional<double> grid_line_pitch;
  bool cjk_text_row = false;
  bool cjk_line_factor = false;
  std::uint8_t vertical_alignment = 255;
  bool bottom_in_fixed_row = false;
  std::optional<CellFont> cell_font;
  PixelMetrics pixel_metrics;
  bool pixel_snapped = false;
  double pixel_size = 1.0;
  bool in_text_frame = false;
  bool slide_table = false;
};

std::optional<CellTextMetrics> measure_cell_text(std::span<const model::Run> runs,
                                                 const model::ParagraphStyle& paragraph,
                                                 const MeasureSettings& settings);

struct CellMeasureMemo;

// While one is open on this thread, measure_cell_text keeps its last few answers for text
// without CJK, which depend on the runs' families and sizes alone: a sheet asks the same
// of every cell of a column, several times a cell.
class CellMeasureMemoScope {
 public:
  CellMeasureMemoScope();
  CellMeasureMemoScope(const CellMeasureMemoScope&) = delete;
  CellMeasureMemoScope& operator=(const CellMeasureMemoScope&) = delete;
  ~CellMeasureMemoScope();

 private:
  std::unique_ptr<CellMeasureMemo> memo_;
  CellMeasureMemo* outer_ = nullptr;
};

// Borrowed runs of another block, or one new empty run in the default style.
using NearestRuns = std::variant<std::monostate, std::span<const model::Run>, std::vector<model::Run>>;
NearestRuns nearest_runs_for_metrics(std::span<const model::Block> blocks, std::size_t index,
                                     const std::optional<model::TextStyle>& default_style, bool allow_after);
// What an empty cell paragraph is measured by: Word sizes it by its own mark, whatever text
// stands beside it; one without a mark style takes its neighbours' runs.
NearestRuns empty_cell_paragraph_runs(std::span<const model::Block> blocks, std::size_t index,
                                      const std::optional<model::TextStyle>& mark_style, bool allow_after);
std::span<const model::Run> nearest_runs_view(const NearestRuns& runs);
std::optional<std::span<const model::Run>> previous_paragraph_runs(std::span<const model::Block> blocks,
                                                                   std::size_t index);
std::optional<std::span<const model::Run>> next_paragraph_runs(std::span<const model::Block> blocks,
                                                               std::size_t index);
const model::Run* metrics_font_run(std::span<const model::Run> runs);

// Line height in device pixels of a known font at a standard pixel size.
std::optional<double> known_font_size_metric(std::string_view family, double pixel_size);
// Excel's printed pitch of wrapped lines in pt for a font of `size` pt, at print scale 1;
// none when the family's vertical metrics are unknown.
std::optional<double> excel_line_pitch(std::string_view family, double size);
// What Excel prints below the baseline of a font of `size` printed pt, in pt, on a page
// `scaled` or not; none when the family's vertical metrics are unknown.
std::optional<double> excel_printed_descent(std::string_view family, double size, bool scaled = false);
// Bottom descent in device pixels from the descent table.
std::optional<double> known_font_descent(std::string_view family, double pixel_size);

// Rows from `start` (at least one); none when one is missing or has no fixed height.
std::optional<double> spanned_row_height(std::span<const model::TableRow> rows, std::size_t start,
                                         std::uint64_t span, bool enabled);
model::Insets cell_text_insets(const model::TableCell& cell, const model::Insets& table_padding);
// The widest top (or bottom) side the row's cells state, 0 where none; double lines, which
// their own painter places, count only when `with_double`.
double widest_row_side(const model::TableRow& row, bool top, bool with_double = true);
std::vector<double> stroke_line_offsets(double width, model::DashStyle dash);

// One printer dot at 600 to the inch, the grain of Excel's printed lines and fills.
inline constexpr double kSheetDot = 72.0 / 600.0;
// Excel centres a border line, and starts a fill, 4 dots past the grid line at any scale.
inline constexpr double kSheetLineInset = 4 * kSheetDot;
// Excel centres a line of text 8 dots right of its column's middle, at any size and scale,
// whether it fits the column or spills past it.
inline constexpr double kSheetCentredLineOffset = 8 * kSheetDot;
struct SheetLineStrand {
  double offset = 0.0;  // of its middle from the grid line
  double width = 0.0;
};
// The strands of a sheet border at print scale `m`: each 8 dots a point of the side's width
// at the scale, in whole dots, as Excel prints thin lines 0.96 pt and medium ones 1.92 pt wide
// (0.72 pt at 72 %); a double line's two strands stand a scaled point either side.
std::vector<SheetLineStrand> sheet_line_strands(const model::LineStyle& side, double m);

bool text_has_cjk(std::string_view text);
const model::Run* cjk_run_with_family(const model::Run& run);
bool block_contains_cjk(const model::Block& block);
bool block_uses_cjk_font(const model::Block& block);

// The paragraph of a Paragraph or CaptionParagraph block.
const model::Paragraph* block_paragraph(const model::Block& block);

}  // namespace kestrevane::typst_gen
