/*
 * Appends a cell's data bar, icon and sparkline to `out` as Typst `#place` calls, each moved by
 * the cell's insets so that it is measured from the cell's edge and not from its content area.
 * Bars and icons are pure Typst shapes or text. A sparkline is drawn into an RGB raster, encoded
 * as PNG in memory and added to the context's image files, and the written text then names that
 * file. A graphic that is absent or cannot be drawn leaves `out` untouched.
 */
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>

#include "kestrevane/markup/escape.h"
#include "kestrevane/typst_gen/number_text.h"
#include "kestrevane/typst_gen/tables/cell_content.h"
#include "kestrevane/typst_gen/tables/cell_strokes.h"

namespace kestrevane::typst_gen {
namespace {

// The program's picture limits.
constexpr double kMaxPictureSide = 16384;
constexpr double kMaxPicturePixels = 100'000'000;

using Points = std::vector<model::Point>;

// An arrow pointing up in an 11 pt high box, with y growing downward: the tip is at y = 0, the
// head ends at 5.5 and the shaft at 11. The other arrow directions are derived from these points.
const Points& base_arrow() {
  static const Points points = {{5.04, 0},
                                {10.08, 5.5},
                                {7.330909090909091, 5.5},
                                {7.330909090909091, 11},
                                {2.749090909090909, 11},
                                {2.749090909090909, 5.5},
                                {0, 5.5}};
  return points;
}

// Mirrors top to bottom within height `h`, so a tip at y = 0 lands at y = h. This also reverses
// the winding of the outline, which `inner_outline` works out anew from the points.
Points flip_icon_points(const Points& points, double h) {
  Points out;
  for (const model::Point& p : points) out.push_back({p.x, h - p.y});
  return out;
}

// Moves each corner inward along its mitre, so that both edges meeting there end up `d` further
// in. The sign of the shoelace sum gives the winding, so mirrored arrows shrink as well instead of
// growing. For a clockwise square corner with incoming direction (1, 0) and outgoing (0, 1), fx =
// 1, fy = -1 and k = 1: the corner moves by (-d, +d).
Points inner_outline(const Points& points, double d) {
  const std::size_t n = points.size();
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const model::Point& a = points[i];
    const model::Point& b = points[(i + 1) % n];
    sum += a.x * b.y - a.y * b.x;
  }
  const double sigma = sum > 0 ? 1.0 : -1.0;
  Points out;
  for (std::size_t i = 0; i < n; ++i) {
    const model::Point& p = points[i];
    const model::Point& a = points[(i + n - 1) % n];
    const model::Point& b = points[(i + 1) % n];
    const double lu = std::hypot(p.x - a.x, p.y - a.y);
    const double lw = std::hypot(b.x - p.x, b.y - p.y);
    // A repeated point has no edge direction; it is kept where it is rather than divided by a zero
    // length.
    if (lu == 0 || lw == 0) {
      out.push_back(p);
      continue;
    }
    const double ux = (p.x - a.x) / lu, uy = (p.y - a.y) / lu;
    const double wx = (b.x - p.x) / lw, wy = (b.y - p.y) / lw;
    const double fx = sigma * (ux + wx);
    const double fy = -sigma * (uy + wy);
    const double k = sigma * ux * fx - sigma * uy * fy;
    // `k` equals 1 plus the cosine of the turn between the edges. Where the outline doubles back
    // on itself it nears 0 and the mitre would run off to infinity, so the corner stays.
    if (std::abs(k) < 1e-9) {
      out.push_back(p);
    } else {
      out.push_back({p.x + fy * d / k, p.y + fx * d / k});
    }
  }
  return out;
}

std::string format_icon_points(const Points& points) {
  std::string out;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) out += ", ";
    out += "(" + pt(points[i].x) + ", " + pt(points[i].y) + ")";
  }
  return out;
}

// The fixed 11 pt height gives `horizon` something to centre in: a circle or a character ends up
// level with the arrows, which fill the whole height.
std::string wrap_icon_box(const std::string& shape) { return "box(height: 11pt)[#place(left + horizon, " + shape + ")]"; }

// The pointer libpng hands back is the vector given to `png_set_write_fn`; the encoder delivers
// its output in pieces, which are appended in order.
void append_output(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void flush_output(png_structp) {}
// libpng does not allow an error handler to return, so this jumps to the `setjmp` in
// `encode_rgb_png`.
void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

// Owns the two libpng structs and frees them together. Either may be null after construction,
// which the user must check before encoding.
class PngWriter {
 public:
  PngWriter() {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &on_error, &on_warning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
  ~PngWriter() { png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr); }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

bool encode_rgb_png(const SparklineRaster& raster, std::vector<std::uint8_t>& out) {
  const PngWriter writer;
  if (writer.png() == nullptr || writer.info() == nullptr) return false;
  std::vector<png_bytep> rows(raster.height);
  for (std::uint32_t y = 0; y < raster.height; ++y) {
    // Rows are packed without padding, three bytes a pixel. The cast only serves libpng's
    // non-const row type.
    rows[y] = const_cast<png_bytep>(raster.rgb.data() + static_cast<std::size_t>(y) * raster.width * 3);
  }
  // An error in any libpng call below comes back here with a non-zero value. `writer` and `rows`
  // are built before this point, so the return still destroys them; `out` may then hold part of a
  // picture and must be dropped.
  if (setjmp(png_jmpbuf(writer.png()))) return false;
  png_set_write_fn(writer.png(), &out, &append_output, &flush_output);
  png_set_IHDR(writer.png(), writer.info(), raster.width, raster.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(writer.png(), writer.info());
  png_write_image(writer.png(), rows.data());
  png_write_end(writer.png(), nullptr);
  return true;
}

struct Segment {
  double x0, y0, x1, y1;
};

// A missing end means no segment, which leaves a gap in the line instead of bridging it.
std::optional<Segment> sparkline_segment(const std::optional<model::Point>& a, const std::optional<model::Point>& b) {
  if (!a || !b) return std::nullopt;
  return Segment{a->x, a->y, b->x, b->y};
}

double pixel_size_of(const TableCellState& state) {
  if (state.pixel_snapped && state.pixel_size && std::isfinite(*state.pixel_size)) return *state.pixel_size;
  return 1.0;
}

}  // namespace

void write_cell_data_bar(std::string& out, const model::TableCell& cell, const model::Insets& insets,
                         const TableCellState& state, std::optional<double> row_height) {
  if (!cell.data_bar) return;
  // NaN is tested apart because `std::clamp` would pass it through into the written width.
  const double q = std::isnan(cell.data_bar->percent) ? 0.0 : std::clamp(cell.data_bar->percent, 0.0, 100.0);
  std::string width;
  std::string dx = "0";
  if (state.content_width) {
    // The full cell width less 3 pt, of which 2 lie left of the bar. With a content width of 60
    // and insets of 2 on both sides, W = 61, and 50 percent gives round(30.5) = 31 pt.
    const double W = std::max(0.0, finite_or(*state.content_width + insets.left + insets.right - 2 - 1, 0.0));
    width = num(std::round(q * W / 100)) + "pt";
    dx = r3(2 - insets.left);
  } else {
    width = num(q) + "%";
  }
  // Leaves 4 pt of the row free but never goes below 1 pt, so a very low row gets no negative
  // height. Without a row height the bar follows the font size.
  const std::string height = row_height && std::isfinite(*row_height) ? pt(std::max(*row_height - 4, 1.0))
                                                                      : std::string("1.2em - 4pt");
  const std::string c = rgb_text(cell.data_bar->color);
  const std::string fill = cell.data_bar->gradient ? "gradient.linear(" + c + ", " + c + ".lighten(83%), space: rgb)" : c;
  out += "#place(left + horizon, dx: " + dx + "pt, box(width: " + width + ", height: " + height + ", fill: " + fill + "))";
}

void write_cell_icon(std::string& out, const model::TableCell& cell, const model::Insets& insets) {
  if (!cell.icon) return;
  const std::string& icon = *cell.icon;
  const std::string color = cell.icon_color ? rgb_text(*cell.icon_color) : std::string("black");
  std::string shape;
  if (icon == "\xE2\x97\x8F") {  // ●
    shape = "circle(radius: 4.48pt, fill: " + color + ", stroke: none)";
  } else if (icon == "\xE2\x96\xB2" || icon == "\xE2\x96\xBC" || icon == "\xE2\x96\xB6" || icon == "\xE2\x97\xA5" ||
             icon == "\xE2\x97\xA2") {
    Points points = base_arrow();
    // The two downward arrows start from the mirrored shape; the diagonal ones are turned by 45
    // degrees further down.
    if (icon == "\xE2\x96\xBC" || icon == "\xE2\x97\xA2") points = flip_icon_points(points, 11);
    if (icon == "\xE2\x96\xB6") {
      Points turned;
      // A quarter turn clockwise in the 11 pt box: the tip (5.04, 0) becomes (11, 5.04) and points
      // right.
      for (const model::Point& p : points) turned.push_back({11 - p.y, p.x});
      points = turned;
    }
    std::string fill;
    std::string outline;
    if (cell.icon_paint) {
      fill = "gradient.linear(angle: 45deg, space: rgb, " + rgb_text(cell.icon_paint->gradient_start) + ", " +
             rgb_text(cell.icon_paint->gradient_end) + ")";
      outline = rgb_text(cell.icon_paint->outline);
    } else {
      fill = color;
      outline = color + ".darken(30%)";
    }
    // Fill and outline are separate polygons. The outline is inset by 0.458 pt, half its stroke
    // width, so the stroke's outer edge falls on the edge of the fill and the icon does not grow.
    shape = "box(width: 11pt, height: 11pt)[#place(top + left, polygon(fill: " + fill + ", stroke: none, " +
            format_icon_points(points) + "))#place(top + left, polygon(stroke: 0.9166666666666666pt + " + outline +
            ", " + format_icon_points(inner_outline(points, 0.4583333333333333)) + "))]";
    // Typst turns clockwise for positive angles: the up arrow comes to point up and right, and the
    // down arrow, turned the other way, down and right.
    if (icon == "\xE2\x97\xA5") shape = "rotate(45deg, " + shape + ")";
    if (icon == "\xE2\x97\xA2") shape = "rotate(-45deg, " + shape + ")";
  } else {
    // Icon text comes from the file: escaped like every other text.
    const std::string text = markup::escape_typst_text(icon);
    shape = cell.icon_color ? "text(fill: " + color + ", weight: \"bold\")[" + text + "]"
                            : "text(weight: \"bold\")[" + text + "]";
  }
  out += "#place(top + left, dx: " + r3(2 - insets.left) + "pt, dy: " + r3(1 - insets.top) + "pt, " +
         wrap_icon_box(shape) + ")";
}

std::optional<SparklineRaster> rasterise_sparkline(std::span<const std::optional<double>> values,
                                                   const model::Rgb& color, double width_px, double height_px) {
  if (!std::isfinite(width_px) || !std::isfinite(height_px)) return std::nullopt;
  // Must come before the casts, since converting a double beyond the range of the integer type is
  // undefined, and before the raster is allocated.
  if (width_px > kMaxPictureSide || height_px > kMaxPictureSide || width_px * height_px > kMaxPicturePixels) {
    return std::nullopt;
  }
  const auto w = static_cast<std::uint32_t>(width_px);
  const auto h = static_cast<std::uint32_t>(height_px);
  if (w < 2 || h < 2) return std::nullopt;
  std::optional<double> lo, hi;
  for (const auto& value : values) {
    if (!value || !std::isfinite(*value)) continue;
    lo = lo ? std::min(*lo, *value) : *value;
    hi = hi ? std::max(*hi, *value) : *value;
  }
  // The margins shrink to half the picture when it is tiny, and the plot is then 0 wide instead of
  // negative. For w = 64 the plot runs from x = 3.5 to 59.5, so three values stand at 3.5, 31.5
  // and 59.5.
  const double pad_x = std::min(w / 2.0, 3.5);
  const double plot_w = std::max(w - 4.5, pad_x) - pad_x;
  const double pad_y = std::min(h / 2.0, 4.5);
  const double plot_h = std::max(h - 4.5, pad_y) - pad_y;
  const std::size_t n = values.size();
  std::vector<std::optional<model::Point>> points(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!values[i] || !std::isfinite(*values[i])) continue;
    const double x = static_cast<double>(i) * plot_w / static_cast<double>(n - 1) + pad_x;
    const double span = *hi - *lo;
    // The highest value lies at the top margin and the lowest at the foot. Equal values would
    // divide by zero, so a flat series runs along the top margin.
    const double y = (std::abs(span) < 2.220446049250313e-16 ? 0.0 : (*hi - *values[i]) * plot_h / span) + pad_y;
    points[i] = model::Point{x, y};
  }
  std::vector<Segment> segments;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (auto segment = sparkline_segment(points[i], points[i + 1])) segments.push_back(*segment);
  }
  std::vector<model::Point> joints;
  // Segments end square, which leaves a notch on the outer side of a bend. A disc at each point
  // with both neighbours present fills it.
  for (std::size_t i = 1; i + 1 < n; ++i) {
    if (points[i - 1] && points[i] && points[i + 1]) joints.push_back(*points[i]);
  }
  SparklineRaster raster{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3, 255)};
  const std::array<std::uint8_t, 3> channels = {color.r, color.g, color.b};
  std::vector<const Segment*> near_segments;
  std::vector<const model::Point*> near_joints;
  for (std::uint32_t X = 0; X < w; ++X) {
    // Only what lies within half a pixel of this column can be hit by its samples.
    near_segments.clear();
    near_joints.clear();
    const double left = X - 0.5, right = X + 1.5;
    for (const Segment& s : segments) {
      if (std::max(s.x0, s.x1) >= left && std::min(s.x0, s.x1) <= right) near_segments.push_back(&s);
    }
    for (const model::Point& j : joints) {
      if (j.x >= left && j.x <= right) near_joints.push_back(&j);
    }
    if (near_segments.empty() && near_joints.empty()) continue;
    for (std::uint32_t Y = 0; Y < h; ++Y) {
      int hits = 0;
      for (int a = 0; a < 4; ++a) {
        for (int b = 0; b < 4; ++b) {
          // Sixteen samples a pixel, on a 4 by 4 grid at offsets 0.125, 0.375, 0.625 and 0.875.
          const double sx = X + (a + 0.5) * 0.25;
          const double sy = Y + (b + 0.5) * 0.25;
          bool hit = false;
          for (const Segment* s : near_segments) {
            const double dx = s->x1 - s->x0, dy = s->y1 - s->y0;
            const double length2 = dx * dx + dy * dy;
            if (length2 <= 2.220446049250313e-16) continue;
            const double t = ((sx - s->x0) * dx + (sy - s->y0) * dy) / length2;
            // `t` is where the sample's foot falls along the segment; beyond either end the sample
            // belongs to a joint or to nothing. The squared limit of 0.25 below makes the line one
            // pixel wide.
            if (t < 0 || t > 1) continue;
            const double px = s->x0 + t * dx - sx, py = s->y0 + t * dy - sy;
            if (px * px + py * py <= 0.25) {
              hit = true;
              break;
            }
          }
          for (std::size_t j = 0; !hit && j < near_joints.size(); ++j) {
            const double px = near_joints[j]->x - sx, py = near_joints[j]->y - sy;
            hit = px * px + py * py <= 0.25;
          }
          hits += hit ? 1 : 0;
        }
      }
      // Cuts the 16 samples to five levels: 0 or 1 hit leaves the pixel white, 2 to 5 give level
      // 1, and 14 or more the full colour.
      const int g = std::min((hits + 2) / 4, 4);
      if (g == 0) continue;
      std::uint8_t* pixel = raster.rgb.data() + (static_cast<std::size_t>(Y) * w + X) * 3;
      // Blends with white in integers, the 2 rounding to nearest: level 2 of a channel at 0 gives
      // (0 + 510 + 2) / 4 = 128.
      for (int c = 0; c < 3; ++c) pixel[c] = static_cast<std::uint8_t>((g * channels[c] + (4 - g) * 255 + 2) / 4);
    }
  }
  return raster;
}

void write_cell_sparkline(std::string& out, const model::TableCell& cell, const model::Insets& insets,
                          const TableCellState& state, TypstGenContext& context, std::optional<double> spanned_height,
                          std::optional<double> row_height) {
  if (!cell.sparkline || !state.content_width) return;
  const auto& values = cell.sparkline->values;
  if (values.size() < 2) return;
  const auto present = [](const std::optional<double>& v) { return v && std::isfinite(*v); };
  if (std::count_if(values.begin(), values.end(), present) < 2) return;
  bool pair = false;
  // Values separated by gaps would give no segment and an empty picture, so two present values
  // must stand side by side.
  for (std::size_t i = 0; i + 1 < values.size() && !pair; ++i) pair = present(values[i]) && present(values[i + 1]);
  if (!pair) return;
  // The lower bound of 0.01 keeps the divisions by `p` from producing huge rasters.
  const double p = state.pixel_snapped && state.pixel_size ? std::max(pixel_size_of(state), 0.01) : 1.0;
  const double W = *state.content_width + insets.left + insets.right;
  const double H = spanned_height ? *spanned_height : row_height ? *row_height : 20 * p;
  const double w = std::max(std::round(W / p), 1.0);
  // One pixel less than the row's height. A cell 64 pt wide in a 20 pt row at p = 1 gives a 64 by
  // 19 raster, printed 63 pt wide and 19 pt high.
  const double h = std::max(std::round(H / p - 1), 1.0);
  const auto raster = rasterise_sparkline(values, cell.sparkline->color, w, h);
  if (!raster) return;
  std::vector<std::uint8_t> png;
  if (!encode_rgb_png(*raster, png)) return;
  // The counter moves on only once encoding has succeeded, so each number used here has a file
  // behind it.
  const std::string name = "img-" + std::to_string(context.image_counter++) + ".png";
  context.image_files.push_back({name, std::move(png)});
  out += "#place(top + left, dx: " + r3(p - insets.left) + "pt, dy: " + r3(2 * p - insets.top) + "pt, image(\"" +
         name + "\", width: " + pt(std::max(W / p - 1, 1.0) * p) + ", height: " + pt(std::max(H / p - 1, 1.0) * p) +
         ", fit: \"stretch\"))";
}

}  // namespace kestrevane::typst_gen
