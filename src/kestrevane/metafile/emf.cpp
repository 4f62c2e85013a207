#include "kestrevane/metafile/emf.h"

#include <algorithm>
#include <map>
#include <variant>
#include <vector>

#include "kestrevane/metafile/le_bytes.h"
#include "kestrevane/metafile/svg_text.h"

namespace kestrevane::metafile {
namespace {

constexpr std::uint32_t kHeader = 1;
constexpr std::uint32_t kEof = 14;
constexpr std::uint32_t kSetPolyFillMode = 19;
constexpr std::uint32_t kMoveToEx = 27;
constexpr std::uint32_t kSelectObject = 37;
constexpr std::uint32_t kCreateBrushIndirect = 39;
constexpr std::uint32_t kDeleteObject = 40;
constexpr std::uint32_t kBeginPath = 59;
constexpr std::uint32_t kCloseFigure = 61;
constexpr std::uint32_t kFillPath = 62;
constexpr std::uint32_t kStrokePath = 64;
constexpr std::uint32_t kPolygon16 = 86;
constexpr std::uint32_t kPolyline16 = 87;
constexpr std::uint32_t kPolyBezierTo16 = 88;
constexpr std::uint32_t kPolyPolyline16 = 90;
constexpr std::uint32_t kPolyPolygon16 = 91;
constexpr std::uint32_t kExtCreatePen = 95;

constexpr std::uint32_t kNullBrush = 0x80000005;
constexpr std::uint32_t kNullPen = 0x80000008;

struct Color {
  std::uint8_t r = 0, g = 0, b = 0;
};
struct Pen {
  Color color;
  std::uint32_t width = 1;
};
struct PenObject {
  std::optional<Pen> pen;
};
struct BrushObject {
  std::optional<Color> brush;
};
using Object = std::variant<PenObject, BrushObject>;

struct PointI {
  std::int64_t x = 0, y = 0;
};

struct Path {
  std::string data;
  std::optional<Color> fill;
  std::optional<Color> stroke;
  std::uint32_t stroke_width = 1;
  bool even_odd = false;
};

struct Bounds {
  bool empty = true;
  std::int64_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  void add(PointI p) {
    if (empty) {
      min_x = max_x = p.x;
      min_y = max_y = p.y;
      empty = false;
      return;
    }
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
    max_x = std::max(max_x, p.x);
    max_y = std::max(max_y, p.y);
  }
};

Color color_ref(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16)};
}

void append_move(std::string& data, PointI p) {
  if (!data.empty()) data += ' ';
  data += "M " + std::to_string(p.x) + ' ' + std::to_string(p.y);
}

void append_line(std::string& data, PointI p) {
  data += " L " + std::to_string(p.x) + ' ' + std::to_string(p.y);
}

class Converter {
 public:
  // False when the record is malformed.
  bool handle(std::uint32_t type, const LeBytes& record);
  std::optional<std::string> finish() const;

 private:
  bool set_fill_mode(const LeBytes& r);
  bool move_to(const LeBytes& r);
  bool select_object(const LeBytes& r);
  bool create_brush(const LeBytes& r);
  bool delete_object(const LeBytes& r);
  bool create_pen(const LeBytes& r);
  bool poly(const LeBytes& r, bool closed);
  bool poly_poly(const LeBytes& r, bool closed);
  bool poly_bezier_to(const LeBytes& r);
  void begin_path();
  void close_figure();
  void emit_open_path(bool fill);
  void emit_shape(const std::vector<PointI>& points, bool closed);

  std::map<std::uint32_t, Object> objects_;
  std::optional<Pen> pen_;
  std::optional<Color> brush_;
  bool even_odd_ = false;
  std::optional<PointI> position_;
  std::optional<std::string> open_path_;
  std::vector<PointI> path_points_;
  Bounds bounds_;
  std::vector<Path> paths_;
};

// The points of a 16-bit point list at `offset`, or none when they do not fit.
std::optional<std::vector<PointI>> read_points(const LeBytes& r, std::uint64_t offset, std::uint64_t count) {
  if (!r.holds(offset, count * 4)) return std::nullopt;
  std::vector<PointI> points;
  points.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    points.push_back({*r.i16(offset + i * 4), *r.i16(offset + i * 4 + 2)});
  }
  return points;
}

bool Converter::handle(std::uint32_t type, const LeBytes& r) {
  const auto at_least = [&](std::uint64_t size) { return r.size() + 8 >= size; };
  switch (type) {
    case kSetPolyFillMode: return at_least(12) && set_fill_mode(r);
    case kMoveToEx: return at_least(16) && move_to(r);
    case kSelectObject: return at_least(12) && select_object(r);
    case kCreateBrushIndirect: return at_least(20) && create_brush(r);
    case kDeleteObject: return at_least(12) && delete_object(r);
    case kBeginPath: begin_path(); return true;
    case kCloseFigure: close_figure(); return true;
    case kFillPath: emit_open_path(true); return true;
    case kStrokePath: emit_open_path(false); return true;
    case kPolygon16: return at_least(28) && poly(r, true);
    case kPolyline16: return at_least(28) && poly(r, false);
    case kPolyBezierTo16: return at_least(28) && poly_bezier_to(r);
    case kPolyPolyline16: return at_least(32) && poly_poly(r, false);
    case kPolyPolygon16: return at_least(32) && poly_poly(r, true);
    case kExtCreatePen: return at_least(44) && create_pen(r);
    default: return true;
  }
}

bool Converter::set_fill_mode(const LeBytes& r) {
  even_odd_ = *r.u32(0) == 1;
  return true;
}

bool Converter::move_to(const LeBytes& r) {
  const PointI p{*r.i32(0), *r.i32(4)};
  position_ = p;
  if (open_path_) {
    append_move(*open_path_, p);
    path_points_.push_back(p);
  }
  return true;
}

bool Converter::select_object(const LeBytes& r) {
  const std::uint32_t index = *r.u32(0);
  const auto found = objects_.find(index);
  if (found == objects_.end()) {
    if (index == kNullBrush) brush_.reset();
    if (index == kNullPen) pen_.reset();
    return true;
  }
  if (const auto* pen = std::get_if<PenObject>(&found->second)) {
    pen_ = pen->pen;
  } else {
    brush_ = std::get<BrushObject>(found->second).brush;
  }
  return true;
}

bool Converter::create_brush(const LeBytes& r) {
  const std::uint32_t index = *r.u32(0);
  BrushObject brush;
  if (*r.u32(4) == 0) brush.brush = color_ref(*r.u32(8));
  objects_.insert_or_assign(index, brush);
  return true;
}

bool Converter::delete_object(const LeBytes& r) {
  objects_.erase(*r.u32(0));
  return true;
}

bool Converter::create_pen(const LeBytes& r) {
  const std::uint32_t index = *r.u32(0);
  PenObject pen;
  if ((*r.u32(20) & 0x0F) == 0) {
    const std::uint32_t width = *r.u32(24);
    pen.pen = Pen{color_ref(*r.u32(32)), width < 2 ? 1u : width};
  }
  objects_.insert_or_assign(index, pen);
  return true;
}

bool Converter::poly(const LeBytes& r, bool closed) {
  const auto points = read_points(r, 20, *r.u32(16));
  if (!points) return false;
  emit_shape(*points, closed);
  return true;
}

bool Converter::poly_poly(const LeBytes& r, bool closed) {
  const std::uint64_t shapes = *r.u32(16);
  const std::uint64_t total = *r.u32(20);
  if (!r.holds(24, shapes * 4)) return false;
  const auto points = read_points(r, 24 + shapes * 4, total);
  if (!points) return false;
  std::uint64_t next = 0;
  for (std::uint64_t i = 0; i < shapes; ++i) {
    const std::uint64_t count = *r.u32(24 + i * 4);
    if (count > total - next) return false;
    emit_shape(std::vector<PointI>(points->begin() + static_cast<std::ptrdiff_t>(next),
                                   points->begin() + static_cast<std::ptrdiff_t>(next + count)),
               closed);
    next += count;
  }
  return true;
}

bool Converter::poly_bezier_to(const LeBytes& r) {
  const auto points = read_points(r, 20, *r.u32(16));
  if (!points) return false;
  if (points->empty() || !open_path_) return true;
  if (!position_) {
    append_move(*open_path_, points->front());
    path_points_.push_back(points->front());
    position_ = points->front();
  }
  for (std::size_t i = 0; i + 3 <= points->size(); i += 3) {
    std::string& data = *open_path_;
    data += " C";
    for (std::size_t k = i; k < i + 3; ++k) {
      data += ' ' + std::to_string((*points)[k].x) + ' ' + std::to_string((*points)[k].y);
      path_points_.push_back((*points)[k]);
    }
    position_ = (*points)[i + 2];
  }
  return true;
}

void Converter::begin_path() {
  open_path_ = std::string{};
  path_points_.clear();
  position_.reset();
}

void Converter::close_figure() {
  if (open_path_ && !open_path_->empty()) *open_path_ += " Z";
}

void Converter::emit_open_path(bool fill) {
  const std::optional<std::string> data = std::move(open_path_);
  open_path_.reset();
  const bool drawable = data && !data->empty() && (fill ? brush_.has_value() : pen_.has_value());
  if (drawable) {
    Path path{.data = *data, .even_odd = even_odd_};
    if (fill) {
      path.fill = brush_;
    } else {
      path.stroke = pen_->color;
      path.stroke_width = pen_->width;
    }
    paths_.push_back(std::move(path));
    for (const PointI p : path_points_) bounds_.add(p);
  }
  path_points_.clear();
  position_.reset();
}

void Converter::emit_shape(const std::vector<PointI>& points, bool closed) {
  if (points.empty()) return;
  const bool filled = closed && brush_.has_value();
  const bool stroked = pen_.has_value();
  if (!filled && !stroked) return;
  Path path{.even_odd = even_odd_};
  append_move(path.data, points.front());
  for (std::size_t i = 1; i < points.size(); ++i) append_line(path.data, points[i]);
  if (closed) path.data += " Z";
  if (filled) path.fill = brush_;
  if (stroked) {
    path.stroke = pen_->color;
    path.stroke_width = pen_->width;
  }
  for (const PointI p : points) bounds_.add(p);
  paths_.push_back(std::move(path));
}

std::string hex(const Color& c) { return svg_color(c.r, c.g, c.b); }

std::optional<std::string> Converter::finish() const {
  if (bounds_.empty || paths_.empty()) return std::nullopt;
  const auto extent = [](std::int64_t low, std::int64_t high) {
    const std::int64_t size = high - low;
    return size < 2 ? std::int64_t{1} : size;
  };
  std::string svg = "<svg";
  append_attribute(svg, "xmlns", kSvgNamespace);
  append_attribute(svg, "viewBox",
                   std::to_string(bounds_.min_x) + ' ' + std::to_string(bounds_.min_y) + ' ' +
                       std::to_string(extent(bounds_.min_x, bounds_.max_x)) + ' ' +
                       std::to_string(extent(bounds_.min_y, bounds_.max_y)));
  svg += ">\n";
  for (const Path& path : paths_) {
    svg += "  <path";
    append_attribute(svg, "d", path.data);
    append_attribute(svg, "fill", path.fill ? hex(*path.fill) : "none");
    if (path.fill && path.even_odd) append_attribute(svg, "fill-rule", "evenodd");
    if (path.stroke) {
      append_attribute(svg, "stroke", hex(*path.stroke));
      append_attribute(svg, "stroke-width", std::to_string(path.stroke_width));
    }
    svg += "/>\n";
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace

std::optional<std::string> convert_emf_to_svg(std::span<const std::uint8_t> bytes) {
  const LeBytes data(bytes);
  Converter converter;
  bool header_seen = false;
  std::uint64_t pos = 0;
  while (data.holds(pos, 8)) {
    const std::uint32_t type = *data.u32(pos);
    const std::uint32_t size = *data.u32(pos + 4);
    if (size < 8 || !data.holds(pos, size)) return std::nullopt;
    if (!header_seen) {
      if (type != kHeader) return std::nullopt;
      header_seen = true;
    } else {
      if (type == kEof) break;
      if (!converter.handle(type, data.sub(pos + 8, size - 8))) return std::nullopt;
    }
    pos += size;
  }
  if (!header_seen) return std::nullopt;
  return converter.finish();
}

}  // namespace kestrevane::metafile
