#include "kestrevane/typst_gen/tables/sheet_layer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/tables/cell_metrics.h"
#include "kestrevane/typst_gen/tables/cell_strokes.h"
#include "kestrevane/typst_gen/tables/table_writer.h"

namespace kestrevane::typst_gen {
namespace {

// The fill widening compares positions in raw units of 1/127 pt with the table's origin.
bool at_table_edge(double position) { return std::abs(position * 127.0) < 0.0001; }

void add_line(SheetLayer& layer, bool vertical, double x, double y, double length, const model::LineStyle& side) {
  const bool solid = side.dash == model::DashStyle::Solid || side.dash == model::DashStyle::Double ||
                     side.dash == model::DashStyle::SolidAlt;
  const bool finite = std::isfinite(x) && std::isfinite(y) && std::isfinite(length);
  if (layer.last_side != side) {
    layer.last_stroke = format_border_stroke(side);
    layer.last_side = side;
  }
  layer.lines.push_back({vertical, x, y, length, layer.last_stroke, solid && finite});
}

// How far the end of a line turned by 90 degrees strays off the vertical, per point of
// length: the engine turns it by the angle's cosine.
constexpr double kUprightDrift = 6.123233995736766e-17;

// Cell pieces as the cell painters write them. The rasteriser snaps an upright line to the
// pixel grid only where that drift vanishes beside its position; a joined line is drawn
// exactly upright, so it is joined only where every piece was snapped.
void write_line(std::string& out, const LayerLine& line) {
  out += "place(top + left, dx: " + pt(line.x) + ", dy: " + pt(line.y) + ", line(length: " + pt(line.length) +
         ", angle: " + (line.vertical ? "90deg" : "0deg") + ", stroke: " + line.stroke + "))\n";
}

// The joined lines of one stroke as one curve: one shape for the engine to lay out and the
// PDF to draw, where a line each made the layer a tenth of a long sheet's work.
void write_joined_lines(std::string& out, const std::vector<LayerLine>& lines) {
  if (lines.empty()) return;
  out += "place(top + left, curve(stroke: " + lines.front().stroke;
  for (const LayerLine& line : lines) {
    const double x = line.vertical ? line.x : line.x + line.length;
    const double y = line.vertical ? line.y + line.length : line.y;
    out += ", curve.move((" + short_pt(line.x) + ", " + short_pt(line.y) + ")), curve.line((" + short_pt(x) + ", " +
           short_pt(y) + "))";
  }
  out += "))\n";
}

bool one_solid_stroke(const std::vector<LayerLine>& lines) {
  return std::all_of(lines.begin(), lines.end(), [&](const LayerLine& line) {
    return line.joinable && line.stroke == lines.front().stroke;
  });
}

// Where the line stands on the page is what the rasteriser sees.
bool snapped_upright(const LayerLine& line, double page_left) {
  const double x = page_left + line.x;
  return x > 0 && x + line.length * kUprightDrift == x;
}

struct Joined {
  std::vector<LayerLine> pieces;  // as the cells paint them
  std::vector<LayerLine> lines;   // joined
};

// Lines on one edge that overlap or touch become one line: every horizontal one, and the
// upright ones of an edge whose every piece is snapped.
Joined join_lines(const std::vector<LayerLine>& lines, double page_left) {
  std::map<double, bool> upright_edges;  // x to whether every piece there is snapped
  for (const LayerLine& line : lines) {
    if (!line.vertical) continue;
    const auto at = upright_edges.try_emplace(line.x, true).first;
    at->second = at->second && snapped_upright(line, page_left);
  }
  // (upright, edge, start) to the furthest end.
  std::map<std::tuple<bool, double, double>, double> ends;
  Joined out;
  for (const LayerLine& line : lines) {
    if (line.vertical && !upright_edges[line.x]) {
      out.pieces.push_back(line);
      continue;
    }
    const double edge = line.vertical ? line.x : line.y;
    const double start = line.vertical ? line.y : line.x;
    const auto [at, added] = ends.try_emplace({line.vertical, edge, start}, start + line.length);
    if (!added) at->second = std::max(at->second, start + line.length);
  }
  std::optional<LayerLine> open;
  for (const auto& [key, end] : ends) {
    const auto& [vertical, edge, start] = key;
    if (open && open->vertical == vertical && (vertical ? open->x : open->y) == edge) {
      const double open_start = vertical ? open->y : open->x;
      if (start <= open_start + open->length) {
        open->length = std::max(open->length, end - open_start);
        continue;
      }
    }
    if (open) out.lines.push_back(*open);
    open = lines.front();
    open->vertical = vertical;
    open->x = vertical ? edge : start;
    open->y = vertical ? start : edge;
    open->length = end - start;
  }
  if (open) out.lines.push_back(*open);
  return out;
}

}  // namespace

CellRect layer_cell_rect(const SheetLayer& layer, std::span<const double> column_widths, std::size_t top_row,
                         std::size_t column, std::uint64_t col_span, double height) {
  CellRect rect;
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
  if (layer.fill_overlap) {
    const double h = *layer.fill_overlap;
    width += h;
    height += h;
    if (at_table_edge(x)) {
      x += h;
      width -= h;
    }
    if (at_table_edge(y)) {
      y += h;
      height -= h;
    }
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
  const double across = inner_width + round3(L + R + m);
  const double down = round3(rect.height + m);
  const auto scaled = [&](const model::LineStyle& side) {
    model::LineStyle copy = side;
    copy.width = side.width * m;
    return copy;
  };
  if (band.top) {
    for (const double o : stroke_line_offsets(band.top->width, band.top->dash)) {
      add_line(layer, false, left + round3(-L), top + round3(o * m - T), across, scaled(*band.top));
    }
  }
  if (band.bottom) {
    for (const double o : stroke_line_offsets(band.bottom->width, band.bottom->dash)) {
      add_line(layer, false, left + round3(-L), top + inner_height + round3(o * m + B), across, scaled(*band.bottom));
    }
  }
  if (band.left) {
    for (const double o : stroke_line_offsets(band.left->width, band.left->dash)) {
      add_line(layer, true, left + round3(o * m - L), top + round3(-T), down, scaled(*band.left));
    }
  }
  if (band.right) {
    for (const double o : stroke_line_offsets(band.right->width, band.right->dash)) {
      add_line(layer, true, left + inner_width + round3(o * m + R), top + round3(-T), down, scaled(*band.right));
    }
  }
}

std::string write_sheet_layer(const SheetLayer& layer) {
  std::string out = layer.fills;
  if (layer.lines.empty()) return out;
  // Lines of several strokes keep the order the cells paint them in, where they cross.
  if (!one_solid_stroke(layer.lines)) {
    for (const LayerLine& line : layer.lines) write_line(out, line);
    return out;
  }
  const Joined joined = join_lines(layer.lines, layer.page_left);
  for (const LayerLine& line : joined.pieces) write_line(out, line);
  write_joined_lines(out, joined.lines);
  return out;
}

}  // namespace kestrevane::typst_gen
