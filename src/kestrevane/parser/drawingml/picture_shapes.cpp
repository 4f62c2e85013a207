/*
 * Places pictures in their frames, bakes effects into their pixels, and builds preset polygons as
 * points in a unit box. The apply_ functions share one path: decode_checked_rgba decodes and may
 * shrink the picture, a loop changes the pixels in memory, and encode_rgba_png returns new PNG
 * bytes. A failure at either end comes back as nullopt. The two masks need an ImagePlacement like
 * the one picture_placement computes, since they test pixels in frame coordinates. Nothing is kept
 * between calls.
 */
#include "kestrevane/parser/drawingml/picture_shapes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "image/decode.h"
#include "image/encode.h"
#include "image/limits.h"
#include "image/picture.h"
#include "image/resize.h"

namespace kestrevane::parser::drawingml {

namespace {

constexpr double kPictureEpsilon = 2.220446049250313e-16;

// A missing or non-finite entry becomes nullopt, so callers fall back on their default through
// value_or and no NaN reaches their clamps.
std::optional<double> adjust_at(std::span<const double> adjust, std::size_t i) {
  if (i >= adjust.size() || !std::isfinite(adjust[i])) return std::nullopt;
  return adjust[i];
}

// Clamping turns a negative inset into 0, so a fill rectangle can shrink the picture's box but not
// push it past the frame.
double picture_clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// The picture as RGBA, its header checked before decoding: a few bytes can declare
// gigabytes of pixels.
// A picture larger than `shown` in both directions is first reduced to cover it: its
// pixels past the page's resolution would only make the PDF larger and slower.
std::optional<qv::image::Picture> decode_checked_rgba(std::span<const std::uint8_t> bytes,
                                                               const std::optional<ShownPixels>& shown) {
  namespace image = qv::image;
  const auto format = image::sniff_format(bytes);
  if (!format) return std::nullopt;
  const auto size = image::read_image_size(bytes, *format);
  if (!size || !image::check_image_dimensions(size->width, size->height)) return std::nullopt;
  auto decoded = image::decode_image(bytes, *format);
  if (!decoded) return std::nullopt;
  image::Picture picture = std::move(decoded).value();
  if (shown && std::isfinite(shown->width) && std::isfinite(shown->height) && shown->width >= 1 && shown->height >= 1) {
    // The larger ratio keeps both sides at least as long as shown: 4000 x 2000 shown at 1000 x
    // 1000 has ratios 0.25 and 0.5 and becomes 2000 x 1000, where 0.25 would leave only 500 rows.
    const double scale = std::max(shown->width / picture.width, shown->height / picture.height);
    if (scale < 1.0) {
      const auto w = static_cast<std::uint32_t>(std::max(1.0, std::ceil(picture.width * scale)));
      const auto h = static_cast<std::uint32_t>(std::max(1.0, std::ceil(picture.height * scale)));
      picture = image::resize_triangle(picture, w, h);
    }
  }
  return image::to_rgba(picture);
}

// The squared distance along one line of samples `step` apart to the nearest sample of
// `f` 0, the others being far: the lower envelope of parabolas of Felzenszwalb and
// Huttenlocher. `f` holds squared distances found so far; `out` receives them.
void squared_distance_line(const std::vector<double>& f, double step, std::vector<double>& out,
                           std::vector<std::size_t>& sites, std::vector<double>& bounds) {
  const std::size_t n = f.size();
  constexpr double kFar = std::numeric_limits<double>::infinity();
  std::size_t k = 0;
  // The samples whose parabolas form the envelope, left to right: sites[i] is lowest between
  // bounds[i] and bounds[i + 1], which takes one more bound than sites.
  sites.assign(n, 0);
  bounds.assign(n + 1, 0.0);
  bool any = false;
  auto at = [&](std::size_t q) { return static_cast<double>(q) * step; };
  // Where the parabolas of samples q and p cross. With f 0 at samples 0 and 3 and step 1 this is 9
  // / 6 = 1.5, halfway.
  auto meet = [&](std::size_t q, std::size_t p) {
    return ((f[q] + at(q) * at(q)) - (f[p] + at(p) * at(p))) / (2 * at(q) - 2 * at(p));
  };
  for (std::size_t q = 0; q < n; ++q) {
    // An infinite sample is never lowest, and in meet it could subtract infinity from infinity and
    // give NaN.
    if (!(f[q] < kFar)) continue;
    if (!any) {
      any = true;
      sites[0] = q;
      bounds[0] = -kFar;
      bounds[1] = kFar;
      continue;
    }
    double s = meet(q, sites[k]);
    // A new parabola that crosses the last one at or before that one's start hides it completely,
    // so the last is dropped and the crossing taken again with the one before.
    while (k > 0 && s <= bounds[k]) {
      --k;
      s = meet(q, sites[k]);
    }
    ++k;
    sites[k] = q;
    bounds[k] = s;
    bounds[k + 1] = kFar;
  }
  // This overwrites out while f is still needed, so the two must be different vectors.
  out.assign(n, kFar);
  if (!any) return;
  // Positions only grow, so k only moves forward, and the infinite last bound stops it. For f = 0,
  // inf, inf, 0 with step 1, sample 1 lies left of 1.5 and sample 2 right of it, giving 0, 1, 1,
  // 0.
  k = 0;
  for (std::size_t q = 0; q < n; ++q) {
    while (bounds[k + 1] < at(q)) ++k;
    const double d = at(q) - at(sites[k]);
    out[q] = d * d + f[sites[k]];
  }
}

// For every pixel, the squared distance to the nearest pixel at most half covered, the
// ring of pixels just outside the picture counting as such; steps are the distances
// between neighbouring pixels across and down.
std::vector<double> squared_distance_outside(const qv::image::Picture& rgba, double step_x, double step_y) {
  // The extra pixel on each side is the ring; its zeros give even a fully opaque picture finite
  // distances.
  const std::size_t w = rgba.width + 2, h = rgba.height + 2;
  constexpr double kFar = std::numeric_limits<double>::infinity();
  std::vector<double> grid(w * h, 0.0);
  for (std::size_t y = 0; y < rgba.height; ++y)
    for (std::size_t x = 0; x < rgba.width; ++x)
      if (rgba.pixels[(y * rgba.width + x) * 4 + 3] >= 128) grid[(y + 1) * w + x + 1] = kFar;
  std::vector<double> line, out, bounds;
  std::vector<std::size_t> sites;
  // Squared distance is the sum of a down part and an across part, so the row pass must work on
  // what the column pass wrote. In an opaque 3 x 3 picture with steps of 1, the middle row then
  // reads 0, 4, 4, 4, 0, and the centre stays at 4, two pixels from the ring.
  for (std::size_t x = 0; x < w; ++x) {
    line.resize(h);
    for (std::size_t y = 0; y < h; ++y) line[y] = grid[y * w + x];
    squared_distance_line(line, step_y, out, sites, bounds);
    for (std::size_t y = 0; y < h; ++y) grid[y * w + x] = out[y];
  }
  for (std::size_t y = 0; y < h; ++y) {
    line.assign(grid.begin() + static_cast<std::ptrdiff_t>(y * w), grid.begin() + static_cast<std::ptrdiff_t>((y + 1) * w));
    squared_distance_line(line, step_x, out, sites, bounds);
    std::copy(out.begin(), out.end(), grid.begin() + static_cast<std::ptrdiff_t>(y * w));
  }
  std::vector<double> inner(static_cast<std::size_t>(rgba.width) * rgba.height);
  for (std::size_t y = 0; y < rgba.height; ++y)
    for (std::size_t x = 0; x < rgba.width; ++x) inner[y * rgba.width + x] = grid[(y + 1) * w + x + 1];
  return inner;
}

// Past this many pixels the fast deflate level: the best one takes seconds on a photo.
constexpr std::uint64_t kFastPngPixels = 2'000'000;

// The product is taken in 64 bits, as two 32-bit sides could overflow; exactly 2,000,000 pixels
// still take the slower encoder.
std::optional<std::vector<std::uint8_t>> encode_rgba_png(const qv::image::Picture& rgba) {
  auto encoded = std::uint64_t{rgba.width} * rgba.height > kFastPngPixels ? qv::image::encode_png_fast(rgba)
                                                                          : qv::image::encode_png(rgba);
  if (!encoded) return std::nullopt;
  return std::move(encoded).value();
}

}  // namespace

ImagePlacement picture_placement(const std::optional<RectFractions>& fill_rect,
                                 const std::optional<RectFractions>& crop) {
  ImagePlacement box;
  if (fill_rect && *fill_rect != RectFractions{}) {
    const double left = picture_clamp01(fill_rect->left), right = picture_clamp01(fill_rect->right);
    const double top = picture_clamp01(fill_rect->top), bottom = picture_clamp01(fill_rect->bottom);
    const double width = 1.0 - left - right;
    // Insets that leave no width or height, such as 0.6 and 0.5, are ignored and the full frame
    // stays. NaN fails these tests too.
    if (width > 0) {
      const double height = 1.0 - top - bottom;
      if (height > 0) box = {left, top, width, height};
    }
  }
  if (crop) {
    // The parts of the image left visible, which must fill the box. A crop of 0.25 left and right
    // gives fw = 0.5, so in a full frame x becomes -0.5 and width 2, and the image's middle half
    // covers the frame.
    const double fw = 1.0 - crop->left - crop->right;
    const double fh = 1.0 - crop->top - crop->bottom;
    if (std::isfinite(fw) && fw > 0 && std::isfinite(fh) && fh > 0) {
      // The offsets need the box size from before the divisions below, so they come first.
      box.x -= crop->left * box.width / fw;
      box.y -= crop->top * box.height / fh;
      box.width /= fw;
      box.height /= fh;
    }
  }
  return box;
}

// An absent preset matches no name and gives no clip. The radius stops at 0.5, where two corners
// together fill the shorter side.
std::pair<model::CornerShape, double> clip_kind_for_preset(const std::optional<std::string>& preset,
                                                           std::optional<double> adjust) {
  if (preset == "ellipse") return {model::CornerShape::Ellipse, 0.0};
  if (preset == "roundRect" || preset == "round1Rect" || preset == "round2SameRect") {
    const double radius = adjust && std::isfinite(*adjust) ? *adjust : 0.16667;
    return {model::CornerShape::RoundedRectangle, std::clamp(radius, 0.0, 0.5)};
  }
  return {model::CornerShape::None, 0.0};
}

// The longest side a picture is enlarged to.
constexpr double kMaxEnlargedSide = 3000.0;

std::optional<std::vector<std::uint8_t>> enlarge_image_to_shown(std::span<const std::uint8_t> bytes,
                                                                const ShownPixels& shown) {
  if (!std::isfinite(shown.width) || !std::isfinite(shown.height)) return std::nullopt;
  auto decoded = decode_checked_rgba(bytes, std::nullopt);
  if (!decoded) return std::nullopt;
  const qv::image::Picture& rgba = *decoded;
  // The smallest ratio keeps the proportions within every limit: 400 x 300 shown at 1200 x 1200
  // has ratios 3, 4 and 7.5 and becomes 1200 x 900.
  const double scale = std::min({shown.width / rgba.width, shown.height / rgba.height,
                                 kMaxEnlargedSide / std::max(rgba.width, rgba.height)});
  if (!(scale > 1.0)) return std::nullopt;
  return encode_rgba_png(qv::image::resize_triangle(rgba, static_cast<std::uint32_t>(std::round(rgba.width * scale)),
                                                    static_cast<std::uint32_t>(std::round(rgba.height * scale))));
}

std::optional<std::vector<std::uint8_t>> apply_image_soft_edge(std::span<const std::uint8_t> bytes, double fraction_x,
                                                               double fraction_y,
                                                               const std::optional<ShownPixels>& shown) {
  if (!std::isfinite(fraction_x) || !std::isfinite(fraction_y) || !(fraction_x > 0) || !(fraction_y > 0)) {
    return std::nullopt;
  }
  auto decoded = decode_checked_rgba(bytes, shown);
  if (!decoded) return std::nullopt;
  qv::image::Picture rgba = std::move(*decoded);
  const std::size_t w = rgba.width, h = rgba.height;
  // One radius is 1 in both directions, however the picture is stretched.
  const double step_x = 1.0 / (std::min(fraction_x, 0.5) * static_cast<double>(w));
  // With h = 100 and fraction_y = 0.1 the step is 0.1, so ten pixels make one radius. The cap of
  // 0.5 lets opposite fades meet in the middle at most.
  const double step_y = 1.0 / (std::min(fraction_y, 0.5) * static_cast<double>(h));
  const std::vector<double> squared = squared_distance_outside(rgba, step_x, step_y);
  // Pixel centres stand half a pixel inside the edge they are measured to.
  const double half = 0.5 * std::min(step_x, step_y);
  for (std::size_t i = 0; i < w * h; ++i) {
    // With both steps 0.1, an opaque edge pixel gets t = 0.1 - 0.05 = 0.05 and a fade near 0.007,
    // so alpha 255 becomes 2. A pixel with alpha under 128 has distance 0 and turns fully
    // transparent.
    const double t = std::clamp(std::sqrt(squared[i]) - half, 0.0, 1.0);
    if (t >= 1.0) continue;
    // Smooth at both ends, as a blurred edge is.
    const double fade = t * t * (3 - 2 * t);
    std::uint8_t& alpha = rgba.pixels[i * 4 + 3];
    alpha = static_cast<std::uint8_t>(std::clamp(std::round(alpha * fade), 0.0, 255.0));
  }
  return encode_rgba_png(rgba);
}

// Scaling keeps the picture's own transparency: alpha 200 at opacity 0.5 becomes 100, and 0 stays
// 0.
std::optional<std::vector<std::uint8_t>> apply_image_opacity(std::span<const std::uint8_t> bytes, double opacity,
                                                             const std::optional<ShownPixels>& shown) {
  if (!std::isfinite(opacity)) return std::nullopt;
  auto decoded = decode_checked_rgba(bytes, shown);
  if (!decoded) return std::nullopt;
  qv::image::Picture rgba = std::move(*decoded);
  const double factor = std::clamp(opacity, 0.0, 1.0);
  for (std::size_t i = 3; i < rgba.pixels.size(); i += 4)
    rgba.pixels[i] = static_cast<std::uint8_t>(std::clamp(std::round(rgba.pixels[i] * factor), 0.0, 255.0));
  return encode_rgba_png(rgba);
}

std::optional<std::vector<std::uint8_t>> apply_image_grayscale(std::span<const std::uint8_t> bytes,
                                                               const std::optional<ShownPixels>& shown) {
  auto decoded = decode_checked_rgba(bytes, shown);
  if (!decoded) return std::nullopt;
  qv::image::Picture rgba = std::move(*decoded);
  for (std::size_t i = 0; i + 3 < rgba.pixels.size(); i += 4) {
    const double luma = 0.299 * rgba.pixels[i] + 0.587 * rgba.pixels[i + 1] + 0.114 * rgba.pixels[i + 2];
    const auto grey = static_cast<std::uint8_t>(std::clamp(std::round(luma), 0.0, 255.0));
    rgba.pixels[i] = rgba.pixels[i + 1] = rgba.pixels[i + 2] = grey;
  }
  return encode_rgba_png(rgba);
}

std::optional<std::vector<std::uint8_t>> apply_image_duotone(std::span<const std::uint8_t> bytes, model::Rgb dark,
                                                             model::Rgb light,
                                                             const std::optional<ShownPixels>& shown) {
  auto decoded = decode_checked_rgba(bytes, shown);
  if (!decoded) return std::nullopt;
  qv::image::Picture rgba = std::move(*decoded);
  auto blend = [](std::uint8_t from, std::uint8_t to, double t) {
    return static_cast<std::uint8_t>(std::clamp(std::round(from + (to - from) * t), 0.0, 255.0));
  };
  for (std::size_t i = 0; i + 3 < rgba.pixels.size(); i += 4) {
    // Taken once, before the channels are overwritten; computed again after the first blend it
    // would mix the new red with the old green and blue.
    const double t = (0.299 * rgba.pixels[i] + 0.587 * rgba.pixels[i + 1] + 0.114 * rgba.pixels[i + 2]) / 255.0;
    rgba.pixels[i] = blend(dark.r, light.r, t);
    rgba.pixels[i + 1] = blend(dark.g, light.g, t);
    rgba.pixels[i + 2] = blend(dark.b, light.b, t);
  }
  return encode_rgba_png(rgba);
}

std::optional<std::vector<std::uint8_t>> apply_ellipse_mask(std::span<const std::uint8_t> bytes,
                                                            const ImagePlacement& placed,
                                                            const std::optional<ShownPixels>& shown) {
  if (!(placed.width > 0 && placed.height > 0 && std::isfinite(placed.x) && std::isfinite(placed.y))) return std::nullopt;
  auto decoded = decode_checked_rgba(bytes, shown);
  if (!decoded) return std::nullopt;
  qv::image::Picture rgba = std::move(*decoded);
  if (rgba.width == 0 || rgba.height == 0) return std::nullopt;
  for (std::uint32_t row = 0; row < rgba.height; ++row) {
    const double v = placed.y + (row + 0.5) / rgba.height * placed.height;
    for (std::uint32_t column = 0; column < rgba.width; ++column) {
      const double u = placed.x + (column + 0.5) / rgba.width * placed.width;
      // The frame maps to a square from -1 to 1, where the ellipse is the unit circle. In a 10 x
      // 10 picture filling the frame, the corner pixel has u = v = 0.05 and 0.81 + 0.81 > 1, so it
      // is cleared.
      if ((2 * u - 1) * (2 * u - 1) + (2 * v - 1) * (2 * v - 1) > 1)
        rgba.pixels[(static_cast<std::size_t>(row) * rgba.width + column) * 4 + 3] = 0;
    }
  }
  return encode_rgba_png(rgba);
}

std::optional<std::vector<std::uint8_t>> apply_path_mask(std::span<const std::uint8_t> bytes,
                                                         const ImagePlacement& placed,
                                                         std::span<const model::SubPath> sub_paths,
                                                         const std::optional<ShownPixels>& shown) {
  if (!(placed.width > 0 && placed.height > 0 && std::isfinite(placed.x) && std::isfinite(placed.y))) return std::nullopt;
  struct Edge {
    double x1, y1, x2, y2;
  };
  std::vector<Edge> edges;
  for (const model::SubPath& path : sub_paths) {
    if (path.points.size() < 3) continue;
    for (std::size_t i = 0; i < path.points.size(); ++i) {
      const model::Point& a = path.points[i];
      // The modulo joins the last point to the first. An outline that repeats its start only gains
      // a zero-length edge, which no row crosses.
      const model::Point& b = path.points[(i + 1) % path.points.size()];
      edges.push_back({a.x, a.y, b.x, b.y});
    }
  }
  auto decoded = decode_checked_rgba(bytes, shown);
  if (!decoded) return std::nullopt;
  qv::image::Picture rgba = std::move(*decoded);
  if (rgba.width == 0 || rgba.height == 0) return std::nullopt;
  // Every row meets every edge once: a hostile outline must not make that unbounded.
  constexpr std::uint64_t kMaxRowEdgeTests = 400'000'000;
  // Counted on the rows left after any reduction to shown; 4000 rows allow 100,000 edges.
  if (std::uint64_t{rgba.height} * edges.size() > kMaxRowEdgeTests) return std::nullopt;
  std::vector<double> crossings;
  for (std::uint32_t row = 0; row < rgba.height; ++row) {
    const double v = placed.y + (row + 0.5) / rgba.height * placed.height;
    crossings.clear();
    for (const Edge& e : edges) {
      // Only an edge with its ends on different sides of the row counts, an end exactly on the row
      // going with the smaller values. A vertex the outline passes through is thus counted once,
      // and level edges never reach the division below.
      if ((e.y1 > v) == (e.y2 > v)) continue;
      const double x = e.x1 + (v - e.y1) / (e.y2 - e.y1) * (e.x2 - e.x1);
      if (std::isfinite(x)) crossings.push_back(x);
    }
    std::sort(crossings.begin(), crossings.end());
    std::size_t passed = 0;  // crossings at or left of the pixel's centre
    for (std::uint32_t column = 0; column < rgba.width; ++column) {
      const double u = placed.x + (column + 0.5) / rgba.width * placed.width;
      while (passed < crossings.size() && !(crossings[passed] > u)) ++passed;
      // An odd number of crossings to the right means inside. With crossings at 0.25 and 0.75, u =
      // 0.5 has one left and is kept; 0.1 has two and 0.9 none.
      const bool inside = (crossings.size() - passed) % 2 == 1;
      if (!inside) rgba.pixels[(static_cast<std::size_t>(row) * rgba.width + column) * 4 + 3] = 0;
    }
  }
  return encode_rgba_png(rgba);
}

// Rounds to three decimals without trailing zeros: 1.23456 gives 1.235. std::to_chars ignores the
// locale, so the decimal mark stays a point, as SVG needs.
std::string format_short_number(double value) {
  if (!std::isfinite(value)) return "0";
  double rounded = std::round(value * 1000.0) / 1000.0;
  if (rounded == 0.0) rounded = 0.0;  // no "-0"
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, rounded);
  std::string text(buffer, result.ptr);
  // A text with an exponent is left alone: stripping 1.5e+20 would turn it into 1.5e+2.
  if (text.find('.') != std::string::npos && text.find('e') == std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

// Replaces the number in the first tag's attribute and keeps its unit: 100px with length 50
// becomes 50px. The text comes back unchanged when the attribute is not there, so none is ever
// added.
std::string set_svg_root_length(std::string_view svg, std::string_view attribute, double length) {
  if (!std::isfinite(length)) return std::string(svg);
  const std::size_t tag_end = svg.find('>');
  if (tag_end == std::string_view::npos) return std::string(svg);
  const std::string needle = std::string(attribute) + "=\"";
  const std::size_t at = svg.substr(0, tag_end).find(needle);
  if (at == std::string_view::npos) return std::string(svg);
  const std::size_t open = at + needle.size();
  const std::size_t close = svg.find('"', open);
  if (close == std::string_view::npos) return std::string(svg);
  const std::string_view old_value = svg.substr(open, close - open);
  std::size_t digits = 0;
  while (digits < old_value.size() &&
         (std::isdigit(static_cast<unsigned char>(old_value[digits])) || old_value[digits] == '-' ||
          old_value[digits] == '.'))
    ++digits;
  std::string out(svg.substr(0, open));
  out += format_short_number(length);
  out += old_value.substr(digits);
  out += svg.substr(close);
  return out;
}

std::string join_with_comma(const std::vector<std::string>& texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) out += ", ";
    out += texts[i];
  }
  return out;
}

// Sets the vertices on a circle, clockwise from the top with y growing downwards, then stretches
// them to touch all four sides. Unstretched, a pentagon would end at y = 0.9045, short of the
// bottom.
std::vector<model::Point> regular_polygon_outline(std::size_t vertices) {
  std::vector<model::Point> points;
  if (vertices == 0) return points;
  double min_x = 1.0, max_x = 0.0, min_y = 1.0, max_y = 0.0;
  for (std::size_t i = 0; i < vertices; ++i) {
    const double angle = static_cast<double>(i) * 2.0 * std::numbers::pi / static_cast<double>(vertices) -
                         std::numbers::pi / 2.0;
    const model::Point p{0.5 + 0.5 * std::cos(angle), 0.5 + 0.5 * std::sin(angle)};
    min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
    points.push_back(p);
  }
  const double span_x = std::max(max_x - min_x, kPictureEpsilon), span_y = std::max(max_y - min_y, kPictureEpsilon);
  for (auto& p : points) p = {(p.x - min_x) / span_x, (p.y - min_y) / span_y};
  return points;
}

// Builds an arrow pointing right, then turns it. c is the side across the arrow and d the side
// along it; both adjusts scale with the shorter side, so a longer box does not stretch the head.
std::vector<model::Point> block_arrow_outline(std::uint8_t direction, double width, double height,
                                              std::span<const double> adjust) {
  const double w = std::isfinite(width) ? std::max(width, 0.0) : 0.0;
  const double h = std::isfinite(height) ? std::max(height, 0.0) : 0.0;
  const double ss = std::min(w, h);
  const bool across = direction == 0 || direction == 1;
  const double c = across ? h : w;
  const double d = across ? w : h;
  const double adj1 = adjust_at(adjust, 0).value_or(50000.0);
  const double adj2 = adjust_at(adjust, 1).value_or(50000.0);
  const double s = std::max(adj1 * ss / 100000.0, 0.0);
  // t is half the shaft's thickness as a fraction of c, and a is where the head begins along d;
  // the minimums keep t at most 0.5 and a at least 0. A 200 x 100 right arrow with default adjusts
  // has s = k = 50, t = 0.25 and a = 0.75.
  const double t = c > kPictureEpsilon ? std::min(c, s) / (2.0 * c) : 0.0;
  const double k = std::max(adj2 * ss / 100000.0, 0.0);
  const double a = d > kPictureEpsilon ? (d - std::min(d, k)) / d : 0.0;
  std::vector<model::Point> points{{0, 0.5 - t}, {a, 0.5 - t}, {a, 0}, {1, 0.5}, {a, 1}, {a, 0.5 + t}, {0, 0.5 + t}};
  for (auto& p : points) {
    if (direction == 1) p = {1.0 - p.x, p.y};
    else if (direction == 2) p = {p.y, 1.0 - p.x};
    else if (direction == 3) p = {1.0 - p.y, p.x};
  }
  return points;
}

// The tips touch the middles of the sides, and the inner corners sit on the diagonals, r from the
// centre in x and in y. The default gives r = 0.25 * 0.5 * 0.7071 = 0.088; an adjust of 0 pulls
// them into the centre.
std::vector<model::Point> star4_outline(std::span<const double> adjust) {
  const double adj = std::clamp(adjust_at(adjust, 0).value_or(12500.0), 0.0, 50000.0);
  const double r = adj * 0.5 / 50000.0 * 0.7071067811865476;
  const double p = 0.5 - r, q = 0.5 + r;
  return {{0, 0.5}, {p, p}, {0.5, 0}, {q, p}, {1, 0.5}, {q, q}, {0.5, 1}, {p, q}};
}

// The tips are fixed and only the inner corners, set around cy, follow the adjust. The default
// puts the upper two near (0.382, 0.382) and (0.618, 0.382), level with the side tips, so those
// edges form one straight line.
std::vector<model::Point> star5_outline(std::span<const double> adjust) {
  const double a = std::clamp(adjust_at(adjust, 0).value_or(19098.0), 0.0, 50000.0);
  const double ri = a * 0.52573 / 50000.0;
  const double rv = a * 0.552785 / 50000.0;
  constexpr double sin36 = 0.5877852522924731, cos36 = 0.8090169943749475;
  constexpr double sin72 = 0.9510565162951535, cos72 = 0.3090169943749477;
  constexpr double cy = 0.552785;
  return {{1.0576881488977286e-06, 0.3819650407644447},
          {0.5 - ri * sin36, cy - rv * cos36},
          {0.5, 0},
          {0.5 + ri * sin36, cy - rv * cos36},
          {0.9999989423118512, 0.3819650407644447},
          {0.5 + ri * sin72, cy + rv * cos72},
          {0.8090163406877218, 0.9999974592355554},
          {0.5, cy + rv},
          {0.19098365931227818, 0.9999974592355554},
          {0.5 - ri * sin72, cy + rv * cos72}};
}

// Again only the inner corners move. The default gives u = 0.333 and v = 0.25, which puts the
// upper inner corners level with the upper side tips, as in two overlapping triangles.
std::vector<model::Point> star6_outline(std::span<const double> adjust) {
  const double a = std::clamp(adjust_at(adjust, 0).value_or(28868.0), 0.0, 50000.0);
  const double u = a * 0.57735 / 50000.0;
  const double v = a * 0.5 / 50000.0 * 0.8660254037844386;
  return {{2.3312505426087426e-07, 0.25}, {0.5 - u / 2, 0.5 - v}, {0.5, 0},
          {0.5 + u / 2, 0.5 - v},          {0.9999997668749457, 0.25}, {0.5 + u, 0.5},
          {0.9999997668749457, 0.75},      {0.5 + u / 2, 0.5 + v},     {0.5, 1},
          {0.5 - u / 2, 0.5 + v},          {2.3312505426087426e-07, 0.75}, {0.5 - u, 0.5}};
}

// Names must match exactly. Width and height matter only to the arrows, and the two regular
// polygons ignore the adjusts as well.
std::optional<std::vector<model::Point>> preset_polygon_outline(std::string_view preset, double width,
                                                                double height, std::span<const double> adjust) {
  if (preset == "pentagon") return regular_polygon_outline(5);
  if (preset == "octagon") return regular_polygon_outline(8);
  if (preset == "rightArrow") return block_arrow_outline(0, width, height, adjust);
  if (preset == "leftArrow") return block_arrow_outline(1, width, height, adjust);
  if (preset == "upArrow") return block_arrow_outline(2, width, height, adjust);
  if (preset == "downArrow") return block_arrow_outline(3, width, height, adjust);
  if (preset == "star4") return star4_outline(adjust);
  if (preset == "star5") return star5_outline(adjust);
  if (preset == "star6") return star6_outline(adjust);
  return std::nullopt;
}

}  // namespace kestrevane::parser::drawingml
