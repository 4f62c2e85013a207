#include "kestrevane/metafile/wmf.h"

#include <cstdlib>
#include <variant>
#include <vector>

#include "kestrevane/metafile/le_bytes.h"
#include "kestrevane/metafile/svg_text.h"

namespace kestrevane::metafile {
namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::uint64_t kRecordsStart = 40;

constexpr std::uint16_t kEof = 0x0000;
constexpr std::uint16_t kSetPolyFillMode = 0x0106;
constexpr std::uint16_t kSelectObject = 0x012D;
constexpr std::uint16_t kDeleteObject = 0x01F0;
constexpr std::uint16_t kSetWindowExt = 0x020C;
constexpr std::uint16_t kCreatePenIndirect = 0x02FA;
constexpr std::uint16_t kCreateBrushIndirect = 0x02FC;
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
using Slot = std::variant<FreeSlot, PenObject, BrushObject>;

std::string color_at(const LeBytes& r, std::uint64_t offset) {
  return svg_color(*r.u8(offset), *r.u8(offset + 1), *r.u8(offset + 2));
}

class Converter {
 public:
  // False when the record fails.
  bool handle(std::uint16_t function, const LeBytes& params);
  std::optional<std::string> finish(std::int16_t left, std::int16_t top, std::int16_t right,
                                    std::int16_t bottom) const;

 private:
  bool select_object(const LeBytes& p);
  bool create_pen(const LeBytes& p);
  bool create_brush(const LeBytes& p);
  bool polygon(const LeBytes& p);
  void store(Slot object);

  std::vector<Slot> slots_;
  std::optional<std::string> brush_;
  std::optional<Pen> pen_;
  bool even_odd_ = true;
  bool flip_ = false;
  std::string body_;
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
      return true;
    case kCreatePenIndirect: return create_pen(p);
    case kCreateBrushIndirect: return create_brush(p);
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
  return false;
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

std::optional<std::string> Converter::finish(std::int16_t left, std::int16_t top,
                                             std::int16_t right, std::int16_t bottom) const {
  if (body_.empty()) return std::nullopt;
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
  Converter converter;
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
