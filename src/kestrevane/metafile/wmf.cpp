#include "kestrevane/metafile/wmf.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <variant>
#include <vector>

#include "kestrevane/metafile/dib_picture.h"
#include "kestrevane/metafile/le_bytes.h"
#include "kestrevane/metafile/svg_text.h"

namespace kestrevane::metafile {
namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::uint64_t kRecordsStart = 40;

constexpr std::uint16_t kEof = 0x0000;
constexpr std::uint16_t kSaveDc = 0x001E;
constexpr std::uint16_t kRestoreDc = 0x0127;
constexpr std::uint16_t kSetPolyFillMode = 0x0106;
constexpr std::uint16_t kSetWindowOrg = 0x020B;
constexpr std::uint16_t kDibStretchBlt = 0x0B41;
constexpr std::uint16_t kStretchDib = 0x0F43;
constexpr std::uint16_t kSelectObject = 0x012D;
constexpr std::uint16_t kDeleteObject = 0x01F0;
constexpr std::uint16_t kSetWindowExt = 0x020C;
constexpr std::uint16_t kCreatePenIndirect = 0x02FA;
constexpr std::uint16_t kCreateBrushIndirect = 0x02FC;
constexpr std::uint16_t kCreateFontIndirect = 0x02FB;
constexpr std::uint16_t kCreatePalette = 0x00F7;
constexpr std::uint16_t kCreatePatternBrush = 0x01F9;
constexpr std::uint16_t kDibCreatePatternBrush = 0x0142;
constexpr std::uint16_t kCreateRegion = 0x06FF;
constexpr std::uint16_t kPolygon = 0x0324;

constexpr std::uint16_t kNullPenStyle = 5;

struct Pen {
  std::string color;
  int width = 1;
};
struct PenObject {
  std::optional<Pen> pen;
};
struct BrushObject {
  std::optional<std::string> color;
};
struct FreeSlot {};
// A font, palette, region or patterned brush: it takes a slot, and selecting it changes
// nothing drawn here.
struct OtherObject {};
using Slot = std::variant<FreeSlot, PenObject, BrushObject, OtherObject>;

// The logical window that records map onto the picture's box.
struct Window {
  int x = 0;
  int y = 0;
  std::optional<int> width;
  std::optional<int> height;
};

// A bitmap's header with its colour table, and its samples: where the one ends.
std::optional<std::uint64_t> dib_header_size(const LeBytes& dib, bool palette_indices) {
  const auto size = dib.u32(0);
  const auto bit_count = dib.u16(14);
  if (!size || *size < 40 || !bit_count) return std::nullopt;
  const std::uint32_t used = dib.u32(32).value_or(0);
  const std::uint64_t colours = used != 0 ? used : (*bit_count <= 8 ? std::uint64_t{1} << *bit_count : 0);
  // Palette indices name the colours of the device at playback, which no file holds.
  if (palette_indices && colours != 0) return std::nullopt;
  const bool masks = *size == 40 && dib.u32(16) == 3u;
  const std::uint64_t total = std::uint64_t{*size} + colours * 4 + (masks ? 12 : 0);
  if (!dib.holds(0, total)) return std::nullopt;
  return total;
}

std::string color_at(const LeBytes& r, std::uint64_t offset) {
  return svg_color(*r.u8(offset), *r.u8(offset + 1), *r.u8(offset + 2));
}

// The picture's box in the header's units.
struct Box {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

class Converter {
 public:
  explicit Converter(Box box) : box_(box) {}
  // False when the record fails.
  bool handle(std::uint16_t function, const LeBytes& params);
  std::optional<std::string> finish(std::int16_t left, std::int16_t top, std::int16_t right,
                                    std::int16_t bottom) const;

 private:
  bool select_object(const LeBytes& p);
  bool create_pen(const LeBytes& p);
  bool create_brush(const LeBytes& p);
  bool polygon(const LeBytes& p);
  bool stretch_dib(const LeBytes& p, std::uint64_t dib_at, bool with_usage);
  void store(Slot object);

  std::vector<Slot> slots_;
  std::optional<std::string> brush_;
  std::optional<Pen> pen_;
  bool even_odd_ = true;
  bool flip_ = false;
  std::string body_;
  Box box_;
  Window window_;
  std::vector<Window> saved_;
  // Bitmaps in the box's own units, outside the flip the paths share.
  std::string pictures_;
};

bool Converter::handle(std::uint16_t function, const LeBytes& p) {
  switch (function) {
    case kSetPolyFillMode:
      if (p.size() < 2) return false;
      even_odd_ = *p.u16(0) == 1;
      return true;
    case kSelectObject: return select_object(p);
    case kDeleteObject:
      if (p.size() < 2) return false;
      if (*p.u16(0) < slots_.size()) slots_[*p.u16(0)] = FreeSlot{};
      return true;
    case kSetWindowExt:
      if (p.size() < 2) return false;
      flip_ = *p.i16(0) < 0;
      if (p.size() >= 4) window_.height = *p.i16(0), window_.width = *p.i16(2);
      return true;
    case kSetWindowOrg:
      if (p.size() < 4) return false;
      window_.y = *p.i16(0);
      window_.x = *p.i16(2);
      return true;
    case kSaveDc:
      if (saved_.size() < 1024) saved_.push_back(window_);
      return true;
    case kRestoreDc:
      if (!saved_.empty()) {
        window_ = saved_.back();
        saved_.pop_back();
      }
      return true;
    case kStretchDib: return stretch_dib(p, 22, true);
    case kDibStretchBlt: return stretch_dib(p, 20, false);
    case kCreatePenIndirect: return create_pen(p);
    case kCreateBrushIndirect: return create_brush(p);
    case kCreateFontIndirect:
    case kCreatePalette:
    case kCreatePatternBrush:
    case kDibCreatePatternBrush:
    case kCreateRegion:
      store(OtherObject{});
      return true;
    case kPolygon: return polygon(p);
    default: return true;
  }
}

bool Converter::select_object(const LeBytes& p) {
  if (p.size() < 2) return false;
  const std::uint16_t index = *p.u16(0);
  if (index >= slots_.size()) return false;
  const Slot& slot = slots_[index];
  if (const auto* pen = std::get_if<PenObject>(&slot)) {
    pen_ = pen->pen;
    return true;
  }
  if (const auto* brush = std::get_if<BrushObject>(&slot)) {
    brush_ = brush->color;
    return true;
  }
  return std::holds_alternative<OtherObject>(slot);
}

void Converter::store(Slot object) {
  for (Slot& slot : slots_) {
    if (std::holds_alternative<FreeSlot>(slot)) {
      slot = std::move(object);
      return;
    }
  }
  slots_.push_back(std::move(object));
}

bool Converter::create_pen(const LeBytes& p) {
  if (p.size() < 4) return false;
  PenObject object;
  if ((*p.u16(0) & 0x0F) != kNullPenStyle) {
    if (p.size() < 10) return false;
    const int width = std::abs(static_cast<int>(*p.i16(2)));
    object.pen = Pen{color_at(p, 6), width < 2 ? 1 : width};
  }
  store(std::move(object));
  return true;
}

bool Converter::create_brush(const LeBytes& p) {
  if (p.size() < 2) return false;
  BrushObject object;
  if (*p.u16(0) == 0) {
    if (p.size() < 6) return false;
    object.color = color_at(p, 2);
  }
  store(std::move(object));
  return true;
}

bool Converter::polygon(const LeBytes& p) {
  if (p.size() < 2) return false;
  const std::uint64_t count = *p.u16(0);
  if (count < 2 || !p.holds(2, count * 4)) return false;
  std::string d = "M";
  for (std::uint64_t i = 0; i < count; ++i) {
    if (i > 0) d += ' ';
    d += std::to_string(*p.i16(2 + i * 4)) + ' ' + std::to_string(*p.i16(4 + i * 4));
  }
  d += 'Z';
  body_ += "<path";
  append_attribute(body_, "d", d);
  append_attribute(body_, "fill", brush_.value_or("none"));
  if (pen_) {
    append_attribute(body_, "stroke", pen_->color);
    append_attribute(body_, "stroke-width", std::to_string(pen_->width));
  } else {
    append_attribute(body_, "stroke", "none");
  }
  if (even_odd_) append_attribute(body_, "fill-rule", "evenodd");
  body_ += "/>\n";
  return true;
}

// Parameters stand in reverse: the raster operation, the colour usage (StretchDIB only),
// the source box, then the destination's height, width, y and x, and the bitmap. A record
// without a bitmap paints no picture.
bool Converter::stretch_dib(const LeBytes& p, std::uint64_t dib_at, bool with_usage) {
  if (!p.holds(0, dib_at)) return false;
  const std::uint64_t box = dib_at - 8;
  const double height = *p.i16(box), width = *p.i16(box + 2), y = *p.i16(box + 4), x = *p.i16(box + 6);
  const LeBytes dib = p.sub(dib_at, p.size() - dib_at);
  const auto header = dib_header_size(dib, with_usage && *p.u16(4) == 1);
  if (!header || width == 0 || height == 0) return true;
  auto href = dib_png_data_uri(dib.span(0, *header), dib.span(*header, dib.size() - *header));
  if (!href) return true;
  // The window in force spans the box; before a window is set logical units are the box's.
  const double scale_x = window_.width && *window_.width != 0 ? (box_.right - box_.left) / *window_.width : 1.0;
  const double scale_y = window_.height && *window_.height != 0 ? (box_.bottom - box_.top) / *window_.height : 1.0;
  const double origin_x = window_.width ? box_.left : 0.0;
  const double origin_y = window_.height ? box_.top : 0.0;
  const double x0 = origin_x + (x - window_.x) * scale_x, x1 = origin_x + (x + width - window_.x) * scale_x;
  const double y0 = origin_y + (y - window_.y) * scale_y, y1 = origin_y + (y + height - window_.y) * scale_y;
  pictures_ += "<image";
  append_attribute(pictures_, "x", svg_number(std::min(x0, x1)));
  append_attribute(pictures_, "y", svg_number(std::min(y0, y1)));
  append_attribute(pictures_, "width", svg_number(std::abs(x1 - x0)));
  append_attribute(pictures_, "height", svg_number(std::abs(y1 - y0)));
  append_attribute(pictures_, "preserveAspectRatio", "none");
  append_attribute(pictures_, "href", *href);
  pictures_ += "/>\n";
  return true;
}

std::optional<std::string> Converter::finish(std::int16_t left, std::int16_t top,
                                             std::int16_t right, std::int16_t bottom) const {
  if (body_.empty() && pictures_.empty()) return std::nullopt;
  const int width = right - left;
  const int height = bottom - top;
  std::string svg = "<svg";
  append_attribute(svg, "xmlns", kSvgNamespace);
  append_attribute(svg, "viewBox",
                   std::to_string(left) + ' ' + std::to_string(top) + ' ' + std::to_string(width) +
                       ' ' + std::to_string(height));
  svg += ">\n";
  if (flip_) {
    svg += "<g";
    append_attribute(svg, "transform",
                     "translate(0 " + std::to_string(top + bottom) + ") scale(1 -1)");
    svg += ">\n" + body_ + "</g>\n";
  } else {
    svg += body_;
  }
  svg += pictures_;
  svg += "</svg>";
  return svg;
}

}  // namespace

std::optional<std::string> convert_wmf_to_svg(std::span<const std::uint8_t> bytes) {
  const LeBytes data(bytes);
  if (data.u32(0) != kPlaceableKey || data.u16(24) != 9) return std::nullopt;
  const std::int16_t left = *data.i16(6);
  const std::int16_t top = *data.i16(8);
  const std::int16_t right = *data.i16(10);
  const std::int16_t bottom = *data.i16(12);
  if (!(left < right && top < bottom)) return std::nullopt;
  Converter converter(Box{static_cast<double>(left), static_cast<double>(top), static_cast<double>(right),
                          static_cast<double>(bottom)});
  std::uint64_t pos = kRecordsStart;
  while (data.holds(pos, 6)) {
    const std::uint64_t size = std::uint64_t{*data.u32(pos)} * 2;
    const std::uint16_t function = *data.u16(pos + 4);
    if (size < 6 || !data.holds(pos, size)) return std::nullopt;
    if (function == kEof) return converter.finish(left, top, right, bottom);
    if (!converter.handle(function, data.sub(pos + 6, size - 6))) return std::nullopt;
    pos += size;
  }
  return std::nullopt;
}

}  // namespace kestrevane::metafile
