/*
 * Appends a shape's interior paint, as Typst text, to a call the caller has already opened.
 * write_shape_fill picks one paint in a fixed order: a pattern that has a drawing, then a gradient
 * with stops, then the solid colour. The predicates it branches on are exported too, so a caller's
 * test agrees with the text written. Gradients are first turned into an ordered stop list running
 * from 0% to 100%, then written as linear or radial. Patterns look up a table row by preset number
 * and draw a single tile that the engine repeats. No state is kept between calls.
 */
#include "kestrevane/typst_gen/shapes/shape_fill.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/shapes/shape_stroke.h"

namespace kestrevane::typst_gen::shapes {

namespace {

// How the foreground of a tile is drawn; rows of the table share a family and differ in size or
// width. The switch in draw has no default, so a new family needs a case there or its tile shows
// the background alone.
enum class Family : std::uint8_t {
  PercentDots,
  Horizontal,
  Vertical,
  HorizontalDashed,
  VerticalDashed,
  Cross,  // horizontal, then vertical
  DownDiagonal,
  UpDiagonal,
  DownDiagonalDashed,
  UpDiagonalDashed,
  DiagonalCross,  // down, then up
  Check,
  Dot,
  Brick,
  DiagonalBrick,
  SolidDiamond,
  OutlinedDiamond,
  Weave,
  Chevron,
};

// One preset's tile: the edge of the square in pt, the drawing, and a width whose meaning depends
// on the family. Families whose drawing does not read the width carry 0 here.
struct PatternRow {
  double size;
  Family family;
  double width;  // line width, dot radius or percentage
};

// Indexed directly by the preset number, so the order of the rows is part of the data: inserting
// or moving one changes the drawing of the presets after it.
constexpr std::array<PatternRow, 54> kPatterns{{
    {4, Family::PercentDots, 5},    {4, Family::PercentDots, 10},   {4, Family::PercentDots, 20},
    {4, Family::PercentDots, 25},   {4, Family::PercentDots, 30},   {4, Family::PercentDots, 40},
    {4, Family::PercentDots, 50},   {4, Family::PercentDots, 60},   {4, Family::PercentDots, 70},
    {4, Family::PercentDots, 75},   {4, Family::PercentDots, 80},   {4, Family::PercentDots, 90},
    {4, Family::Horizontal, 0.75},  // horz
    {4, Family::Vertical, 0.75},
    {2.72, Family::Horizontal, 0.24},  // ltHorz
    {2.72, Family::Vertical, 0.24},
    {4, Family::Horizontal, 1.5},  // dkHorz
    {4, Family::Vertical, 1.5},
    {2, Family::Horizontal, 0.75},  // narHorz
    {2, Family::Vertical, 0.75},
    {4, Family::HorizontalDashed, 0.75},  // dashHorz
    {4, Family::VerticalDashed, 0.75},
    {4, Family::Cross, 0.75},         // cross
    {4, Family::DownDiagonal, 0.75},  // dnDiag
    {4, Family::UpDiagonal, 0.75},
    {2.72, Family::DownDiagonal, 0.24},  // ltDnDiag
    {2.72, Family::UpDiagonal, 0.24},
    {4, Family::DownDiagonal, 1.5},  // dkDnDiag
    {4, Family::UpDiagonal, 1.5},
    {8, Family::DownDiagonal, 1},  // wdDnDiag
    {8, Family::UpDiagonal, 1},
    {4, Family::DownDiagonalDashed, 0.75},  // dashDnDiag
    {4, Family::UpDiagonalDashed, 0.75},
    {4, Family::DiagonalCross, 0.75},  // diagCross
    {4, Family::Check, 0},             // smCheck
    {8, Family::Check, 0},
    {4, Family::Cross, 0.75},  // smGrid
    {8, Family::Cross, 0.75},
    {4, Family::Dot, 0.5},  // dotGrid
    {4, Family::Dot, 0.5},  // smConfetti
    {8, Family::Dot, 1},    // lgConfetti
    {8, Family::Brick, 0.75},
    {8, Family::DiagonalBrick, 0.75},
    {8, Family::SolidDiamond, 0},
    {8, Family::OutlinedDiamond, 0},  // openDmnd
    {8, Family::OutlinedDiamond, 0},  // dotDmnd
    {8, Family::Cross, 0.75},         // plaid
    {8, Family::Dot, 1},              // sphere
    {8, Family::Weave, 1},
    {8, Family::Dot, 0.5},  // divot
    {8, Family::Chevron, 0},  // shingle
    {8, Family::Chevron, 0},  // wave
    {8, Family::DiagonalCross, 0.75},  // trellis
    {8, Family::Chevron, 0},           // zigZag
}};

// The order in which the 4 × 4 cells of a percentage tile fill up, as (x, y) in pt. A tile takes a
// prefix of the list, so a denser preset keeps the dots of a lighter one. The first eight cells
// have an even x + y, which makes the 50% tile a checkerboard.
constexpr std::array<std::array<int, 2>, 16> kDotCells{{{0, 0}, {2, 2}, {2, 0}, {0, 2}, {1, 1}, {3, 3}, {3, 1}, {1, 3},
                                                        {1, 0}, {3, 2}, {3, 0}, {1, 2}, {0, 1}, {2, 3}, {2, 1}, {0, 3}}};

// Line ends as fractions of the tile, so the same pair serves each tile size. They lie on the
// tile's border, which lets the line run on into the neighbouring tile; y grows downwards.
constexpr const char* kHorizontal[2] = {"(0%, 50%)", "(100%, 50%)"};
constexpr const char* kVertical[2] = {"(50%, 0%)", "(50%, 100%)"};
constexpr const char* kDown[2] = {"(0%, 0%)", "(100%, 100%)"};
constexpr const char* kUp[2] = {"(0%, 100%)", "(100%, 0%)"};

void line(std::string& out, const char* const (&ends)[2], double width, const std::string& fg) {
  out += "#place(line(start: " + std::string(ends[0]) + ", end: " + ends[1] + ", stroke: " + pt(width) + " + " + fg +
         "))";
}

// A dash pattern needs the dictionary form of a stroke, as the short "width + colour" form has no
// place for one.
void dashed_line(std::string& out, const char* const (&ends)[2], double width, const std::string& fg) {
  out += "#place(line(start: " + std::string(ends[0]) + ", end: " + ends[1] + ", stroke: (paint: " + fg +
         ", thickness: " + pt(width) + ", dash: \"dashed\")))";
}

// The corners sit on the middles of the tile's edges, so neighbouring diamonds touch at their
// tips. Fill and stroke are finished Typst values, "none" included.
void diamond(std::string& out, double s, const std::string& fill, const std::string& stroke) {
  const double h = s / 2;
  out += "#place(polygon((" + pt(h) + ", 0pt), (" + pt(s) + ", " + pt(h) + "), (" + pt(h) + ", " + pt(s) +
         "), (0pt, " + pt(h) + "), fill: " + fill + ", stroke: " + stroke + "))";
}

void draw(std::string& out, const PatternRow& row, const std::string& fg) {
  const double s = row.size;
  const double h = s / 2;
  switch (row.family) {
    case Family::PercentDots: {
      // Sixteenths of the tile to fill, in integer arithmetic: 16 × percentage / 100, where the
      // added 48 rounds to about the nearest dot. 40% gives 688 and so 6 dots, 75% gives 1248 and
      // so 12. The bounds keep at least one dot and never more than the 16 cells listed.
      const int v = 16 * static_cast<int>(row.width) + 48;
      const int n = v < 100 ? 1 : std::min(v / 100, 16);
      for (int i = 0; i < n; ++i) {
        out += "#place(dx: " + std::to_string(kDotCells[i][0]) + "pt, dy: " + std::to_string(kDotCells[i][1]) +
               "pt, rect(width: 1pt, height: 1pt, fill: " + fg + ", stroke: none))";
      }
      return;
    }
    case Family::Horizontal: line(out, kHorizontal, row.width, fg); return;
    case Family::Vertical: line(out, kVertical, row.width, fg); return;
    case Family::HorizontalDashed: dashed_line(out, kHorizontal, row.width, fg); return;
    case Family::VerticalDashed: dashed_line(out, kVertical, row.width, fg); return;
    case Family::Cross:
      line(out, kHorizontal, row.width, fg);
      line(out, kVertical, row.width, fg);
      return;
    case Family::DownDiagonal: line(out, kDown, row.width, fg); return;
    case Family::UpDiagonal: line(out, kUp, row.width, fg); return;
    case Family::DownDiagonalDashed: dashed_line(out, kDown, row.width, fg); return;
    case Family::UpDiagonalDashed: dashed_line(out, kUp, row.width, fg); return;
    case Family::DiagonalCross:
      line(out, kDown, row.width, fg);
      line(out, kUp, row.width, fg);
      return;
    case Family::Check:
      // Two squares of half the tile on its falling diagonal; the other two quarters stay
      // background, and repetition completes the board.
      out += "#place(dx: 0pt, dy: 0pt, rect(width: " + pt(h) + ", height: " + pt(h) + ", fill: " + fg +
             ", stroke: none))";
      out += "#place(dx: " + pt(h) + ", dy: " + pt(h) + ", rect(width: " + pt(h) + ", height: " + pt(h) +
             ", fill: " + fg + ", stroke: none))";
      return;
    case Family::Dot:
      // The offset places the circle's bounding box, so the radius is taken off the half size to
      // centre the dot: size 4 and radius 0.5 give 1.5pt.
      out += "#place(dx: " + pt(h - row.width) + ", dy: " + pt(h - row.width) + ", circle(radius: " + pt(row.width) +
             ", fill: " + fg + ", stroke: none))";
      return;
    case Family::Brick: {
      constexpr const char* top[2] = {"(0%, 0%)", "(100%, 0%)"};
      constexpr const char* middle[2] = {"(0%, 50%)", "(100%, 50%)"};
      line(out, top, row.width, fg);
      line(out, middle, row.width, fg);
      out += "#place(line(start: (" + pt(h) + ", 0pt), end: (" + pt(h) + ", " + pt(h) + "), stroke: 0.75pt + " + fg +
             "))";
      return;
    }
    case Family::DiagonalBrick: {
      constexpr const char* joint[2] = {"(50%, 0%)", "(100%, 50%)"};
      line(out, kDown, row.width, fg);
      line(out, joint, row.width, fg);
      return;
    }
    case Family::SolidDiamond: diamond(out, s, fg, "none"); return;
    case Family::OutlinedDiamond: diamond(out, s, "none", "0.75pt + " + fg); return;
    case Family::Weave: {
      constexpr const char* across[2] = {"(0%, 25%)", "(100%, 25%)"};
      constexpr const char* down[2] = {"(25%, 0%)", "(25%, 100%)"};
      line(out, across, row.width, fg);
      line(out, down, row.width, fg);
      return;
    }
    case Family::Chevron:
      // The peak starts and ends at half height on the tile's sides, so repeated tiles join into
      // one zigzag. For size 8 it runs (0, 4), (4, 0), (8, 4).
      out += "#place(curve(stroke: 0.75pt + " + fg + ", fill: none, curve.move((0pt, " + pt(h) + ")), curve.line((" +
             pt(h) + ", 0pt)), curve.line((" + pt(s) + ", " + pt(h) + "))))";
      return;
  }
}

double finite_or(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// The engine stretches a radial gradient with its box, as the slide program spreads a path
// gradient over the shape's box. The first stop sits at the focus rectangle's centre; a
// circle ends at the farthest corner, a rectangle or outline at the farthest edge, which
// the engine can only draw as an ellipse through those edges' middles.
void write_radial_geometry(std::string& out, const model::GradientPath& path) {
  // The four values are insets from their own edges, which is why right and bottom are subtracted
  // from 1. One that is not finite counts as 0.5, and insets of 0.5 all round put the focus in the
  // middle of the box.
  const double left = std::clamp(finite_or(path.left, 0.5), -10.0, 10.0);
  const double right = 1.0 - std::clamp(finite_or(path.right, 0.5), -10.0, 10.0);
  const double top = std::clamp(finite_or(path.top, 0.5), -10.0, 10.0);
  const double bottom = 1.0 - std::clamp(finite_or(path.bottom, 0.5), -10.0, 10.0);
  const double cx = (left + right) / 2.0;
  const double cy = (top + bottom) / 2.0;
  // Distance from the centre to the farther side on each axis, as a fraction of the box. A focus
  // at (0.5, 0.5) gives 0.5 and 0.5, so a circle gets radius 70.7% and the other kinds 50%; a
  // focus in the corner (0, 0) gives 141.4% and 100%.
  const double dx = std::max(std::abs(cx), std::abs(1.0 - cx));
  const double dy = std::max(std::abs(cy), std::abs(1.0 - cy));
  const double radius = path.kind == 0 ? std::hypot(dx, dy) : std::max(dx, dy);
  // Rounds to a tenth of a percent: 0.70711 becomes 70.7%.
  const auto percent = [](double v) { return num(std::round(v * 1000.0) / 10.0) + "%"; };
  out += ", center: (" + percent(cx) + ", " + percent(cy) + "), radius: " + percent(std::max(radius, 0.001));
}

}  // namespace

void write_fill_paint(std::string& out, const model::Rgb& color, std::optional<double> opacity) {
  out += ", fill: " + paint_text(color, opacity);
}

// An empty stop list writes nothing, so a caller must not have written ", fill: " before it. The
// angle counts for a linear gradient alone; a path makes the gradient radial.
void write_gradient_paint(std::string& out, std::span<const model::GradientStop> stops, double angle,
                          std::optional<double> opacity, const std::optional<model::GradientPath>& path) {
  if (stops.empty()) return;
  const auto stop_paint = [&](const model::GradientStop& stop) {
    std::optional<double> stop_opacity = opacity;
    // A stop's own alpha is multiplied by the shape's opacity: 0.5 and 0.5 give 0.25. An alpha
    // that is missing or not finite leaves the shape's opacity as it is, and with neither the
    // colour is written without alpha.
    if (stop.alpha && std::isfinite(*stop.alpha)) stop_opacity = *stop.alpha * opacity.value_or(1.0);
    return paint_text(stop.color, stop_opacity);
  };
  // The engine refuses a gradient of fewer than two stops, so a lone stop becomes a plain colour.
  if (stops.size() == 1) {
    out += stop_paint(stops.front());
    return;
  }
  // A NaN position would break the ordering the sort relies on; it sorts, as it is
  // written, as 0.
  std::vector<model::GradientStop> sorted(stops.begin(), stops.end());
  for (auto& stop : sorted) {
    if (std::isnan(stop.position)) stop.position = 0.0;
  }
  // The sort must be stable: two stops at one position form a hard colour change, and swapping
  // them would reverse its sides.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const model::GradientStop& a, const model::GradientStop& b) { return a.position < b.position; });
  // Before its first stop and past its last the gradient keeps their colours; the engine
  // asks for stops at both ends.
  if (sorted.front().position > 0.005) {
    // A copy is added rather than the first stop moved, so the flat stretch before it survives.
    // Stops at 0.2 and 0.7 end up at 0, 20, 70 and 100%.
    model::GradientStop lead = sorted.front();
    lead.position = 0.0;
    sorted.insert(sorted.begin(), lead);
  }
  if (sorted.back().position < 0.995) {
    model::GradientStop tail = sorted.back();
    tail.position = 1.0;
    sorted.push_back(tail);
  }
  // Ends within half a percent of 0 or 1 got no copy and are snapped here, as are those lying
  // outside the range.
  sorted.front().position = 0.0;
  sorted.back().position = 1.0;
  out += path ? "gradient.radial(" : "gradient.linear(";
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i > 0) out += ", ";
    // A middle stop outside 0 to 1 would stand after the forced last stop (or before the
    // first), and the engine refuses offsets out of order.
    const double percent = std::clamp(std::round(sorted[i].position * 100), 0.0, 100.0);
    out += "(" + stop_paint(sorted[i]) + ", " + std::to_string(static_cast<long long>(percent)) + "%)";
  }
  if (path) {
    write_radial_geometry(out, *path);
  } else if (std::isfinite(angle) && std::abs(angle) > 0.001) {
    out += ", angle: " + num(angle) + "deg";
  }
  // Typst blends gradients in Oklab unless told otherwise, which would give different colours
  // between the stops.
  out += ", space: rgb)";
}

bool pattern_has_drawing(const model::PatternFill& pattern) { return pattern.preset < kPatterns.size(); }

// The background is written first because later content covers earlier content in the tile. Both
// colours are written without alpha, as this function takes no opacity. The check also guards the
// table index.
void write_pattern_paint(std::string& out, const model::PatternFill& pattern) {
  if (!pattern_has_drawing(pattern)) return;
  const PatternRow& row = kPatterns[pattern.preset];
  out += "tiling(size: (" + pt(row.size) + ", " + pt(row.size) + "))[";
  out += "#place(rect(width: 100%, height: 100%, fill: " + rgb_text(pattern.background) + ", stroke: none))";
  draw(out, row, rgb_text(pattern.foreground));
  out += "]";
}

// A pattern whose preset has no drawing counts as no pattern, so the gradient or solid colour
// below it in the order is used instead.
bool shape_has_pattern(const model::Shape& shape) { return shape.pattern && pattern_has_drawing(*shape.pattern); }

// A gradient without stops has no paint to write after ", fill: ", which would leave the
// argument empty; it counts as no gradient.
bool shape_has_gradient(const model::Shape& shape) { return shape.gradient && !shape.gradient->empty(); }

bool shape_has_fill(const model::Shape& shape) {
  return shape_has_pattern(shape) || shape_has_gradient(shape) || shape.fill.has_value();
}

// Keep this order in step with shape_has_fill. A shape with none of the three gets no fill
// argument at all.
void write_shape_fill(std::string& out, const model::Shape& shape) {
  if (shape_has_pattern(shape)) {
    out += ", fill: ";
    write_pattern_paint(out, *shape.pattern);
  } else if (shape_has_gradient(shape)) {
    out += ", fill: ";
    write_gradient_paint(out, *shape.gradient, shape.gradient_angle, shape.fill_opacity, shape.gradient_path);
  } else if (shape.fill) {
    write_fill_paint(out, *shape.fill, shape.fill_opacity);
  }
}

}  // namespace kestrevane::typst_gen::shapes
