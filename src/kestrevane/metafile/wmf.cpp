/*
 * Plays back a placeable Windows metafile as SVG. convert_wmf_to_svg() checks the header, then
 * walks the records and hands their parameters to Converter::handle(), which either changes
 * drawing state (window, objects, selected pen, brush and font, text settings, current point) or
 * appends markup from the state then in force. Paths, bitmaps and texts gather in separate strings
 * that finish() joins once the end record is met. A record that fails ends the conversion with no
 * result, while unknown records are passed over.
 */
#include "kestrevane/metafile/wmf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <variant>
#include <vector>

#include "base/charset.h"
#include "base/utf8.h"
#include "kestrevane/metafile/dib_picture.h"
#include "kestrevane/metafile/le_bytes.h"
#include "kestrevane/metafile/svg_text.h"

namespace kestrevane::metafile {
namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
// 22 bytes of placeable header and 18 of the standard header come before the first record.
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
constexpr std::uint16_t kSetTextAlign = 0x012E;
constexpr std::uint16_t kSetTextColor = 0x0209;
constexpr std::uint16_t kExtTextOut = 0x0A32;
constexpr std::uint16_t kTextOut = 0x0521;
constexpr std::uint16_t kMoveTo = 0x0214;
constexpr std::uint16_t kLineTo = 0x0213;

constexpr std::uint8_t kSymbolCharset = 2;
constexpr std::uint64_t kMaxTextBytes = 4096;

constexpr std::uint16_t kNullPenStyle = 5;

struct Pen {
  std::string color;
  int width = 1;
};
// No pen inside means a null pen: it takes a slot and, once selected, stops outlines and lines.
struct PenObject {
  std::optional<Pen> pen;
};
// No colour inside means a brush that is not solid: shapes drawn with it are not filled.
struct BrushObject {
  std::optional<std::string> color;
};
struct Font {
  std::string face;
  double height = 0;  // logical units, the em
  bool bold = false;
  bool italic = false;
  std::uint8_t charset = 0;
};
struct FontObject {
  Font font;
};
// A slot whose object was deleted; store() fills the first one it finds, and selecting one fails
// the record.
struct FreeSlot {};
// A palette, region or patterned brush: it takes a slot, and selecting it changes
// nothing drawn here.
struct OtherObject {};
using Slot = std::variant<FreeSlot, PenObject, BrushObject, FontObject, OtherObject>;

// The text state a device context keeps beside its window.
struct TextState {
  Font font;
  std::uint16_t align = 0;
  std::string color = "#000000";
};

// Text of the Symbol font as the characters its glyphs show: Greek letters, operators
// and the pieces of tall brackets, as equation previews draw them; other bytes stay.
char32_t symbol_code_point(std::uint8_t byte) {
  static constexpr std::array<char32_t, 26> kUpper = {
      0x391, 0x392, 0x3A7, 0x394, 0x395, 0x3A6, 0x393, 0x397, 0x399, 0x3D1, 0x39A, 0x39B, 0x39C,
      0x39D, 0x39F, 0x3A0, 0x398, 0x3A1, 0x3A3, 0x3A4, 0x3A5, 0x3C2, 0x3A9, 0x39E, 0x3A8, 0x396};
  static constexpr std::array<char32_t, 26> kLower = {
      0x3B1, 0x3B2, 0x3C7, 0x3B4, 0x3B5, 0x3C6, 0x3B3, 0x3B7, 0x3B9, 0x3D5, 0x3BA, 0x3BB, 0x3BC,
      0x3BD, 0x3BF, 0x3C0, 0x3B8, 0x3C1, 0x3C3, 0x3C4, 0x3C5, 0x3D6, 0x3C9, 0x3BE, 0x3C8, 0x3B6};
  // 0xA0 to 0xFF; zero where the byte stays.
  static constexpr std::array<char32_t, 96> kHigh = {
      0x20AC, 0x3D2,  0x2032, 0x2264, 0x2044, 0x221E, 0x192,  0x2663, 0x2666, 0x2665, 0x2660, 0x2194,
      0x2190, 0x2191, 0x2192, 0x2193, 0xB0,   0xB1,   0x2033, 0x2265, 0xD7,   0x221D, 0x2202, 0x2022,
      0xF7,   0x2260, 0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118,
      0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209,
      0x2220, 0x2207, 0xAE,   0xA9,   0x2122, 0x220F, 0x221A, 0x22C5, 0xAC,   0x2227, 0x2228, 0x21D4,
      0x21D0, 0x21D1, 0x21D2, 0x21D3, 0x25CA, 0x2329, 0xAE,   0xA9,   0x2122, 0x2211, 0x239B, 0x239C,
      0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA, 0,      0x232A, 0x222B, 0x2320,
      0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0};
  // For example 'a' becomes 0x3B1 and 0xA3 becomes 0x2264; 0xFF has a zero entry and stays 0xFF.
  if (byte >= 'A' && byte <= 'Z') return kUpper[byte - 'A'];
  if (byte >= 'a' && byte <= 'z') return kLower[byte - 'a'];
  switch (byte) {
    case 0x22: return 0x2200;
    case 0x24: return 0x2203;
    case 0x27: return 0x220B;
    case 0x2A: return 0x2217;
    case 0x2D: return 0x2212;
    case 0x40: return 0x2245;
    case 0x5C: return 0x2234;
    case 0x5E: return 0x22A5;
    case 0x7E: return 0x223C;
    default: break;
  }
  if (byte >= 0xA0 && kHigh[byte - 0xA0] != 0) return kHigh[byte - 0xA0];
  return byte;
}

// A view into the record's own bytes: nothing is copied, and the caller has checked that they are
// there.
std::string_view chars(const LeBytes& p, std::uint64_t offset, std::uint64_t count) {
  const std::span<const std::uint8_t> bytes = p.span(offset, count);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string text_of(std::string_view bytes, std::uint8_t charset) {
  if (charset == kSymbolCharset) {
    std::string out;
    for (const char c : bytes) qv::base::append_utf8(out, symbol_code_point(static_cast<std::uint8_t>(c)));
    return out;
  }
  // A failed decode gives an empty text, which emit_text() then leaves out.
  return qv::base::decode_charset_to_utf8(bytes, "windows-1252").value_or(std::string());
}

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
  // A count of 0 means a full table for up to 8 bits a pixel and none above: 8 bits give 256
  // entries, so 40 + 1024 = 1064 bytes.
  const std::uint64_t colours = used != 0 ? used : (*bit_count <= 8 ? std::uint64_t{1} << *bit_count : 0);
  // Palette indices name the colours of the device at playback, which no file holds.
  if (palette_indices && colours != 0) return std::nullopt;
  // Compression 3 with the 40-byte header puts three 4-byte channel masks after it, counted here
  // as part of the header.
  const bool masks = *size == 40 && dib.u32(16) == 3u;
  const std::uint64_t total = std::uint64_t{*size} + colours * 4 + (masks ? 12 : 0);
  // The sum is 64-bit, so a huge colour count from the file fails here instead of wrapping round.
  if (!dib.holds(0, total)) return std::nullopt;
  return total;
}

// Bytes run red, green, blue. The reads are dereferenced unchecked, so the caller makes sure three
// bytes are there.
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

// Holds the drawing state of one picture. handle() must get the records in file order, since
// object indices, the selected objects and the current point depend on what came before. finish()
// only reads what has been gathered.
class Converter {
 public:
  explicit Converter(Box box) : box_(box) {}
  // Only the pointer is kept, so the function must outlive the converter.
  void set_families(const TextFamilies* families) { families_ = families; }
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
  bool create_font(const LeBytes& p);
  bool ext_text_out(const LeBytes& p);
  bool text_out(const LeBytes& p);
  bool line_to(const LeBytes& p);
  void emit_text(double x, double y, std::string_view bytes);
  // A logical y where the flipped paths put it: text is written outside the flip.
  double box_y(double y) const;
  void store(Slot object);

  // The file names objects by their position here, so entries are freed in place and not erased.
  std::vector<Slot> slots_;
  // Empty, like `pen_`, until one is selected: shapes then go without fill or outline.
  std::optional<std::string> brush_;
  std::optional<Pen> pen_;
  bool even_odd_ = true;
  // One flip for the whole body: the last window extent decides, since finish() wraps all the
  // paths at once.
  bool flip_ = false;
  std::string body_;
  Box box_;
  Window window_;
  TextState text_;
  std::vector<std::pair<Window, TextState>> saved_;
  std::pair<int, int> position_{0, 0};
  // Text stands upright in the box's units whatever way the window runs.
  std::string texts_;
  const TextFamilies* families_ = nullptr;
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
      // An index past the table is ignored here, while select_object() fails on one. What was
      // selected from the slot was copied and stays in force.
      if (*p.u16(0) < slots_.size()) slots_[*p.u16(0)] = FreeSlot{};
      return true;
    case kSetWindowExt:
      if (p.size() < 2) return false;
      // Parameters are stored last argument first, so the height leads and the width follows. A
      // negative height means y grows up the page.
      flip_ = *p.i16(0) < 0;
      if (p.size() >= 4) window_.height = *p.i16(0), window_.width = *p.i16(2);
      return true;
    case kSetWindowOrg:
      if (p.size() < 4) return false;
      window_.y = *p.i16(0);
      window_.x = *p.i16(2);
      return true;
    case kSaveDc:
      if (saved_.size() < 1024) saved_.emplace_back(window_, text_);
      return true;
    case kRestoreDc:
      // A restore with nothing saved is accepted and changes nothing.
      if (!saved_.empty()) {
        window_ = saved_.back().first;
        text_ = saved_.back().second;
        saved_.pop_back();
      }
      return true;
    case kSetTextAlign:
      if (p.size() < 2) return false;
      text_.align = *p.u16(0);
      return true;
    case kSetTextColor:
      if (p.size() < 4) return false;
      text_.color = color_at(p, 0);
      return true;
    case kExtTextOut: return ext_text_out(p);
    case kTextOut: return text_out(p);
    case kMoveTo:
      if (p.size() < 4) return false;
      position_ = {*p.i16(2), *p.i16(0)};
      return true;
    case kLineTo: return line_to(p);
    // 22 bytes stand before the bitmap: 4 of raster operation, 2 of colour usage, 8 of source box
    // and 8 of destination box. The record below has no colour usage, so 20.
    case kStretchDib: return stretch_dib(p, 22, true);
    case kDibStretchBlt: return stretch_dib(p, 20, false);
    case kCreatePenIndirect: return create_pen(p);
    case kCreateBrushIndirect: return create_brush(p);
    case kCreateFontIndirect: return create_font(p);
    case kCreatePalette:
    case kCreatePatternBrush:
    case kDibCreatePatternBrush:
    case kCreateRegion:
      // These must take a slot although nothing is drawn from them, or the indices of later
      // objects would shift.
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
  if (const auto* font = std::get_if<FontObject>(&slot)) {
    text_.font = font->font;
    return true;
  }
  return std::holds_alternative<OtherObject>(slot);
}

void Converter::store(Slot object) {
  // The first free slot wins, as the file's indices count on it: with a pen in 0 and a brush in 1,
  // deleting 0 and creating a font puts the font in 0.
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
  // The style is in the low four bits. A null pen has no use for width and colour, so the full 10
  // bytes are asked of the other styles only.
  if ((*p.u16(0) & 0x0F) != kNullPenStyle) {
    if (p.size() < 10) return false;
    // The sign is dropped and anything under 2 becomes 1: 0 gives 1, -3 gives 3.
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
    // Points are x then y, unlike the reversed parameters elsewhere. The pairs after the first are
    // implied lines, so three points read "M0 0 10 0 10 10Z".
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
  // SVG's default rule is nonzero, so winding mode writes nothing.
  if (even_odd_) append_attribute(body_, "fill-rule", "evenodd");
  body_ += "/>\n";
  return true;
}

// Parameters stand in reverse: the raster operation, the colour usage (StretchDIB only),
// the source box, then the destination's height, width, y and x, and the bitmap. A record
// without a bitmap paints no picture.
bool Converter::stretch_dib(const LeBytes& p, std::uint64_t dib_at, bool with_usage) {
  // Makes sure of the fixed parameters, which are then read unchecked; everything from `dib_at` on
  // is the bitmap.
  if (!p.holds(0, dib_at)) return false;
  const std::uint64_t box = dib_at - 8;
  const double height = *p.i16(box), width = *p.i16(box + 2), y = *p.i16(box + 4), x = *p.i16(box + 6);
  const LeBytes dib = p.sub(dib_at, p.size() - dib_at);
  const auto header = dib_header_size(dib, with_usage && *p.u16(4) == 1);
  // A bitmap that cannot be used or covers nothing is left out, and the conversion goes on.
  if (!header || width == 0 || height == 0) return true;
  auto href = dib_png_data_uri(dib.span(0, *header), dib.span(*header, dib.size() - *header));
  if (!href) return true;
  // The window in force spans the box; before a window is set logical units are the box's.
  const double scale_x = window_.width && *window_.width != 0 ? (box_.right - box_.left) / *window_.width : 1.0;
  const double scale_y = window_.height && *window_.height != 0 ? (box_.bottom - box_.top) / *window_.height : 1.0;
  const double origin_x = window_.width ? box_.left : 0.0;
  const double origin_y = window_.height ? box_.top : 0.0;
  // A box 1000 wide over a window 200 wide scales by 5: with both origins 0, x = 20 and width 40
  // give 100 to 300.
  const double x0 = origin_x + (x - window_.x) * scale_x, x1 = origin_x + (x + width - window_.x) * scale_x;
  const double y0 = origin_y + (y - window_.y) * scale_y, y1 = origin_y + (y + height - window_.y) * scale_y;
  pictures_ += "<image";
  // A negative width or a window that runs backwards puts x1 before x0, and SVG takes no negative
  // sizes, hence min and abs.
  append_attribute(pictures_, "x", svg_number(std::min(x0, x1)));
  append_attribute(pictures_, "y", svg_number(std::min(y0, y1)));
  append_attribute(pictures_, "width", svg_number(std::abs(x1 - x0)));
  append_attribute(pictures_, "height", svg_number(std::abs(y1 - y0)));
  append_attribute(pictures_, "preserveAspectRatio", "none");
  append_attribute(pictures_, "href", *href);
  pictures_ += "/>\n";
  return true;
}

// A record cut short keeps the fields it holds: a font takes its slot all the same.
bool Converter::create_font(const LeBytes& p) {
  FontObject object;
  // The sign only tells how the height was measured, so it is dropped.
  object.font.height = std::abs(static_cast<double>(p.i16(0).value_or(0)));
  object.font.bold = p.i16(8).value_or(400) >= 600;
  object.font.italic = p.u8(10).value_or(0) != 0;
  object.font.charset = p.u8(13).value_or(0);
  for (std::uint64_t i = 18; i < p.size() && *p.u8(i) != 0; ++i) object.font.face += static_cast<char>(*p.u8(i));
  store(std::move(object));
  return true;
}

// The reference point, the character count, the options, the clip box the options
// ask for, then the characters.
bool Converter::ext_text_out(const LeBytes& p) {
  if (p.size() < 8) return false;
  const double y = *p.i16(0), x = *p.i16(2);
  // Read as unsigned, so -1 becomes 65535 and fails the limit below.
  const std::uint64_t count = static_cast<std::uint16_t>(*p.i16(4));
  // Either of the two rectangle options puts an 8-byte box before the characters, which then start
  // at 16 instead of 8.
  const std::uint64_t at = (*p.u16(6) & 0x0006) != 0 ? 16 : 8;
  if (count == 0) return true;
  if (count > kMaxTextBytes || !p.holds(at, count)) return false;
  emit_text(x, y, chars(p, at, count));
  return true;
}

// The count, the characters padded to a whole word, then the point.
bool Converter::text_out(const LeBytes& p) {
  if (p.size() < 2) return false;
  const std::uint64_t count = static_cast<std::uint16_t>(*p.i16(0));
  // 5 characters take 6 bytes, so y stands at 8 and x at 10.
  const std::uint64_t padded = count + (count & 1);
  if (count == 0) return true;
  if (count > kMaxTextBytes || !p.holds(2, padded + 4)) return false;
  emit_text(*p.i16(2 + padded + 2), *p.i16(2 + padded), chars(p, 2, count));
  return true;
}

bool Converter::line_to(const LeBytes& p) {
  if (p.size() < 4) return false;
  const std::pair<int, int> to{*p.i16(2), *p.i16(0)};
  // Without a pen nothing is drawn, yet the current point still moves.
  if (pen_) {
    body_ += "<path";
    append_attribute(body_, "d", "M" + std::to_string(position_.first) + ' ' + std::to_string(position_.second) + ' ' +
                                     std::to_string(to.first) + ' ' + std::to_string(to.second));
    append_attribute(body_, "fill", "none");
    append_attribute(body_, "stroke", pen_->color);
    append_attribute(body_, "stroke-width", std::to_string(pen_->width));
    body_ += "/>\n";
  }
  position_ = to;
  return true;
}

// Where the paths stand: in logical units, the flip applied.
double Converter::box_y(double y) const { return flip_ ? box_.top + box_.bottom - y : y; }

void Converter::emit_text(double x, double y, std::string_view bytes) {
  const std::string text = text_of(bytes, text_.font.charset);
  if (text.find_first_not_of(' ') == std::string::npos) return;
  const Font& font = text_.font;
  texts_ += "<text";
  append_attribute(texts_, "x", svg_number(x));
  // Mirrors y as the transform in finish() does: in a box from 0 to 1000, 200 goes to 800 when
  // flipped.
  append_attribute(texts_, "y", svg_number(box_y(y)));
  const std::string list =
      !font.face.empty() && families_ && *families_ ? family_list((*families_)(font.face, text)) : std::string();
  // A font without a height, or no font selected yet, gets 12 units.
  append_text_style(texts_, font.face, list, font.height > 0 ? font.height : 12.0, font.bold, font.italic, text_.align);
  append_attribute(texts_, "fill", text_.color);
  texts_ += " xml:space=\"preserve\">" + svg_escape(text) + "</text>\n";
}

std::optional<std::string> Converter::finish(std::int16_t left, std::int16_t top,
                                             std::int16_t right, std::int16_t bottom) const {
  if (body_.empty() && pictures_.empty() && texts_.empty()) return std::nullopt;
  const int width = right - left;
  const int height = bottom - top;
  std::string svg = "<svg";
  append_attribute(svg, "xmlns", kSvgNamespace);
  append_attribute(svg, "viewBox",
                   std::to_string(left) + ' ' + std::to_string(top) + ' ' + std::to_string(width) +
                       ' ' + std::to_string(height));
  svg += ">\n";
  if (flip_) {
    // scale(1 -1) and the shift by top + bottom mirror the paths within the box, top for bottom.
    svg += "<g";
    append_attribute(svg, "transform",
                     "translate(0 " + std::to_string(top + bottom) + ") scale(1 -1)");
    svg += ">\n" + body_ + "</g>\n";
  } else {
    svg += body_;
  }
  // Bitmaps go over the paths and texts over both, outside the flip, because their y was already
  // turned when they were written.
  svg += pictures_;
  svg += texts_;
  svg += "</svg>";
  return svg;
}

}  // namespace

std::optional<std::string> convert_wmf_to_svg(std::span<const std::uint8_t> bytes, const TextFamilies& families) {
  const LeBytes data(bytes);
  // The second test looks for a standard header of 9 words. Passing it also proves that 26 bytes
  // are there, so the box fields can be read unchecked.
  if (data.u32(0) != kPlaceableKey || data.u16(24) != 9) return std::nullopt;
  const std::int16_t left = *data.i16(6);
  const std::int16_t top = *data.i16(8);
  const std::int16_t right = *data.i16(10);
  const std::int16_t bottom = *data.i16(12);
  if (!(left < right && top < bottom)) return std::nullopt;
  Converter converter(Box{static_cast<double>(left), static_cast<double>(top), static_cast<double>(right),
                          static_cast<double>(bottom)});
  converter.set_families(&families);
  std::uint64_t pos = kRecordsStart;
  while (data.holds(pos, 6)) {
    // Sizes are in 16-bit words and include the 6 bytes of size and function: 5 words are 10
    // bytes, 4 of them parameters.
    const std::uint64_t size = std::uint64_t{*data.u32(pos)} * 2;
    const std::uint16_t function = *data.u16(pos + 4);
    // At least 6 keeps the subtraction below from wrapping and makes the walk move forward, so the
    // loop ends.
    if (size < 6 || !data.holds(pos, size)) return std::nullopt;
    if (function == kEof) return converter.finish(left, top, right, bottom);
    if (!converter.handle(function, data.sub(pos + 6, size - 6))) return std::nullopt;
    pos += size;
  }
  // The data ran out before an end record: what was drawn so far is dropped.
  return std::nullopt;
}

}  // namespace kestrevane::metafile
