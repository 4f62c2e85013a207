// The outlines of the metafile's box-bound figures (rectangles, ellipses, rounded
// rectangles, arcs, chords and pies) as SVG path data, in logical units.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrevane::metafile {

struct PointI {
  std::int64_t x = 0, y = 0;
};

struct Rect {
  double left = 0, top = 0, right = 0, bottom = 0;
};

struct Figure {
  std::string path;
  Rect box;  // what the figure covers
  bool closed = true;  // takes the brush
};

enum class ArcKind : std::uint8_t { Open, Chord, Pie };

void append_move(std::string& data, PointI p);
void append_line(std::string& data, PointI p);

// None for an empty box or one whose numbers are not finite.
std::optional<Figure> rectangle_figure(const Rect& box);
std::optional<Figure> ellipse_figure(const Rect& box);
// `width` and `height` of the ellipse that rounds the corners.
std::optional<Figure> round_rect_figure(const Rect& box, double width, double height);
// From the ellipse's point on the ray to `start` round to the one on the ray to `end`,
// counterclockwise unless `clockwise`; the same two rays make a whole ellipse.
std::optional<Figure> arc_figure(const Rect& box, PointI start, PointI end, ArcKind kind, bool clockwise);

}  // namespace kestrevane::metafile
