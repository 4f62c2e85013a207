/*
 * Gathers a sheet table's fills as finished markup and its border strands as line records, then
 * writes both as one layer. A cell's rectangle comes from layer_cell_rect and goes to
 * add_layer_fill and add_layer_band; write_sheet_layer comes last, once the cells have added their
 * parts. Lines are kept as records because only the full set shows whether they share one solid
 * stroke: if so they are joined into a single curve, otherwise they are written one by one in the
 * order added.
 */
#include "kestrevane/typst_gen/tables/sheet_layer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/tables/cell_metrics.h"
#include "kestrevane/typst_gen/tables/cell_strokes.h"
#include "kestrevane/typst_gen/tables/kept_numbers.h"
#include "kestrevane/typst_gen/tables/table_writer.h"

namespace kestrevane::typst_gen {
namespace {

// Consecutive lines of one style share a single stroke text through last_side and last_stroke. An
// empty last_side differs from any style, so the first line formats its own.
void add_line(SheetLayer& layer, bool vertical, double x, double y, double length, const model::LineStyle& side) {
  const bool solid = side.dash == model::DashStyle::Solid || side.dash == model::DashStyle::Double ||
                     side.dash == model::DashStyle::SolidAlt;
  // A line with a non-finite number is still added, but it is not joinable, so the whole layer is
  // written line by line. That keeps NaN out of the ordered keys in join_lines.
  const bool finite = std::isfinite(x) && std::isfinite(y) && std::isfinite(length);
  if (layer.last_side != side) {
    layer.last_stroke = std::make_shared<const std::string>(format_border_stroke(side));
    layer.last_side = side;
  }
  layer.lines.push_back({vertical, x, y, length, layer.last_stroke, solid && finite});
}

// Upright lines name their end: turned by 90 degrees they would stray off the vertical.
void write_line(std::string& out, const LayerLine& line) {
  out += "place(top + left, dx: " + pt(line.x) + ", dy: " + pt(line.y) + ", line(";
  out += line.vertical ? "end: (0pt, " + pt(line.length) + ")" : "length: " + pt(line.length);
  out += ", stroke: " + *line.stroke + "))\n";
}

// The joined lines of one stroke as one curve: one shape for the engine to lay out and the
// PDF to draw, where a line each made the layer a tenth of a long sheet's work.
void write_joined_lines(std::string& out, const std::vector<LayerLine>& lines) {
  if (lines.empty()) return;
  const auto position = [&](double value) {
    out += kept_short_num(value);
    out += "pt";
  };
  out += "place(top + left, curve(stroke: " + *lines.front().stroke;
  for (const LayerLine& line : lines) {
    const double x = line.vertical ? line.x : line.x + line.length;
    const double y = line.vertical ? line.y + line.length : line.y;
    out += ", curve.move((";
    position(line.x);
    out += ", ";
    position(line.y);
    out += ")), curve.line((";
    position(x);
    out += ", ";
    position(y);
    out += "))";
  }
  out += "))\n";
}

// The pointer test settles most pairs cheaply. The text must be compared too, since the cache
// holds one stroke: styles A, B, A give two separate strings for A.
bool one_solid_stroke(const std::vector<LayerLine>& lines) {
  return std::all_of(lines.begin(), lines.end(), [&](const LayerLine& line) {
    return line.joinable && (line.stroke == lines.front().stroke || *line.stroke == *lines.front().stroke);
  });
}

// Lines on one edge that overlap or touch become one line.
std::vector<LayerLine> join_lines(const std::vector<LayerLine>& lines) {
  // (upright, edge, start) to the furthest end.
  std::map<std::tuple<bool, double, double>, double> ends;
  std::vector<LayerLine> out;
  for (const LayerLine& line : lines) {
    const double edge = line.vertical ? line.x : line.y;
    const double start = line.vertical ? line.y : line.x;
    // Two lines with the same start keep the further end, so a duplicate adds nothing.
    const auto [at, added] = ends.try_emplace({line.vertical, edge, start}, start + line.length);
    if (!added) at->second = std::max(at->second, start + line.length);
  }
  std::optional<LayerLine> open;
  // The map's order puts level lines before upright ones, then sorts by edge and start, so a piece
  // need only be compared with the one still open.
  for (const auto& [key, end] : ends) {
    const auto& [vertical, edge, start] = key;
    if (open && open->vertical == vertical && (vertical ? open->x : open->y) == edge) {
      const double open_start = vertical ? open->y : open->x;
      // With an open line from 0 to 10, a piece from 10 to 25 touches it and stretches it to 25;
      // one starting at 30 closes it and opens another.
      if (start <= open_start + open->length) {
        open->length = std::max(open->length, end - open_start);
        continue;
      }
    }
    if (open) out.push_back(*open);
    // The copy brings along the stroke, which is right only because the caller has checked that
    // the lines share one.
    open = lines.front();
    open->vertical = vertical;
    open->x = vertical ? edge : start;
    open->y = vertical ? start : edge;
    open->length = end - start;
  }
  if (open) out.push_back(*open);
  return out;
}

}  // namespace

CellRect layer_cell_rect(const SheetLayer& layer, std::span<const double> column_widths, std::size_t top_row,
                         std::size_t column, std::uint64_t col_span, double height) {
  CellRect rect;
  // Indices past the end fall back to the last edge. Both spans need at least one entry, as size()
  // - 1 wraps on an empty one.
  rect.x = layer.column_lefts[std::min(column, layer.column_lefts.size() - 1)];
  rect.y = layer.row_tops[std::min(top_row, layer.row_tops.size() - 1)];
  for (std::uint64_t c = 0; c < col_span && column + c < column_widths.size(); ++c) {
    rect.width += finite_or(column_widths[column + c], 0.0);
  }
  rect.height = height;
  return rect;
}

void add_layer_fill(SheetLayer& layer, const CellRect& rect, const std::string& fill) {
  double x = rect.x, y = rect.y, width = rect.width, height = rect.height;
  // Without an inset the rectangle is drawn as given and fill_reach goes unused. With one, a width
  // of 50 becomes 50.12 at the default reach.
  if (layer.fill_inset) {
    x += *layer.fill_inset;
    y += *layer.fill_inset;
    width += layer.fill_reach;
    height += layer.fill_reach;
  }
  layer.fills += "place(top + left, dx: " + short_pt(x) + ", dy: " + short_pt(y) + ", rect(width: " + short_pt(width) +
                 ", height: " + short_pt(height) + ", stroke: none, " + fill + "))\n";
}

void add_layer_band(SheetLayer& layer, const CellRect& rect, const model::Insets& insets, const BorderBand& band,
                    double pixel) {
  if (band.nothing_to_paint) return;
  const double m = pixel;
  const double L = insets.left, T = insets.top, R = insets.right, B = insets.bottom;
  // The cell's content box, where the cell painters anchor their lines.
  const double left = rect.x + L;
  const double top = rect.y + T;
  const double inner_width = rect.width - (L + R);
  const double inner_height = rect.height - (T + B);
  // A line runs as far as a fill does: from 4 dots past the grid to one dot past the next.
  const double across = inner_width + round3(L + R + kSheetDot);
  const double down = round3(rect.height + kSheetDot);
  const auto strand_style = [](const model::LineStyle& side, const SheetLineStrand& strand) {
    model::LineStyle copy = side;
    copy.width = strand.width;
    return copy;
  };
  if (band.top) {
    for (const SheetLineStrand& s : sheet_line_strands(*band.top, m)) {
      // With rect.x at 100 and L at 2, left is 102 and the correction takes the 2 off again, so
      // the line starts at 100 + kSheetLineInset.
      add_line(layer, false, left + round3(kSheetLineInset - L), top + round3(s.offset - T), across,
               strand_style(*band.top, s));
    }
  }
  if (band.bottom) {
    for (const SheetLineStrand& s : sheet_line_strands(*band.bottom, m)) {
      add_line(layer, false, left + round3(kSheetLineInset - L), top + inner_height + round3(s.offset + B), across,
               strand_style(*band.bottom, s));
    }
  }
  if (band.left) {
    for (const SheetLineStrand& s : sheet_line_strands(*band.left, m)) {
      add_line(layer, true, left + round3(s.offset - L), top + round3(kSheetLineInset - T), down,
               strand_style(*band.left, s));
    }
  }
  if (band.right) {
    for (const SheetLineStrand& s : sheet_line_strands(*band.right, m)) {
      add_line(layer, true, left + inner_width + round3(s.offset + R), top + round3(kSheetLineInset - T), down,
               strand_style(*band.right, s));
    }
  }
}

std::string write_sheet_layer(const SheetLayer& layer) {
  // The fills go first so that the border lines lie over them.
  std::string out = layer.fills;
  if (layer.lines.empty()) return out;
  // Lines of several strokes keep the order the cells paint them in, where they cross.
  if (!one_solid_stroke(layer.lines)) {
    for (const LayerLine& line : layer.lines) write_line(out, line);
    return out;
  }
  write_joined_lines(out, join_lines(layer.lines));
  return out;
}

}  // namespace kestrevane::typst_gen
