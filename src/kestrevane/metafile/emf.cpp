/*
 * Replays the records of an enhanced metafile against a small model of a device context and writes
 * what they draw as SVG. convert_emf_to_svg checks the framing of the records, gives the header to
 * read_header and later records to Converter::handle. Handlers either change the current state or
 * append elements to items_ while widening bounds_ in device pixels. An element copies the pen,
 * brush, font, clip and transform it needs, so later records do not alter it. finish then writes
 * the view box, the clips in use and the elements in drawing order. A malformed record gives up
 * the whole conversion, while an unknown one is skipped.
 */
#include "kestrevane/metafile/emf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrevane/metafile/dib_picture.h"
#include "kestrevane/metafile/emf_figures.h"
#include "kestrevane/metafile/emf_space.h"
#include "kestrevane/metafile/le_bytes.h"
#include "kestrevane/metafile/svg_text.h"

namespace kestrevane::metafile {
namespace {

// Record type numbers of the EMF format. The names ending in 16 carry points as 16-bit pairs and
// share their handlers with the 32-bit forms.
constexpr std::uint32_t kHeader = 1;
constexpr std::uint32_t kPolyBezier = 2;
constexpr std::uint32_t kPolygon = 3;
constexpr std::uint32_t kPolyline = 4;
constexpr std::uint32_t kPolyBezierTo = 5;
constexpr std::uint32_t kPolyLineTo = 6;
constexpr std::uint32_t kPolyPolyline = 7;
constexpr std::uint32_t kPolyPolygon = 8;
constexpr std::uint32_t kSetWindowExtEx = 9;
constexpr std::uint32_t kSetWindowOrgEx = 10;
constexpr std::uint32_t kSetViewportExtEx = 11;
constexpr std::uint32_t kSetViewportOrgEx = 12;
constexpr std::uint32_t kEof = 14;
constexpr std::uint32_t kSetMapMode = 17;
constexpr std::uint32_t kSetPolyFillMode = 19;
constexpr std::uint32_t kSetTextAlign = 22;
constexpr std::uint32_t kSetTextColor = 24;
constexpr std::uint32_t kMoveToEx = 27;
constexpr std::uint32_t kIntersectClipRect = 30;
constexpr std::uint32_t kSaveDc = 33;
constexpr std::uint32_t kRestoreDc = 34;
constexpr std::uint32_t kSetWorldTransform = 35;
constexpr std::uint32_t kModifyWorldTransform = 36;
constexpr std::uint32_t kSelectObject = 37;
constexpr std::uint32_t kCreatePen = 38;
constexpr std::uint32_t kCreateBrushIndirect = 39;
constexpr std::uint32_t kDeleteObject = 40;
constexpr std::uint32_t kEllipse = 42;
constexpr std::uint32_t kRectangle = 43;
constexpr std::uint32_t kRoundRect = 44;
constexpr std::uint32_t kArc = 45;
constexpr std::uint32_t kChord = 46;
constexpr std::uint32_t kPie = 47;
constexpr std::uint32_t kLineTo = 54;
constexpr std::uint32_t kSetArcDirection = 57;
constexpr std::uint32_t kBeginPath = 59;
constexpr std::uint32_t kCloseFigure = 61;
constexpr std::uint32_t kFillPath = 62;
constexpr std::uint32_t kStrokeAndFillPath = 63;
constexpr std::uint32_t kStrokePath = 64;
constexpr std::uint32_t kExtSelectClipRgn = 75;
constexpr std::uint32_t kBitBlt = 76;
constexpr std::uint32_t kStretchDiBits = 81;
constexpr std::uint32_t kExtCreateFontIndirectW = 82;
constexpr std::uint32_t kExtTextOutW = 84;
constexpr std::uint32_t kPolyBezier16 = 85;
constexpr std::uint32_t kPolygon16 = 86;
constexpr std::uint32_t kPolyline16 = 87;
constexpr std::uint32_t kPolyBezierTo16 = 88;
constexpr std::uint32_t kPolyLineTo16 = 89;
constexpr std::uint32_t kPolyPolyline16 = 90;
constexpr std::uint32_t kPolyPolygon16 = 91;
constexpr std::uint32_t kExtCreatePen = 95;

// Handles of stock objects, which a file selects without creating them. select_object tries these
// after the file's own objects.
constexpr std::uint32_t kWhiteBrush = 0x80000000;
constexpr std::uint32_t kBlackBrush = 0x80000004;
constexpr std::uint32_t kNullBrush = 0x80000005;
constexpr std::uint32_t kWhitePen = 0x80000006;
constexpr std::uint32_t kBlackPen = 0x80000007;
constexpr std::uint32_t kNullPen = 0x80000008;

// Saved device contexts and clip rectangles a file may pile up.
constexpr std::size_t kMaxSavedStates = 4096;
constexpr std::size_t kMaxClips = 65536;
// Characters of one text record that are drawn.
constexpr std::uint64_t kMaxTextChars = 8192;

struct Color {
  std::uint8_t r = 0, g = 0, b = 0;
};
// The width is in logical units, except that a width of 1 is drawn as one device pixel under any
// transform (see append_path).
struct Pen {
  Color color;
  std::uint32_t width = 1;
  std::uint32_t style = 0;  // 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, else solid
};
// In the state and the object table the height is in logical units; text_out scales its own copy
// to device pixels.
struct Font {
  double height = 12;
  double escapement = 0;  // tenths of a degree
  bool bold = false;
  bool italic = false;
  std::string face;
};
// An empty pen is a null pen, and selecting it turns outlines off. The wrapper, like the one for
// brushes, keeps an empty pen and an empty brush distinct types in the variant.
struct PenObject {
  std::optional<Pen> pen;
};
struct BrushObject {
  std::optional<Color> brush;
};
using Object = std::variant<PenObject, BrushObject, Font>;

// What SaveDC keeps and RestoreDC brings back.
struct State {
  std::optional<Pen> pen;
  std::optional<Color> brush;
  Font font;
  Color text_color;
  std::uint32_t text_align = 0;
  bool clockwise = false;
  // Index into Converter::clips_, -1 for no clip. Entries there are neither changed nor removed,
  // so an index held by a saved state or an element stays valid.
  int clip = -1;
  EmfSpace space;
};

// One drawn element: a path, a text or a picture.
struct Item {
  // An element uses one of path, text and href. finish looks for text first, then href, and
  // otherwise writes the path, so a new kind of element needs its own test there.
  std::string path;
  std::optional<Color> fill;
  std::optional<Pen> stroke;
  bool even_odd = false;
  int clip = -1;
  // Paths and pictures stay in logical units under the transform to device pixels.
  std::optional<Affine> transform;
  // Text: `text` at (x, y); a picture: `href` over (x, y, width, height).
  std::optional<std::string> text;
  std::optional<std::string> href;
  double x = 0, y = 0, width = 0, height = 0;
  Font font;
  std::uint32_t text_align = 0;
};

// The extent of the drawing in whole device pixels, which becomes the SVG's view box. The flag is
// needed because a box at the origin could not be told from no box.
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
  // Rounds outwards, so a point at 3.2 adds both 3 and 4. Non-finite and huge values are dropped,
  // since converting them to a 64-bit integer could be undefined.
  void add(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e15 || std::fabs(y) > 1e15) return;
    add(PointI{static_cast<std::int64_t>(std::floor(x)), static_cast<std::int64_t>(std::floor(y))});
    add(PointI{static_cast<std::int64_t>(std::ceil(x)), static_cast<std::int64_t>(std::ceil(y))});
  }
};

// The lowest byte is red, so 0x000000FF is pure red. The top byte is ignored.
Color color_ref(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16)};
}

// Corners may come in either order; the result has left <= right and top <= bottom, which the
// callers' arithmetic on widths and corners relies on.
std::optional<Rect> read_rect(const LeBytes& r, std::uint64_t offset) {
  const auto l = r.i32(offset), t = r.i32(offset + 4), rr = r.i32(offset + 8), b = r.i32(offset + 12);
  if (!l || !t || !rr || !b) return std::nullopt;
  return Rect{static_cast<double>(std::min(*l, *rr)), static_cast<double>(std::min(*t, *b)),
              static_cast<double>(std::max(*l, *rr)), static_cast<double>(std::max(*t, *b))};
}

// The points of a point list at `offset`, 16- or 32-bit, or none when they do not fit.
std::optional<std::vector<PointI>> read_points(const LeBytes& r, std::uint64_t offset, std::uint64_t count,
                                               bool wide) {
  const std::uint64_t step = wide ? 8 : 4;
  // Checked before reserving, so that a huge count in a short record does not allocate. It also
  // makes the unchecked reads below valid.
  if (count > r.size() / step || !r.holds(offset, count * step)) return std::nullopt;
  std::vector<PointI> points;
  points.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t at = offset + i * step;
    if (wide) points.push_back({*r.i32(at), *r.i32(at + 4)});
    else points.push_back({*r.i16(at), *r.i16(at + 2)});
  }
  return points;
}

// UTF-16LE code units up to the first NUL as UTF-8; unpaired surrogates become U+FFFD.
std::string utf8_from_utf16(const LeBytes& r, std::uint64_t offset, std::uint64_t count) {
  std::string out;
  for (std::uint64_t i = 0; i < count; ++i) {
    // The caller must have made sure that `count` units lie within the record; the reads here are
    // not checked.
    std::uint32_t c = *r.u16(offset + i * 2);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count) {
      const std::uint32_t low = *r.u16(offset + (i + 1) * 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // A surrogate pair joins into one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. The second unit is then stepped over.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      } else {
        // Only the high surrogate is replaced. The unit after it is not skipped and is decoded by
        // itself in the next round.
        c = 0xFFFD;
      }
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c == 0) break;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Holds the drawing state and what has been drawn so far. The records passed in have lost their
// 8-byte type and size header, so field offsets in the methods count from the byte after it.
class Converter {
 public:
  // False when the record is malformed.
  bool handle(std::uint32_t type, const LeBytes& record);
  // Meant to run once before the first handle, because it sets the resolution that later
  // coordinate mapping may use.
  void read_header(const LeBytes& record);
  std::optional<std::string> finish(const TextFamilies& families) const;

 private:
  bool set_fill_mode(const LeBytes& r);
  bool move_to(const LeBytes& r);
  bool line_to(const LeBytes& r);
  bool select_object(const LeBytes& r);
  bool create_brush(const LeBytes& r);
  bool delete_object(const LeBytes& r);
  bool create_pen(const LeBytes& r);
  bool create_ext_pen(const LeBytes& r);
  bool create_font(const LeBytes& r);
  bool poly(const LeBytes& r, bool closed, bool wide);
  bool poly_poly(const LeBytes& r, bool closed, bool wide);
  bool poly_to(const LeBytes& r, bool bezier, bool wide);
  bool poly_bezier(const LeBytes& r, bool wide);
  bool box_figure(std::uint32_t type, const LeBytes& r);
  bool text_out(const LeBytes& r);
  bool stretch_bits(const LeBytes& r);
  bool bit_blt(const LeBytes& r);
  bool intersect_clip(const LeBytes& r);
  bool select_clip_region(const LeBytes& r);
  void save();
  bool restore(const LeBytes& r);
  void begin_path();
  void close_figure();
  void emit_open_path(bool fill, bool stroke);
  void emit_shape(const std::vector<PointI>& points, bool closed);
  void emit_figure(Figure figure);
  void emit_picture(std::string href, double x, double y, double width, double height);
  void add_pen_points(const std::vector<PointI>& points);
  bool set_world_transform(const LeBytes& r, bool modify);
  // An element in the current clip, under the current transform.
  Item placed_item() const;
  // A logical point, or the corners of a logical box, joining the device-space bounds.
  void bound(double x, double y);
  void bound_box(const Rect& box);

  // Created pens, brushes and fonts under the handle the file gave them. Creating one under a
  // handle in use replaces the old object.
  std::map<std::uint32_t, Object> objects_;
  State state_;
  std::vector<State> saved_;
  // Clip rectangles in device pixels, appended and never altered. An element's clip id in the SVG
  // is its index here.
  std::vector<Rect> clips_;
  bool even_odd_ = false;
  // The current position in logical units; empty before the first move or line, and again after a
  // path bracket begins or is painted.
  std::optional<PointI> position_;
  // Has a value while a path bracket is open, even when nothing has been added yet. Lines, curves
  // and box figures then extend this SVG path data instead of making elements of their own.
  std::optional<std::string> open_path_;
  // The open path's points in logical units. They join the bounds only when the path is painted,
  // under the transform in force then, so an unpainted path does not enlarge the picture.
  std::vector<PointI> path_points_;
  Bounds bounds_;
  std::vector<Item> items_;
};

// Checks the record's length for its type and passes it on. The handlers dereference their fixed
// fields without checking, so the minimum given here must cover the last field a handler reads.
bool Converter::handle(std::uint32_t type, const LeBytes& r) {
  // Sizes count the whole record, and the 8 bytes are its header, which `r` no longer has. For a
  // polygon, 28 means 20 bytes here, enough for the point count at offset 16.
  const auto at_least = [&](std::uint64_t size) { return r.size() + 8 >= size; };
  switch (type) {
    case kPolyBezier: return at_least(28) && poly_bezier(r, true);
    case kPolygon: return at_least(28) && poly(r, true, true);
    case kPolyline: return at_least(28) && poly(r, false, true);
    case kPolyBezierTo: return at_least(28) && poly_to(r, true, true);
    case kPolyLineTo: return at_least(28) && poly_to(r, false, true);
    case kPolyPolyline: return at_least(32) && poly_poly(r, false, true);
    case kPolyPolygon: return at_least(32) && poly_poly(r, true, true);
    // The setters' results are not used: the comma expression makes the case true once the length
    // is right.
    case kSetWindowExtEx: return at_least(16) && (state_.space.set_window_extent(*r.i32(0), *r.i32(4)), true);
    case kSetWindowOrgEx: return at_least(16) && (state_.space.set_window_origin(*r.i32(0), *r.i32(4)), true);
    case kSetViewportExtEx: return at_least(16) && (state_.space.set_viewport_extent(*r.i32(0), *r.i32(4)), true);
    case kSetViewportOrgEx: return at_least(16) && (state_.space.set_viewport_origin(*r.i32(0), *r.i32(4)), true);
    case kSetMapMode: return at_least(12) && (state_.space.set_map_mode(*r.u32(0)), true);
    case kSetWorldTransform: return at_least(32) && set_world_transform(r, false);
    case kModifyWorldTransform: return at_least(36) && set_world_transform(r, true);
    case kSetPolyFillMode: return at_least(12) && set_fill_mode(r);
    case kSetTextAlign: return at_least(12) && (state_.text_align = *r.u32(0), true);
    case kSetTextColor: return at_least(12) && (state_.text_color = color_ref(*r.u32(0)), true);
    case kMoveToEx: return at_least(16) && move_to(r);
    case kIntersectClipRect: return at_least(24) && intersect_clip(r);
    case kSaveDc: save(); return true;
    case kRestoreDc: return at_least(12) && restore(r);
    case kSelectObject: return at_least(12) && select_object(r);
    case kCreatePen: return at_least(28) && create_pen(r);
    case kCreateBrushIndirect: return at_least(20) && create_brush(r);
    case kDeleteObject: return at_least(12) && delete_object(r);
    case kEllipse:
    case kRectangle: return at_least(24) && box_figure(type, r);
    case kRoundRect: return at_least(32) && box_figure(type, r);
    case kArc:
    case kChord:
    case kPie: return at_least(40) && box_figure(type, r);
    case kLineTo: return at_least(16) && line_to(r);
    case kSetArcDirection: return at_least(12) && (state_.clockwise = *r.u32(0) == 2, true);
    case kBeginPath: begin_path(); return true;
    case kCloseFigure: close_figure(); return true;
    case kFillPath: emit_open_path(true, false); return true;
    case kStrokeAndFillPath: emit_open_path(true, true); return true;
    case kStrokePath: emit_open_path(false, true); return true;
    case kExtSelectClipRgn: return at_least(16) && select_clip_region(r);
    case kBitBlt: return at_least(100) && bit_blt(r);
    case kStretchDiBits: return at_least(80) && stretch_bits(r);
    case kExtCreateFontIndirectW: return at_least(104) && create_font(r);
    case kExtTextOutW: return at_least(76) && text_out(r);
    case kPolyBezier16: return at_least(28) && poly_bezier(r, false);
    case kPolygon16: return at_least(28) && poly(r, true, false);
    case kPolyline16: return at_least(28) && poly(r, false, false);
    case kPolyBezierTo16: return at_least(28) && poly_to(r, true, false);
    case kPolyLineTo16: return at_least(28) && poly_to(r, false, false);
    case kPolyPolyline16: return at_least(32) && poly_poly(r, false, false);
    case kPolyPolygon16: return at_least(32) && poly_poly(r, true, false);
    case kExtCreatePen: return at_least(44) && create_ext_pen(r);
    // Other record types are passed over, so a file that uses them keeps the rest of its drawing.
    default: return true;
  }
}

// 1 is the alternate mode, SVG's even-odd rule. Other values leave the winding rule, which is
// SVG's default and needs no attribute.
bool Converter::set_fill_mode(const LeBytes& r) {
  even_odd_ = *r.u32(0) == 1;
  return true;
}

// Draws nothing by itself. In an open path it starts a new subpath, so figures in one bracket stay
// separate.
bool Converter::move_to(const LeBytes& r) {
  const PointI p{*r.i32(0), *r.i32(4)};
  position_ = p;
  if (open_path_) {
    append_move(*open_path_, p);
    path_points_.push_back(p);
  }
  return true;
}

// Inside a path the line is added to the path data; outside it becomes an element of its own. With
// no current position there is no start point: a path then begins at the end point, and outside a
// path nothing is drawn. In all these cases the end point becomes the position.
bool Converter::line_to(const LeBytes& r) {
  const PointI p{*r.i32(0), *r.i32(4)};
  if (open_path_) {
    if (!position_) append_move(*open_path_, p);
    else append_line(*open_path_, p);
    path_points_.push_back(p);
  } else if (position_) {
    emit_shape({*position_, p}, false);
  }
  position_ = p;
  return true;
}

// Copies the object into the state. An unknown handle that is not one of the stock ones changes
// nothing and is not an error.
bool Converter::select_object(const LeBytes& r) {
  const std::uint32_t index = *r.u32(0);
  const auto found = objects_.find(index);
  if (found == objects_.end()) {
    if (index == kNullBrush) state_.brush.reset();
    if (index == kWhiteBrush) state_.brush = Color{255, 255, 255};
    if (index == kBlackBrush) state_.brush = Color{};
    if (index == kNullPen) state_.pen.reset();
    if (index == kWhitePen) state_.pen = Pen{Color{255, 255, 255}};
    if (index == kBlackPen) state_.pen = Pen{};
    return true;
  }
  if (const auto* pen = std::get_if<PenObject>(&found->second)) {
    state_.pen = pen->pen;
  } else if (const auto* brush = std::get_if<BrushObject>(&found->second)) {
    state_.brush = brush->brush;
  } else {
    state_.font = std::get<Font>(found->second);
  }
  return true;
}

bool Converter::create_brush(const LeBytes& r) {
  const std::uint32_t index = *r.u32(0);
  BrushObject brush;
  // Solid and hatched brushes paint their colour; a hollow one (1) paints nothing.
  if (*r.u32(4) != 1) brush.brush = color_ref(*r.u32(8));
  objects_.insert_or_assign(index, brush);
  return true;
}

// The state holds copies, so deleting a selected object leaves it in use until another is
// selected. Erasing an unknown handle does nothing.
bool Converter::delete_object(const LeBytes& r) {
  objects_.erase(*r.u32(0));
  return true;
}

// The low four bits of the style select the dash pattern; 5 gives no pen, and higher kinds are
// drawn solid. Widths of 0 and 1 both become 1, the one-pixel pen.
std::optional<Pen> pen_of(std::uint32_t style, std::uint32_t width, std::uint32_t color) {
  const std::uint32_t kind = style & 0x0F;
  if (kind == 5) return std::nullopt;  // a null pen
  return Pen{color_ref(color), width < 2 ? 1u : width, kind <= 4 ? kind : 0u};
}

bool Converter::create_pen(const LeBytes& r) {
  const std::int32_t width = *r.i32(8);
  objects_.insert_or_assign(*r.u32(0),
                            PenObject{pen_of(*r.u32(4), static_cast<std::uint32_t>(std::max(width, 0)), *r.u32(16))});
  return true;
}

// The same pen as create_pen makes, but from a record that keeps its style, width and colour at
// other offsets.
bool Converter::create_ext_pen(const LeBytes& r) {
  objects_.insert_or_assign(*r.u32(0), PenObject{pen_of(*r.u32(20), *r.u32(24), *r.u32(32))});
  return true;
}

// A height of 0 becomes 12, and the sign is dropped, so -16 and 16 give the same size. Weights
// from 600 up count as bold. The face name is a fixed field of 32 UTF-16 units, and the minimum
// length checked in handle covers it to its end.
bool Converter::create_font(const LeBytes& r) {
  Font font;
  const std::int32_t height = *r.i32(4);
  font.height = height == 0 ? 12.0 : std::fabs(static_cast<double>(height));
  font.escapement = *r.i32(12);
  font.bold = *r.i32(20) >= 600;
  font.italic = *r.u8(24) != 0;
  font.face = utf8_from_utf16(r, 32, 32);
  objects_.insert_or_assign(*r.u32(0), font);
  return true;
}

// Draws a polygon or polyline from one point list. It does not touch the current position, unlike
// poly_to.
bool Converter::poly(const LeBytes& r, bool closed, bool wide) {
  const auto points = read_points(r, 20, *r.u32(16), wide);
  if (!points) return false;
  if (open_path_) {
    // Inside a path bracket the points join the path.
    for (std::size_t i = 0; i < points->size(); ++i) {
      if (i == 0) append_move(*open_path_, (*points)[i]);
      else append_line(*open_path_, (*points)[i]);
      path_points_.push_back((*points)[i]);
    }
    // An empty list added no move, and a close command without one would make the path data
    // invalid.
    if (closed && !points->empty()) *open_path_ += " Z";
    return true;
  }
  emit_shape(*points, closed);
  return true;
}

// The record holds one count for each shape and then the points of all shapes in one list. With
// counts 3 and 4 and a total of 7, the second shape takes the points from index 3 to 6.
bool Converter::poly_poly(const LeBytes& r, bool closed, bool wide) {
  const std::uint64_t shapes = *r.u32(16);
  const std::uint64_t total = *r.u32(20);
  if (shapes > r.size() / 4 || !r.holds(24, shapes * 4)) return false;
  const auto points = read_points(r, 24 + shapes * 4, total, wide);
  if (!points) return false;
  std::uint64_t next = 0;
  for (std::uint64_t i = 0; i < shapes; ++i) {
    const std::uint64_t count = *r.u32(24 + i * 4);
    // `next` does not exceed `total`, so the subtraction cannot wrap. Counts that ask for more
    // points than the list has make the record malformed.
    if (count > total - next) return false;
    emit_shape(std::vector<PointI>(points->begin() + static_cast<std::ptrdiff_t>(next),
                                   points->begin() + static_cast<std::ptrdiff_t>(next + count)),
               closed);
    next += count;
  }
  return true;
}

bool Converter::poly_to(const LeBytes& r, bool bezier, bool wide) {
  const auto points = read_points(r, 20, *r.u32(16), wide);
  if (!points) return false;
  // Needed before the front and back of the list are read below.
  if (points->empty()) return true;
  if (!open_path_) {
    // Outside a path the figure is drawn with the pen from the current position.
    if (!position_ || bezier) {
      position_ = points->back();
      return true;
    }
    // The current position becomes the first point of the line, so the segment leading to the
    // first listed point is drawn too.
    std::vector<PointI> line{*position_};
    line.insert(line.end(), points->begin(), points->end());
    emit_shape(line, false);
    position_ = points->back();
    return true;
  }
  std::string& data = *open_path_;
  if (!position_) {
    append_move(data, points->front());
    path_points_.push_back(points->front());
    position_ = points->front();
  }
  if (!bezier) {
    for (const PointI p : *points) {
      append_line(data, p);
      path_points_.push_back(p);
    }
    position_ = points->back();
    return true;
  }
  // A curve takes two control points and an end point. With 7 points two curves are written and
  // the last point is left out, and the position ends at the last complete curve.
  for (std::size_t i = 0; i + 3 <= points->size(); i += 3) {
    data += " C";
    for (std::size_t k = i; k < i + 3; ++k) {
      data += ' ' + std::to_string((*points)[k].x) + ' ' + std::to_string((*points)[k].y);
      path_points_.push_back((*points)[k]);
    }
    position_ = (*points)[i + 2];
  }
  return true;
}

// The first point is the start and every further three make a curve, so 7 points give two curves.
// The current position is neither used nor changed.
bool Converter::poly_bezier(const LeBytes& r, bool wide) {
  const auto points = read_points(r, 20, *r.u32(16), wide);
  if (!points) return false;
  if (points->empty()) return true;
  std::string data;
  append_move(data, points->front());
  for (std::size_t i = 1; i + 3 <= points->size(); i += 3) {
    data += " C";
    for (std::size_t k = i; k < i + 3; ++k) {
      data += ' ' + std::to_string((*points)[k].x) + ' ' + std::to_string((*points)[k].y);
    }
  }
  if (open_path_) {
    *open_path_ += (open_path_->empty() ? "" : " ") + data;
    path_points_.insert(path_points_.end(), points->begin(), points->end());
    return true;
  }
  // Outside a path the curve is only stroked, with no fill from the brush, so without a pen there
  // is nothing to draw.
  if (!state_.pen) return true;
  Item item = placed_item();
  item.path = std::move(data);
  item.stroke = state_.pen;
  // Control points are included as well. A Bézier curve stays within the hull of its points, so
  // the bounds hold the curve, if sometimes with room to spare.
  add_pen_points(*points);
  items_.push_back(std::move(item));
  return true;
}

// Handles rectangles, ellipses, rounded rectangles and arcs, which share a leading box. The type
// picks the figure builder and which fields after the box are read.
bool Converter::box_figure(std::uint32_t type, const LeBytes& r) {
  const std::optional<Rect> box = read_rect(r, 0);
  if (!box) return false;
  std::optional<Figure> figure;
  if (type == kRectangle) {
    figure = rectangle_figure(*box);
  } else if (type == kEllipse) {
    figure = ellipse_figure(*box);
  } else if (type == kRoundRect) {
    figure = round_rect_figure(*box, *r.i32(16), *r.i32(20));
  } else {
    const PointI start{*r.i32(16), *r.i32(20)};
    const PointI end{*r.i32(24), *r.i32(28)};
    const ArcKind kind = type == kArc ? ArcKind::Open : type == kChord ? ArcKind::Chord : ArcKind::Pie;
    // The direction is taken from the state at this moment, so a later change of arc direction
    // leaves this figure alone.
    figure = arc_figure(*box, start, end, kind, state_.clockwise);
  }
  // A box that yields no figure is not malformed: the record is accepted and draws nothing.
  if (!figure) return true;
  if (open_path_) {
    *open_path_ += (open_path_->empty() ? "" : " ") + figure->path;
    // The four corners stand for the figure in the path's bounds. All four are kept because the
    // transform applied on painting may turn the box. The casts are exact, as the box came from
    // 32-bit integers.
    const auto left = static_cast<std::int64_t>(box->left), top = static_cast<std::int64_t>(box->top);
    const auto right = static_cast<std::int64_t>(box->right), bottom = static_cast<std::int64_t>(box->bottom);
    path_points_.insert(path_points_.end(), {PointI{left, top}, PointI{right, top}, PointI{left, bottom},
                                             PointI{right, bottom}});
    return true;
  }
  emit_figure(std::move(*figure));
  return true;
}

// Places a text in device space: the element gets device coordinates, a scaled font and no
// transform, unlike the paths and pictures made by placed_item.
bool Converter::text_out(const LeBytes& r) {
  // The text record: its reference point, character count and where the characters lie
  // (counted from the record's start, which holds 8 bytes before these fields).
  const double x = *r.i32(28);
  const double y = *r.i32(32);
  // Capped before the length check, so a text beyond the limit is cut short and not refused.
  const std::uint64_t count = std::min<std::uint64_t>(*r.u32(36), kMaxTextChars);
  const std::uint64_t offset = *r.u32(40);
  if (count == 0) return true;
  // The first test keeps `offset - 8` from wrapping around for an offset that points into the
  // record's header.
  if (offset < 8 || !r.holds(offset - 8, count * 2)) return false;
  std::string text = utf8_from_utf16(r, offset - 8, count);
  // Text made of spaces alone leaves no mark, and skipping it keeps it from widening the bounds.
  if (text.find_first_not_of(' ') == std::string::npos) return true;
  // Text stands upright in device space whatever way the page's axes run: its point and
  // size go through the transform, and only the world transform turns it.
  const Affine to_device = state_.space.logical_to_device();
  const Affine page = state_.space.page_to_device();
  const Affine& world = state_.space.world();
  Font font = state_.font;
  // The length that one logical unit down the page has in device pixels, whatever its direction.
  // With c = 0 and d = 0.5 a font of height 40 is drawn at 20.
  const double size_scale = std::hypot(to_device.c, to_device.d);
  if (std::isfinite(size_scale) && size_scale > 0) font.height *= size_scale;
  const double turn = std::atan2(std::copysign(page.d, page.a) * world.b, std::fabs(page.a) * world.a);
  // Escapement counts tenths of a degree, hence 1800 for half a turn. A world transform that turns
  // by 90 degrees (a = 0, b = 1) under an identity page mapping takes 900 off, which append_text
  // writes as rotate(90).
  if (std::isfinite(turn)) font.escapement -= turn * 1800 / M_PI;
  Item item{.fill = state_.text_color, .clip = state_.clip};
  item.text = std::move(text);
  item.x = to_device.x(x, y);
  item.y = to_device.y(x, y);
  item.font = font;
  item.text_align = state_.text_align;
  // About the box the text covers, for the picture's extent.
  const double advance = 0.55 * font.height * static_cast<double>(count);
  const std::uint32_t across = state_.text_align & 6;
  // Among the horizontal alignment bits, 6 is centred and 2 is right. A text 110 wide centred at x
  // = 100 is taken to start at 45.
  const double left = across == 6 ? item.x - advance / 2 : across == 2 ? item.x - advance : item.x;
  const std::uint32_t down = state_.text_align & 24;
  // 24 places the reference point on the baseline, with about 0.8 of the height above it; 8 places
  // it at the bottom, and otherwise it is the top.
  const double top = down == 24 ? item.y - 0.8 * font.height : down == 8 ? item.y - font.height : item.y;
  bounds_.add(left, top);
  bounds_.add(left + advance, top + font.height);
  items_.push_back(std::move(item));
  return true;
}

// Draws a bitmap stored in the record. The offsets of header and samples count from the record's
// start, so 8 is taken off after checking that they are at least that.
bool Converter::stretch_bits(const LeBytes& r) {
  const double x = *r.i32(16), y = *r.i32(20);
  const std::uint64_t info_at = *r.u32(40), info_size = *r.u32(44);
  const std::uint64_t bits_at = *r.u32(48), bits_size = *r.u32(52);
  const double width = *r.i32(64), height = *r.i32(68);
  if (info_size == 0) return true;
  if (info_at < 8 || bits_at < 8 || !r.holds(info_at - 8, info_size) || !r.holds(bits_at - 8, bits_size)) return false;
  // A bitmap that cannot be decoded is left out, and the rest of the drawing goes on.
  if (auto href = dib_png_data_uri(r.span(info_at - 8, info_size), r.span(bits_at - 8, bits_size))) emit_picture(std::move(*href), x, y, width, height);
  return true;
}

// Without a bitmap the record paints a plain rectangle; with one it places a picture as
// stretch_bits does.
bool Converter::bit_blt(const LeBytes& r) {
  const double x = *r.i32(16), y = *r.i32(20), width = *r.i32(24), height = *r.i32(28);
  const std::uint32_t operation = *r.u32(32);
  const std::uint64_t info_at = *r.u32(76), info_size = *r.u32(80);
  const std::uint64_t bits_at = *r.u32(84), bits_size = *r.u32(88);
  if (info_size == 0) {
    // No source bitmap: the rectangle takes the brush, or black or white.
    std::optional<Color> paint;
    // With no brush selected this leaves `paint` empty, and the record draws nothing, as for
    // operations not listed here.
    if (operation == 0x00F00021) paint = state_.brush;
    if (operation == 0x00000042) paint = Color{};
    if (operation == 0x00FF0062) paint = Color{255, 255, 255};
    if (!paint) return true;
    // Width and height may be negative, reaching left or up from the point, so the corners are put
    // in order first.
    const std::optional<Figure> figure = rectangle_figure(
        Rect{std::min(x, x + width), std::min(y, y + height), std::max(x, x + width), std::max(y, y + height)});
    if (!figure) return true;
    Item item = placed_item();
    item.path = figure->path;
    item.fill = paint;
    bound_box(figure->box);
    items_.push_back(std::move(item));
    return true;
  }
  if (info_at < 8 || bits_at < 8 || !r.holds(info_at - 8, info_size) || !r.holds(bits_at - 8, bits_size)) return false;
  if (auto href = dib_png_data_uri(r.span(info_at - 8, info_size), r.span(bits_at - 8, bits_size))) emit_picture(std::move(*href), x, y, width, height);
  return true;
}

// Narrows the current clip. The new rectangle is stored as another entry, because the old one may
// still be in use by elements already drawn and by saved states.
bool Converter::intersect_clip(const LeBytes& r) {
  const std::optional<Rect> box = read_rect(r, 0);
  if (!box) return false;
  // Clips are kept in device pixels, where the system keeps them.
  const Affine to_device = state_.space.logical_to_device();
  // A transform may turn or flip the box, so all four corners are mapped and the upright rectangle
  // around them is taken.
  const double xs[] = {to_device.x(box->left, box->top), to_device.x(box->right, box->top),
                       to_device.x(box->left, box->bottom), to_device.x(box->right, box->bottom)};
  const double ys[] = {to_device.y(box->left, box->top), to_device.y(box->right, box->top),
                       to_device.y(box->left, box->bottom), to_device.y(box->right, box->bottom)};
  Rect clip{*std::min_element(std::begin(xs), std::end(xs)), *std::min_element(std::begin(ys), std::end(ys)),
            *std::max_element(std::begin(xs), std::end(xs)), *std::max_element(std::begin(ys), std::end(ys))};
  if (state_.clip >= 0) {
    const Rect& old = clips_[static_cast<std::size_t>(state_.clip)];
    clip = Rect{std::max(clip.left, old.left), std::max(clip.top, old.top), std::min(clip.right, old.right),
                std::min(clip.bottom, old.bottom)};
    // Rectangles that do not overlap would come out with a negative size. Old 0 to 10 and new 20
    // to 30 give left 20 and right 10; right is raised to 20, and the clip of width 0 hides what
    // follows.
    clip.right = std::max(clip.right, clip.left);
    clip.bottom = std::max(clip.bottom, clip.top);
  }
  // At the limit the clip in force stays as it is, and the conversion continues.
  if (clips_.size() >= kMaxClips) return true;
  clips_.push_back(clip);
  state_.clip = static_cast<int>(clips_.size() - 1);
  return true;
}

// Replaces the clip instead of narrowing it. The region's box is stored untransformed, because
// clip regions are given in device units already.
bool Converter::select_clip_region(const LeBytes& r) {
  const std::uint32_t size = *r.u32(0);
  const std::uint32_t mode = *r.u32(4);
  if (mode != 5) return true;  // only a region copied in replaces the clip
  if (size == 0) {
    // A copy without region data removes the clip.
    state_.clip = -1;
    return true;
  }
  // The region's bounding rectangle stands for the region.
  const std::optional<Rect> bound = read_rect(r, 24);
  // Data shorter than the 32-byte region header has no usable box, so the clip in force is kept.
  if (!bound || size < 32) return true;
  if (clips_.size() >= kMaxClips) return true;
  clips_.push_back(*bound);
  state_.clip = static_cast<int>(clips_.size() - 1);
  return true;
}

// Copies the whole state, coordinate mapping included; the clip travels as an index into clips_.
void Converter::save() {
  if (saved_.size() < kMaxSavedStates) saved_.push_back(state_);
}

bool Converter::restore(const LeBytes& r) {
  const std::int32_t relative = *r.i32(0);
  // A negative count goes back that many saves; a positive one names a save by number.
  std::int64_t pops = relative < 0 ? -static_cast<std::int64_t>(relative)
                                   : static_cast<std::int64_t>(saved_.size()) - relative + 1;
  // With three saves, -1 takes off one and 1 takes off three, back to the state of the first save.
  // The loop stops when none are left, so a count that is too large ends at the oldest save.
  while (pops-- > 0 && !saved_.empty()) {
    state_ = saved_.back();
    saved_.pop_back();
  }
  return true;
}

// Drops a path that was still open, so its points do not leak into the new one's bounds.
void Converter::begin_path() {
  open_path_ = std::string{};
  path_points_.clear();
  position_.reset();
}

void Converter::close_figure() {
  // A close command needs a figure before it, so an empty path is left empty.
  if (open_path_ && !open_path_->empty()) *open_path_ += " Z";
}

// Ends the path bracket, painting the path if the brush or pen allows. The path is used up either
// way, and later records draw on their own again.
void Converter::emit_open_path(bool fill, bool stroke) {
  const std::optional<std::string> data = std::move(open_path_);
  // Moving from an optional leaves it holding a value, so without the reset the bracket would
  // still count as open.
  open_path_.reset();
  const bool filled = fill && state_.brush.has_value();
  const bool stroked = stroke && state_.pen.has_value();
  if (data && !data->empty() && (filled || stroked)) {
    Item item = placed_item();
    item.path = *data;
    item.even_odd = even_odd_;
    if (filled) item.fill = state_.brush;
    if (stroked) item.stroke = state_.pen;
    items_.push_back(std::move(item));
    // Runs under the same transform that placed_item gave the element, so the bounds match what is
    // drawn.
    for (const PointI p : path_points_) bound(static_cast<double>(p.x), static_cast<double>(p.y));
  }
  path_points_.clear();
  position_.reset();
}

// Writes a polygon or polyline as one path. Only closed shapes are filled. A shape with neither
// fill nor stroke is dropped before it can widen the bounds.
void Converter::emit_shape(const std::vector<PointI>& points, bool closed) {
  if (points.empty()) return;
  const bool filled = closed && state_.brush.has_value();
  const bool stroked = state_.pen.has_value();
  if (!filled && !stroked) return;
  Item item = placed_item();
  item.even_odd = even_odd_;
  append_move(item.path, points.front());
  for (std::size_t i = 1; i < points.size(); ++i) append_line(item.path, points[i]);
  if (closed) item.path += " Z";
  if (filled) item.fill = state_.brush;
  if (stroked) item.stroke = state_.pen;
  add_pen_points(points);
  items_.push_back(std::move(item));
}

// The counterpart of emit_shape for ready-made path data. An open arc is not filled even with a
// brush selected, and the figure's box stands for it in the bounds.
void Converter::emit_figure(Figure figure) {
  const bool filled = figure.closed && state_.brush.has_value();
  const bool stroked = state_.pen.has_value();
  if (!filled && !stroked) return;
  Item item = placed_item();
  item.path = std::move(figure.path);
  if (filled) item.fill = state_.brush;
  if (stroked) item.stroke = state_.pen;
  bound_box(figure.box);
  items_.push_back(std::move(item));
}

void Converter::emit_picture(std::string href, double x, double y, double width, double height) {
  if (width == 0 || height == 0) return;
  Item item = placed_item();
  item.href = std::move(href);
  // A negative size reaches left or up from the point: x = 100 with a width of -40 is placed at 60
  // with a width of 40, as SVG does not take negative sizes.
  item.x = std::min(x, x + width);
  item.y = std::min(y, y + height);
  item.width = std::fabs(width);
  item.height = std::fabs(height);
  bound_box(Rect{item.x, item.y, item.x + item.width, item.y + item.height});
  items_.push_back(std::move(item));
}

void Converter::add_pen_points(const std::vector<PointI>& points) {
  for (const PointI p : points) bound(static_cast<double>(p.x), static_cast<double>(p.y));
}

Item Converter::placed_item() const {
  Item item{.clip = state_.clip};
  const Affine to_device = state_.space.logical_to_device();
  // Leaving out an identity transform also lets append_common put the clip on the element itself,
  // without a group around it.
  if (!to_device.is_identity()) item.transform = to_device;
  return item;
}

// Must be called while the element's own transform is in force, since the state's current mapping
// is applied.
void Converter::bound(double x, double y) {
  const Affine to_device = state_.space.logical_to_device();
  bounds_.add(to_device.x(x, y), to_device.y(x, y));
}

// Two opposite corners would not be enough: under a rotation the other two may lie further out.
void Converter::bound_box(const Rect& box) {
  bound(box.left, box.top);
  bound(box.right, box.top);
  bound(box.left, box.bottom);
  bound(box.right, box.bottom);
}

bool Converter::set_world_transform(const LeBytes& r, bool modify) {
  Affine change;
  // The record stores its six numbers in this order, so the loop can fill the fields one by one.
  double* const fields[] = {&change.a, &change.b, &change.c, &change.d, &change.e, &change.f};
  for (std::uint64_t i = 0; i < 6; ++i) *fields[i] = *r.f32(i * 4);
  // A transform the system would refuse leaves the one in place.
  if (modify) state_.space.modify_world(change, *r.u32(24));
  else state_.space.set_world(change);
  return true;
}

// A header too short for these fields, or one with a size that is not positive, leaves the
// resolution EmfSpace starts with. 1920 pixels over 480 mm give 4 pixels to the millimetre.
void Converter::read_header(const LeBytes& r) {
  // The reference device's size in pixels and in millimetres.
  if (!r.holds(64, 16)) return;
  const double pixels_x = *r.i32(64), pixels_y = *r.i32(68);
  const double mm_x = *r.i32(72), mm_y = *r.i32(76);
  if (pixels_x > 0 && pixels_y > 0 && mm_x > 0 && mm_y > 0) {
    state_.space.set_device_resolution(pixels_x / mm_x, pixels_y / mm_y);
  }
}

std::string hex(const Color& c) { return svg_color(c.r, c.g, c.b); }

// Dashes in multiples of the pen's width, as the system draws its cosmetic styles.
std::string dash_array(const Pen& pen, double width) {
  const std::string w = svg_number(width);
  const std::string three = svg_number(3 * width);
  // A dash-dot pen of width 2 gives "6 2 2 2": dash, gap, dot, gap. Solid styles give an empty
  // string, and append_path then writes no dash attribute.
  switch (pen.style) {
    case 1: return three + " " + w;
    case 2: return w + " " + w;
    case 3: return three + " " + w + " " + w + " " + w;
    case 4: return three + " " + w + " " + w + " " + w + " " + w + " " + w;
    default: return {};
  }
}

std::string matrix_text(const Affine& m) {
  return "matrix(" + svg_number(m.a) + " " + svg_number(m.b) + " " + svg_number(m.c) + " " + svg_number(m.d) + " " +
         svg_number(m.e) + " " + svg_number(m.f) + ")";
}

// A transformed element takes its clip from a group around it, whose space is the
// device's, as the clip's is.
void append_common(std::string& svg, const Item& item) {
  // Otherwise the element's transform would apply to the clip too, which is already in device
  // pixels.
  if (item.transform) append_attribute(svg, "transform", matrix_text(*item.transform));
  else if (item.clip >= 0) append_attribute(svg, "clip-path", "url(#c" + std::to_string(item.clip) + ")");
}

void append_text(std::string& svg, const Item& item, const TextFamilies& families) {
  svg += "  <text";
  append_attribute(svg, "x", svg_number(item.x));
  append_attribute(svg, "y", svg_number(item.y));
  // The caller's look-up may be empty, and a font may have no face name; in both cases the family
  // list stays empty.
  const std::string list =
      !item.font.face.empty() && families ? family_list(families(item.font.face, *item.text)) : std::string{};
  append_text_style(svg, item.font.face, list, item.font.height, item.font.bold, item.font.italic, item.text_align);
  append_attribute(svg, "fill", hex(item.fill.value_or(Color{})));
  if (item.font.escapement != 0 && std::isfinite(item.font.escapement)) {
    // Escapement runs counter-clockwise in tenths of a degree and SVG turns clockwise in degrees,
    // so 900 becomes rotate(-90). The text turns about its reference point.
    append_attribute(svg, "transform", "rotate(" + svg_number(-item.font.escapement / 10.0) + " " +
                                           svg_number(item.x) + " " + svg_number(item.y) + ")");
  }
  append_common(svg, item);
  svg += " xml:space=\"preserve\">" + svg_escape(*item.text) + "</text>\n";
}

void append_picture(std::string& svg, const Item& item) {
  svg += "  <image";
  append_attribute(svg, "x", svg_number(item.x));
  append_attribute(svg, "y", svg_number(item.y));
  append_attribute(svg, "width", svg_number(item.width));
  append_attribute(svg, "height", svg_number(item.height));
  // Lets the picture stretch to its rectangle as the record asks; by default SVG would keep its
  // proportions and leave margins.
  append_attribute(svg, "preserveAspectRatio", "none");
  append_common(svg, item);
  append_attribute(svg, "href", *item.href);
  svg += "/>\n";
}

void append_path(std::string& svg, const Item& item) {
  svg += "  <path";
  append_attribute(svg, "d", item.path);
  append_attribute(svg, "fill", item.fill ? hex(*item.fill) : "none");
  if (item.fill && item.even_odd) append_attribute(svg, "fill-rule", "evenodd");
  if (item.stroke) {
    append_attribute(svg, "stroke", hex(item.stroke->color));
    double width = item.stroke->width;
    // A one-pixel pen draws one device pixel under any transform.
    if (item.transform && width <= 1) {
      const double scale = item.transform->scale();
      // Under a scale of 4 the width becomes 0.25, which the transform brings back to 1. The dash
      // lengths below use this width too, so they scale with it.
      if (std::isfinite(scale) && scale > 0) width = 1 / scale;
    }
    append_attribute(svg, "stroke-width", svg_number(width));
    if (const std::string dashes = dash_array(*item.stroke, width); !dashes.empty()) {
      append_attribute(svg, "stroke-dasharray", dashes);
    }
  }
  append_common(svg, item);
  svg += "/>\n";
}

// Gives none when nothing was drawn, as there would be no extent to show. Otherwise the view box
// comes first, then the clip definitions that the elements refer to by id.
std::optional<std::string> Converter::finish(const TextFamilies& families) const {
  if (bounds_.empty || items_.empty()) return std::nullopt;
  const auto extent = [](std::int64_t low, std::int64_t high) {
    const std::int64_t size = high - low;
    // A horizontal line at y = 5 has no height, and a view box with a zero side would stop the
    // picture from being shown, so a side is at least 1.
    return size < 2 ? std::int64_t{1} : size;
  };
  std::string svg = "<svg";
  append_attribute(svg, "xmlns", kSvgNamespace);
  append_attribute(svg, "viewBox",
                   std::to_string(bounds_.min_x) + ' ' + std::to_string(bounds_.min_y) + ' ' +
                       std::to_string(extent(bounds_.min_x, bounds_.max_x)) + ' ' +
                       std::to_string(extent(bounds_.min_y, bounds_.max_y)));
  svg += ">\n";
  // Only the clip rectangles some element uses.
  std::vector<bool> used(clips_.size(), false);
  for (const Item& item : items_) {
    if (item.clip >= 0) used[static_cast<std::size_t>(item.clip)] = true;
  }
  if (std::find(used.begin(), used.end(), true) != used.end()) {
    svg += "  <defs>\n";
    for (std::size_t i = 0; i < clips_.size(); ++i) {
      if (!used[i]) continue;
      const Rect& clip = clips_[i];
      // The id is the index in clips_, not a running count, so it matches the references even
      // though unused clips are skipped.
      svg += "    <clipPath id=\"c" + std::to_string(i) + "\" clipPathUnits=\"userSpaceOnUse\"><rect";
      append_attribute(svg, "x", svg_number(clip.left));
      append_attribute(svg, "y", svg_number(clip.top));
      append_attribute(svg, "width", svg_number(clip.right - clip.left));
      append_attribute(svg, "height", svg_number(clip.bottom - clip.top));
      svg += "/></clipPath>\n";
    }
    svg += "  </defs>\n";
  }
  for (const Item& item : items_) {
    // The group has no transform of its own, so the clip is read in device pixels while the
    // element inside keeps its transform.
    const bool grouped = item.transform && item.clip >= 0;
    if (grouped) svg += "  <g clip-path=\"url(#c" + std::to_string(item.clip) + ")\">\n";
    if (item.text) append_text(svg, item, families);
    else if (item.href) append_picture(svg, item);
    else append_path(svg, item);
    if (grouped) svg += "  </g>\n";
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace

// Reads records one after another by their own size fields. The first must be the header, and
// reading stops at the end record or when fewer than 8 bytes are left, so a file without an end
// record still converts.
std::optional<std::string> convert_emf_to_svg(std::span<const std::uint8_t> bytes, const TextFamilies& families) {
  const LeBytes data(bytes);
  Converter converter;
  bool header_seen = false;
  std::uint64_t pos = 0;
  while (data.holds(pos, 8)) {
    const std::uint32_t type = *data.u32(pos);
    const std::uint32_t size = *data.u32(pos + 4);
    // A size below 8 would not cover the record's own header: `size - 8` would wrap, and a size of
    // 0 would keep the loop in place for good.
    if (size < 8 || !data.holds(pos, size)) return std::nullopt;
    if (!header_seen) {
      if (type != kHeader) return std::nullopt;
      header_seen = true;
      converter.read_header(data.sub(pos + 8, size - 8));
    } else {
      if (type == kEof) break;
      if (!converter.handle(type, data.sub(pos + 8, size - 8))) return std::nullopt;
    }
    pos += size;
  }
  if (!header_seen) return std::nullopt;
  return converter.finish(families);
}

}  // namespace kestrevane::metafile
