/*
 * Appends Typst `#place` calls to a caller's string, so that borders are drawn as lines and
 * rectangles from inside a cell's content. The painters work out offsets and lengths from the
 * insets and the side's width, then hand them to the emitters at the end of the chain, which just
 * format markup. Bands use a snapped width, while double rules and side lines keep the width they
 * are given. Nothing is stored between calls, so the order of calls is the order of painting.
 */
#include "kestrevane/typst_gen/tables/border_painters.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kestrevane/typst_gen/tables/cell_strokes.h"

namespace kestrevane::typst_gen {
namespace {

std::string pt3(double value) { return r3(value) + "pt"; }

// A line turned by 90 degrees strays off the vertical by the angle's cosine, which the
// rasteriser draws otherwise than the joined lines of a sheet's layer: an upright sheet line
// names its end instead.
void paint_upright_line(std::string& out, std::string_view anchor, double dx, double dy, std::string_view length,
                        bool upwards, const model::LineStyle& side) {
  out += "#place(";
  out += anchor;
  out += ", dx: " + pt3(dx) + ", dy: " + pt3(dy) + ", line(end: (0pt, ";
  // The length may be a sum such as `1.2em + 3pt`, so an upward line needs the brackets: without
  // them the minus would negate the first term alone.
  out += upwards ? "-(" + std::string(length) + ")" : std::string(length);
  out += "), stroke: " + format_border_stroke(side) + "))";
}

std::vector<double> band_offsets(const model::LineStyle& side, double width) {
  // A double border is two stripes with a gap of one width: at width 0.48 they start at 0 and
  // 0.96.
  if (side.dash == model::DashStyle::Double) return {0.0, 2.0 * width};
  return {0.0};
}

}  // namespace

double band_width(double width) {
  const double steps = std::round(width / 0.24);
  // A NaN or infinite width falls back to one step. Otherwise 0.5 gives 2 steps, or 0.48, and 0.05
  // rounds to 0 steps and is raised to 0.24.
  if (!std::isfinite(steps)) return 0.24;
  return std::max(steps, 1.0) * 0.24;
}

std::string to_bottom_anchor(std::string_view anchor) {
  std::string text(anchor);
  const std::size_t at = text.find("top");
  // An anchor without "top" comes back unchanged; "top + right" becomes "bottom + right".
  if (at != std::string::npos) text.replace(at, 3, "bottom");
  return text;
}

void paint_cell_line(std::string& out, std::string_view anchor, double dx, double dy, std::string_view angle,
                     std::string_view length, const model::LineStyle& side) {
  out += "#place(";
  out += anchor;
  out += ", dx: " + pt3(dx) + ", dy: " + pt3(dy) + ", line(length: ";
  out += length;
  out += ", angle: ";
  out += angle;
  out += ", stroke: " + format_border_stroke(side) + "))";
}

void paint_cell_side_lines(std::string& out, const model::LineStyle& side, std::string_view side_name, double dx,
                           double top_inset, double bottom_inset, BandKind kind, double row_height, double pixel,
                           double foot_shift) {
  const std::string anchor = "top + " + std::string(side_name);
  // With no known row height, one line of text at 1.2em plus the insets stands in for it.
  const std::string length = kind == BandKind::None ? "1.2em + " + pt3(top_inset + bottom_inset + pixel)
                                                    : pt3(row_height + pixel);
  paint_upright_line(out, anchor, dx, -top_inset, length, false, side);
  // A spanned cell's row height is already the total, so the line from the top covers the side.
  // Other kinds get a second line running up from the foot, since the real cell may be taller than
  // the length used here.
  if (kind == BandKind::Spanned) return;
  paint_upright_line(out, to_bottom_anchor(anchor), dx, foot_shift + pixel + bottom_inset, length, true, side);
}

void paint_cell_band(std::string& out, const model::LineStyle& side, const model::Insets& insets, bool top) {
  const double w = band_width(side.width);
  model::LineStyle band = side;
  band.width = w;
  const std::string anchor = top ? "top + left" : "bottom + left";
  const std::string length = "100% + " + pt3(insets.left + insets.right);
  for (const double offset : band_offsets(side, w)) {
    if (is_solid_like(side.dash)) {
      // A top band grows inwards from the cell's edge and a bottom band outwards. With w 0.48 and
      // a bottom inset of 2, dy is 2.48, which puts the band 2 to 2.48 below the content.
      const double dy = top ? offset - insets.top : offset + w + insets.bottom;
      place_cell_rect(out, anchor, pt3(-insets.left), pt3(dy), length, pt3(w), side.color);
    } else {
      // A stroke is centred on its line, so half the width moves it onto the area a rectangle
      // would fill.
      const double dy = top ? 0.5 * w - insets.top : 0.5 * w + insets.bottom;
      paint_cell_line(out, anchor, -insets.left, dy, "0deg", length, band);
    }
  }
}

void paint_cell_side_bands(std::string& out, const model::LineStyle& side, const model::Insets& insets,
                           BandKind kind, double row_height, bool left) {
  const double w = band_width(side.width);
  model::LineStyle band = side;
  band.width = w;
  const std::string anchor = left ? "top + left" : "top + right";
  const std::string height = kind == BandKind::None ? "1.2em + " + pt3(insets.top + insets.bottom) : pt3(row_height);
  const bool both_ends = kind != BandKind::Spanned;
  for (const double offset : band_offsets(side, w)) {
    // The right anchor holds the rectangle's right edge, so adding w starts the band at the cell's
    // edge and lets it grow outwards.
    double x = left ? offset - insets.left : insets.right + w + offset;
    if (is_solid_like(side.dash)) {
      place_cell_rect(out, anchor, pt3(x), pt3(-insets.top), pt3(w), height, side.color);
      if (both_ends) place_cell_rect(out, to_bottom_anchor(anchor), pt3(x), pt3(insets.bottom), pt3(w), height, side.color);
    } else {
      // Turns the rectangle's outer or inner edge into the stroke's centre: on the right, inset 5
      // and w 0.48 give 5.48, then 5.24.
      x = left ? x + 0.5 * w : x - 0.5 * w;
      paint_cell_line(out, anchor, x, -insets.top, "90deg", height, band);
      if (both_ends) paint_cell_line(out, to_bottom_anchor(anchor), x, insets.bottom, "-90deg", height, band);
    }
  }
}

void paint_double_rule_horizontal(std::string& out, const model::LineStyle& side, const model::Insets& insets,
                                  bool top) {
  const double w = side.width;
  const double extra = insets.left + insets.right;
  if (top) {
    // The two rules are centred one width either side of the cell's edge. At width 0.5 they cover
    // 0.25 to 0.75 on each side, leaving a gap of 0.5.
    place_cell_rule(out, "top + left", -insets.left, -insets.top - w, "0deg", extra, side);
    place_cell_rule(out, "top + left", -insets.left, w - insets.top, "0deg", extra, side);
  } else {
    place_cell_rule(out, "bottom + left", -insets.left, insets.bottom - w, "0deg", extra, side);
    place_cell_rule(out, "bottom + left", -insets.left, insets.bottom + w, "0deg", extra, side);
  }
}

void paint_double_rule_vertical(std::string& out, const model::LineStyle& side, const model::Insets& insets,
                                bool left) {
  const double w = side.width;
  const double extra = insets.top + insets.bottom;
  if (left) {
    place_cell_rule(out, "top + left", -insets.left - w, -insets.top, "90deg", extra, side);
    place_cell_rule(out, "top + left", w - insets.left, -insets.top, "90deg", extra, side);
  } else {
    place_cell_rule(out, "top + right", insets.right - w, -insets.top, "90deg", extra, side);
    place_cell_rule(out, "top + right", insets.right + w, -insets.top, "90deg", extra, side);
  }
}

// The stroke is built from width and colour alone, so the side's dash has no effect here.
// `extra_length` carries the rule over the insets, which 100% of the content box leaves out.
void place_cell_rule(std::string& out, std::string_view anchor, double dx, double dy, std::string_view angle,
                     double extra_length, const model::LineStyle& side) {
  out += "#place(";
  out += anchor;
  out += ", dx: " + pt3(dx) + ", dy: " + pt3(dy) + ", line(length: 100% + " + pt3(extra_length) + ", angle: ";
  out += angle;
  out += ", stroke: " + pt3(side.width) + " + " + rgb_text(side.color) + "))";
}

// Offsets and sizes arrive as Typst text because they may be sums with em or percent. The
// rectangle has no stroke, which would widen it beyond the given width.
void place_cell_rect(std::string& out, std::string_view anchor, std::string_view dx, std::string_view dy,
                     std::string_view width, std::string_view height, const model::Rgb& color) {
  out += "#place(";
  out += anchor;
  out += ", dx: ";
  out += dx;
  out += ", dy: ";
  out += dy;
  out += ", rect(width: ";
  out += width;
  out += ", height: ";
  out += height;
  out += ", fill: " + rgb_text(color) + ", stroke: none))";
}

}  // namespace kestrevane::typst_gen
