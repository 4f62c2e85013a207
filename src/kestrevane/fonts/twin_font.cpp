/*
 * Rebuilds a TrueType font with requested advance widths, line metrics and family name.
 * build_twin_font flattens each glyph through GlyphSource, narrows or centres it, and encodes it
 * again while gathering the new offsets, metrics and extremes. It then copies the remaining
 * tables, patches those that state such values, scales the kerning and renames the font.
 * write_font has to come last, since its checksums cover the finished bytes. A missing required
 * table gives no font, whereas a glyph that does not read merely comes out empty.
 */
#include "kestrevane/fonts/twin_font.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string_view>

#include "kestrevane/fonts/opentype.h"

namespace kestrevane::fonts {
namespace {

using Bytes = std::span<const std::uint8_t>;

using Table = SfntTable;

std::uint32_t twin_tag_of(std::string_view tag) { return sfnt_tag(tag); }

// The result points into `tables`, so it holds only while that vector is neither changed nor
// destroyed. Null when the tag is absent.
const Table* find(const std::vector<Table>& tables, std::string_view tag) {
  const std::uint32_t wanted = twin_tag_of(tag);
  for (const Table& table : tables) {
    if (table.tag == wanted) return &table;
  }
  return nullptr;
}

// A write that would pass the end is dropped whole and the vector never grows, so patching a field
// that a short table lacks has no effect.
void put_u16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value) {
  if (at + 2 > out.size()) return;
  out[at] = static_cast<std::uint8_t>(value >> 8);
  out[at + 1] = static_cast<std::uint8_t>(value);
}

void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  put_u16(out, at, static_cast<std::uint16_t>(value >> 16));
  put_u16(out, at + 2, static_cast<std::uint16_t>(value));
}

void append_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

void append_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  append_u16(out, static_cast<std::uint16_t>(value >> 16));
  append_u16(out, static_cast<std::uint16_t>(value));
}

std::int16_t s16(std::uint16_t value) { return static_cast<std::int16_t>(value); }

// Rounds halves away from zero and saturates: -2.5 gives -3 and 40000 gives 32767. Infinities and
// NaN give 0, because lround has no specified result for them.
std::int16_t clamp16(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

// ---- outlines ----

struct Point {
  double x = 0;
  double y = 0;
  bool on_curve = true;
};

// `ends` rises strictly, so contour k runs from point ends[k - 1] + 1 to point ends[k], and the
// first contour from point 0.
struct Outline {
  std::vector<Point> points;
  std::vector<std::uint16_t> ends;  // last point of each contour
};

// Reads outlines out of the `glyf` and `loca` tables. It holds views rather than copies, so the
// font's bytes must outlive it.
class GlyphSource {
 public:
  GlyphSource(Bytes glyf, Bytes loca, bool long_loca, std::uint16_t glyph_count)
      : glyf_(glyf), loca_(loca), long_loca_(long_loca), glyph_count_(glyph_count) {}

  // `loca` has one more entry than there are glyphs: a glyph's bytes run from its own entry to the
  // next one. Equal entries give an empty span, which is a valid glyph without an outline, such as
  // a space.
  std::optional<Bytes> data(std::uint16_t glyph) const {
    if (glyph >= glyph_count_) return std::nullopt;
    std::uint32_t begin = 0, end = 0;
    if (long_loca_) {
      const auto a = read_u32(loca_, 4 * std::size_t{glyph});
      const auto b = read_u32(loca_, 4 * std::size_t{glyph} + 4);
      if (!a || !b) return std::nullopt;
      begin = *a;
      end = *b;
    } else {
      const auto a = read_u16(loca_, 2 * std::size_t{glyph});
      const auto b = read_u16(loca_, 2 * std::size_t{glyph} + 2);
      if (!a || !b) return std::nullopt;
      // The short form stores half the offset, so an entry of 150 means byte 300.
      begin = 2u * *a;
      end = 2u * *b;
    }
    if (end < begin || end > glyf_.size()) return std::nullopt;
    return glyf_.subspan(begin, end - begin);
  }

  // The glyph's outline with its components drawn in; none when it does not read or
  // draws in more components than any real glyph has.
  std::optional<Outline> outline(std::uint16_t glyph) const {
    // One counter serves the whole tree of components. A glyph whose parts each draw two more
    // would reach 511 outlines within the permitted depth, and the count stops it before that.
    int components = 0;
    return outline(glyph, 0, components);
  }

 private:
  std::optional<Outline> outline(std::uint16_t glyph, int depth, int& components) const {
    Outline out;
    // The depth limit ends a cycle, in which a component leads back to its own glyph. The glyph
    // itself takes the first count, which leaves room for 255 components.
    if (depth > 8 || ++components > 256) return std::nullopt;
    const auto bytes = data(glyph);
    if (!bytes) return std::nullopt;
    if (bytes->empty()) return out;
    const auto contours = read_u16(*bytes, 0);
    if (!contours) return std::nullopt;
    // A negative contour count marks a composite glyph.
    if (s16(*contours) >= 0) {
      if (!read_simple(*bytes, *contours, out)) return std::nullopt;
      return out;
    }
    if (!read_composite(*bytes, depth, components, out)) return std::nullopt;
    return out;
  }

  static bool read_simple(Bytes g, std::uint16_t contours, Outline& out) {
    // The first ten bytes are the contour count and the bounding box. The box is passed over,
    // because encode_simple works out a new one.
    std::size_t at = 10;
    for (std::uint16_t k = 0; k < contours; ++k, at += 2) {
      const auto end = read_u16(g, at);
      // Because the ends must rise strictly, the last one is the highest point number, and the
      // point count follows from it: ends 3 and 7 mean 8 points.
      if (!end || (!out.ends.empty() && *end <= out.ends.back())) return false;
      out.ends.push_back(*end);
    }
    const std::size_t count = out.ends.empty() ? 0 : std::size_t{out.ends.back()} + 1;
    const auto instructions = read_u16(g, at);
    if (!instructions) return false;
    // The instructions are stepped over, as the rebuilt glyph carries none.
    at += 2 + *instructions;
    std::vector<std::uint8_t> flags;
    flags.reserve(count);
    while (flags.size() < count) {
      if (at >= g.size()) return false;
      const std::uint8_t flag = g[at++];
      flags.push_back(flag);
      // Bit 0x08 says that the next byte counts further copies of this flag. Copies beyond the
      // last point are ignored.
      if ((flag & 0x08) != 0) {
        if (at >= g.size()) return false;
        for (std::uint8_t r = g[at++]; r > 0 && flags.size() < count; --r) flags.push_back(flag);
      }
    }
    out.points.resize(count);
    // Coordinates are stored as steps from the previous point. With the short bit, one byte holds
    // the size of the step and the same bit its sign: a byte of 20 means +20 when the bit is set
    // and -20 when it is clear. Without the short bit, a set same bit means no step and no bytes,
    // and a clear one a signed 16-bit step.
    const auto coordinates = [&](std::uint8_t short_bit, std::uint8_t same_bit, double Point::*field) {
      int value = 0;
      for (std::size_t k = 0; k < count; ++k) {
        if ((flags[k] & short_bit) != 0) {
          if (at >= g.size()) return false;
          const int delta = g[at++];
          value += (flags[k] & same_bit) != 0 ? delta : -delta;
        } else if ((flags[k] & same_bit) == 0) {
          const auto delta = read_u16(g, at);
          if (!delta) return false;
          at += 2;
          value += s16(*delta);
        }
        out.points[k].*field = value;
      }
      return true;
    };
    // The x steps of all points come before the y steps, and `at` carries on from the first call
    // into the second, so the two calls cannot change places.
    if (!coordinates(0x02, 0x10, &Point::x) || !coordinates(0x04, 0x20, &Point::y)) return false;
    for (std::size_t k = 0; k < count; ++k) out.points[k].on_curve = (flags[k] & 0x01) != 0;
    return true;
  }

  // Appends the transformed points of each component to `out` in file order, for as long as flag
  // 0x0020 announces another. The order counts, since a later component may be placed against a
  // point of an earlier one.
  bool read_composite(Bytes g, int depth, int& components, Outline& out) const {
    std::size_t at = 10;
    while (true) {
      const auto flags = read_u16(g, at);
      const auto component = read_u16(g, at + 2);
      if (!flags || !component) return false;
      at += 4;
      double arg1 = 0, arg2 = 0;
      // Flag 0x0002 tells offsets, which are signed, from point numbers, which are not. Flag
      // 0x0001 says that each argument takes two bytes instead of one.
      const bool xy = (*flags & 0x0002) != 0;
      if ((*flags & 0x0001) != 0) {
        const auto a = read_u16(g, at), b = read_u16(g, at + 2);
        if (!a || !b) return false;
        arg1 = xy ? s16(*a) : *a;
        arg2 = xy ? s16(*b) : *b;
        at += 4;
      } else {
        if (at + 2 > g.size()) return false;
        arg1 = xy ? static_cast<std::int8_t>(g[at]) : g[at];
        arg2 = xy ? static_cast<std::int8_t>(g[at + 1]) : g[at + 1];
        at += 2;
      }
      // The flags choose one factor for both axes (0x0008), one for each axis (0x0040) or a full
      // matrix (0x0080); otherwise the component keeps its size. A factor is a signed 16-bit
      // number over 16384, so 0x2000 is 0.5.
      double a = 1, b = 0, c = 0, d = 1;
      const auto f2dot14 = [&](std::size_t offset) { return s16(read_u16(g, offset).value_or(0)) / 16384.0; };
      if ((*flags & 0x0008) != 0) {
        if (at + 2 > g.size()) return false;
        a = d = f2dot14(at);
        at += 2;
      } else if ((*flags & 0x0040) != 0) {
        if (at + 4 > g.size()) return false;
        a = f2dot14(at);
        d = f2dot14(at + 2);
        at += 4;
      } else if ((*flags & 0x0080) != 0) {
        if (at + 8 > g.size()) return false;
        a = f2dot14(at);
        b = f2dot14(at + 2);
        c = f2dot14(at + 4);
        d = f2dot14(at + 6);
        at += 8;
      }
      auto part = outline(*component, depth + 1, components);
      if (!part) return false;
      for (Point& p : part->points) {
        // Both results are formed from the old x and y before either is stored; assigning p.x
        // first would spoil the new y.
        const double x = a * p.x + c * p.y, y = b * p.x + d * p.y;
        p.x = x;
        p.y = y;
      }
      // The offset is added after the matrix has been applied and is not scaled itself.
      double dx = arg1, dy = arg2;
      if (!xy) {
        // The component is placed so that its point arg2 lies on the glyph's point arg1.
        const auto parent = static_cast<std::size_t>(arg1), child = static_cast<std::size_t>(arg2);
        // arg1 counts among the points gathered so far, so a component can attach only to parts
        // drawn before it. The child point is taken after scaling: a parent at x 300 and a child
        // at x 120 move the component by 180.
        if (parent >= out.points.size() || child >= part->points.size()) return false;
        dx = out.points[parent].x - part->points[child].x;
        dy = out.points[parent].y - part->points[child].y;
      }
      // Taken before the points are appended, because a component numbers its contour ends from
      // its own first point: with 8 points already there, an end of 3 becomes 11.
      const std::size_t base = out.points.size();
      for (Point& p : part->points) {
        p.x += dx;
        p.y += dy;
        out.points.push_back(p);
      }
      for (const std::uint16_t end : part->ends) {
        // Contour ends are written as 16-bit numbers, so a glyph with more points than they can
        // address is refused.
        if (base + end > 0xFFFF) return false;
        out.ends.push_back(static_cast<std::uint16_t>(base + end));
      }
      if ((*flags & 0x0020) == 0) return true;
    }
  }

  Bytes glyf_;
  Bytes loca_;
  bool long_loca_;
  std::uint16_t glyph_count_;
};

struct Box {
  std::int16_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

// A simple glyph without instructions; empty for an outline without points.
std::vector<std::uint8_t> encode_simple(const std::vector<std::array<std::int16_t, 2>>& points,
                                        const Outline& outline, Box& box) {
  // `points` must match outline.points index for index: coordinates come from the former, on-curve
  // flags and contour ends from the latter. Without points `box` stays as the caller set it.
  std::vector<std::uint8_t> out;
  if (points.empty()) return out;
  box = {points[0][0], points[0][1], points[0][0], points[0][1]};
  for (const auto& p : points) {
    box.x_min = std::min(box.x_min, p[0]);
    box.x_max = std::max(box.x_max, p[0]);
    box.y_min = std::min(box.y_min, p[1]);
    box.y_max = std::max(box.y_max, p[1]);
  }
  append_u16(out, static_cast<std::uint16_t>(outline.ends.size()));
  append_u16(out, static_cast<std::uint16_t>(box.x_min));
  append_u16(out, static_cast<std::uint16_t>(box.y_min));
  append_u16(out, static_cast<std::uint16_t>(box.x_max));
  append_u16(out, static_cast<std::uint16_t>(box.y_max));
  for (const std::uint16_t end : outline.ends) append_u16(out, end);
  // The instruction length.
  append_u16(out, 0);
  std::vector<std::uint8_t> flags, xs, ys;
  // Steps are taken between coordinates that are already rounded, so rounding errors do not add up
  // along the outline.
  int last_x = 0, last_y = 0;
  for (std::size_t k = 0; k < points.size(); ++k) {
    std::uint8_t flag = outline.points[k].on_curve ? 0x01 : 0x00;
    // Picks the shortest form, the reverse of what read_simple decodes. A step of 0 stores
    // nothing, -20 sets the short bit alone and stores 20, and 300 sets neither bit and stores
    // 0x012C.
    const auto code = [&](int delta, std::uint8_t short_bit, std::uint8_t same_bit, std::vector<std::uint8_t>& bytes) {
      if (delta == 0) {
        flag |= same_bit;
      } else if (delta > -256 && delta < 256) {
        flag |= short_bit;
        if (delta > 0) flag |= same_bit;
        bytes.push_back(static_cast<std::uint8_t>(std::abs(delta)));
      } else {
        append_u16(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(delta)));
      }
    };
    code(points[k][0] - last_x, 0x02, 0x10, xs);
    code(points[k][1] - last_y, 0x04, 0x20, ys);
    last_x = points[k][0];
    last_y = points[k][1];
    flags.push_back(flag);
  }
  // Equal flags are folded into one with bit 0x08 and a byte counting the further copies. That
  // byte ends at 255, hence runs of at most 256; five equal flags become the flag and a 4.
  for (std::size_t k = 0; k < flags.size();) {
    std::size_t run = 1;
    while (k + run < flags.size() && flags[k + run] == flags[k] && run < 256) ++run;
    if (run > 1) {
      out.push_back(flags[k] | 0x08);
      out.push_back(static_cast<std::uint8_t>(run - 1));
    } else {
      out.push_back(flags[k]);
    }
    k += run;
  }
  // Flags, x steps and y steps follow in the order in which read_simple takes them. Zeros then
  // fill the glyph up to a multiple of four bytes, so that the next one starts aligned.
  out.insert(out.end(), xs.begin(), xs.end());
  out.insert(out.end(), ys.begin(), ys.end());
  while (out.size() % 4 != 0) out.push_back(0);
  return out;
}

// ---- kerning ----

// Scales the horizontal values of every pair adjustment reached from the lookup list.
void scale_gpos_pairs(std::vector<std::uint8_t>& gpos, double factor) {
  // Looks at the same bytes that put_u16 changes, which holds because the vector is not resized
  // here.
  const Bytes view(gpos);
  // Byte 8 of the header leads to the lookup list. From there each offset counts from the
  // structure that states it: a lookup from the list, a subtable from its lookup, a pair set from
  // its subtable.
  const auto list = read_u16(view, 8);
  if (!list) return;
  const auto lookups = read_u16(view, *list);
  if (!lookups) return;
  // Lookups can share a subtable. Without this record its values would be scaled once for each
  // reference, so that a factor of 0.9 would act as 0.81.
  std::set<std::size_t> done;
  // Each set bit of the format stands for one two-byte field, in bit order; 0x01 is the horizontal
  // placement and 0x04 the horizontal advance. Other fields are left alone but still move the
  // position. With format 0x0006 the advance is the second field, at `at` + 2.
  const auto scale_value = [&](std::size_t at, std::uint16_t format) {
    std::size_t field = at;
    for (std::uint16_t bit = 1; bit <= 0x80; bit <<= 1) {
      if ((format & bit) == 0) continue;
      if (bit == 0x01 || bit == 0x04) {
        if (const auto value = read_u16(view, field)) put_u16(gpos, field, static_cast<std::uint16_t>(clamp16(s16(*value) * factor)));
      }
      field += 2;
    }
  };
  // Two bytes for each set bit, so format 0x0005 takes four.
  const auto value_size = [](std::uint16_t format) { return 2 * static_cast<std::size_t>(__builtin_popcount(format & 0xFF)); };
  const auto pair_subtable = [&](std::size_t sub) {
    if (!done.insert(sub).second) return;
    const auto format = read_u16(view, sub);
    const auto f1 = read_u16(view, sub + 4), f2 = read_u16(view, sub + 6);
    if (!format || !f1 || !f2) return;
    const std::size_t s1 = value_size(*f1), s2 = value_size(*f2);
    if (s1 + s2 == 0) return;
    if (*format == 1) {
      // Format 1 lists pairs glyph by glyph. A set is a count followed by records of the second
      // glyph's number and the two values, hence the step of 2 + s1 + s2.
      const auto sets = read_u16(view, sub + 8);
      for (std::size_t k = 0; sets && k < *sets; ++k) {
        const auto offset = read_u16(view, sub + 10 + 2 * k);
        if (!offset) return;
        const std::size_t set = sub + *offset;
        const auto pairs = read_u16(view, set);
        for (std::size_t p = 0; pairs && p < *pairs; ++p) {
          const std::size_t record = set + 2 + p * (2 + s1 + s2);
          if (record + 2 + s1 + s2 > gpos.size()) return;
          scale_value(record + 2, *f1);
          scale_value(record + 2 + s1, *f2);
        }
      }
    } else if (*format == 2) {
      // Format 2 is a matrix of glyph classes, c1 rows of c2 records from byte 16 on. The length
      // check ends the loop at the first record that would pass the table's end, however many the
      // counts promise.
      const auto c1 = read_u16(view, sub + 12), c2 = read_u16(view, sub + 14);
      if (!c1 || !c2) return;
      const std::size_t records = std::size_t{*c1} * *c2;
      for (std::size_t k = 0; k < records; ++k) {
        const std::size_t record = sub + 16 + k * (s1 + s2);
        if (record + s1 + s2 > gpos.size()) return;
        scale_value(record, *f1);
        scale_value(record + s1, *f2);
      }
    }
  };
  for (std::size_t k = 0; k < *lookups; ++k) {
    const auto offset = read_u16(view, *list + 2 + 2 * k);
    if (!offset) return;
    const std::size_t lookup = std::size_t{*list} + *offset;
    const auto type = read_u16(view, lookup);
    const auto subtables = read_u16(view, lookup + 4);
    // Type 2 is pair adjustment. Type 9 wraps a lookup of another type so that it can lie beyond
    // the reach of a 16-bit offset.
    if (!type || !subtables || (*type != 2 && *type != 9)) continue;
    for (std::size_t s = 0; s < *subtables; ++s) {
      const auto sub_offset = read_u16(view, lookup + 6 + 2 * s);
      if (!sub_offset) break;
      std::size_t sub = lookup + *sub_offset;
      if (*type == 9) {
        const auto kind = read_u16(view, sub + 2);
        const auto extension = read_u32(view, sub + 4);
        // Wrapped lookups of other types are left alone. The 32-bit offset counts from the
        // wrapper, so it is added to `sub`.
        if (!kind || !extension || *kind != 2) continue;
        sub += *extension;
      }
      pair_subtable(sub);
    }
  }
}

// The legacy table's horizontal pairs (format 0 subtables).
void scale_kern_pairs(std::vector<std::uint8_t>& kern, double factor) {
  const Bytes view(kern);
  const auto tables = read_u16(view, 2);
  std::size_t at = 4;
  for (std::size_t t = 0; tables && t < *tables; ++t) {
    const auto length = read_u16(view, at + 2);
    const auto coverage = read_u16(view, at + 4);
    // A subtable's length includes its own six-byte header. A smaller value would leave the walk
    // inside that header, or at 0 on the same spot, so it ends the scaling.
    if (!length || !coverage || *length < 6) return;
    // The high byte of the coverage is the subtable's format.
    if ((*coverage >> 8) == 0) {
      const auto pairs = read_u16(view, at + 6);
      for (std::size_t p = 0; pairs && p < *pairs; ++p) {
        // The six-byte pair records start at byte 14, each with two glyph numbers before its
        // value; the value of pair 2 is at byte 30 of the subtable.
        const std::size_t value = at + 14 + 6 * p + 4;
        if (const auto v = read_u16(view, value)) put_u16(kern, value, static_cast<std::uint16_t>(clamp16(s16(*v) * factor)));
      }
    }
    at += *length;
  }
}

// ---- naming ----

std::vector<std::uint8_t> utf16be(std::string_view ascii) {
  // A zero byte before each character is right for ASCII only, so rename replaces other bytes of
  // the family name with '?' beforehand.
  std::vector<std::uint8_t> out;
  for (const char c : ascii) {
    out.push_back(0);
    out.push_back(static_cast<std::uint8_t>(c));
  }
  return out;
}

// The naming table with the family's records replaced by the twin's name; copyright
// and licence records stay.
std::vector<std::uint8_t> rename(Bytes name, const std::string& family) {
  struct Record {
    // Arrays compare element by element, which gives the record order that the sort below needs.
    std::array<std::uint16_t, 4> key;  // platform, encoding, language, name id
    std::vector<std::uint8_t> text;
  };
  std::vector<Record> records;
  std::string subfamily = "Regular";
  const auto count = read_u16(name, 2);
  const auto strings = read_u16(name, 4);
  for (std::size_t k = 0; count && strings && k < *count; ++k) {
    const std::size_t at = 6 + 12 * k;
    const auto platform = read_u16(name, at), encoding = read_u16(name, at + 2), language = read_u16(name, at + 4),
               id = read_u16(name, at + 6), length = read_u16(name, at + 8), offset = read_u16(name, at + 10);
    if (!platform || !encoding || !language || !id || !length || !offset) break;
    const std::size_t begin = std::size_t{*strings} + *offset;
    // Text that passes the table's end costs only its own record, while a record that cannot be
    // read in full ends the loop.
    if (begin + *length > name.size()) continue;
    const Bytes text = name.subspan(begin, *length);
    // The style name comes from the Windows record in US English, keeping its ASCII characters.
    // The record itself stays, since id 2 is not among those removed.
    if (*id == 2 && *platform == 3 && *language == 0x409) {
      subfamily.clear();
      for (std::size_t c = 1; c < text.size(); c += 2) {
        if (text[c - 1] == 0 && text[c] < 0x80) subfamily.push_back(static_cast<char>(text[c]));
      }
    }
    // Only ids 1, 3, 4 and 6 are written again below. The others would still show the source
    // family to programs that prefer them.
    static constexpr std::array<std::uint16_t, 10> kFamilyIds = {1, 3, 4, 6, 16, 17, 18, 21, 22, 25};
    if (std::find(kFamilyIds.begin(), kFamilyIds.end(), *id) != kFamilyIds.end()) continue;
    records.push_back({{*platform, *encoding, *language, *id}, std::vector<std::uint8_t>(text.begin(), text.end())});
  }
  std::string ascii_family;
  for (const char c : family) ascii_family.push_back((static_cast<unsigned char>(c) < 0x80) ? c : '?');
  // A family Foo in Bold gets the full name "Foo Bold" and the PostScript name "FooTwin-Bold"; in
  // Regular they are "Foo" and "FooTwin-Regular".
  const bool regular = subfamily == "Regular" || subfamily == "Book" || subfamily.empty();
  const std::string full = regular ? ascii_family : ascii_family + " " + subfamily;
  // The PostScript name, which PDFs show, says that this is a stand-in.
  std::string postscript;
  for (const char c : ascii_family + "Twin-" + (subfamily.empty() ? "Regular" : subfamily)) {
    if (c != ' ') postscript.push_back(c);
  }
  records.push_back({{3, 1, 0x409, 1}, utf16be(ascii_family)});
  records.push_back({{3, 1, 0x409, 3}, utf16be(postscript)});
  records.push_back({{3, 1, 0x409, 4}, utf16be(full)});
  records.push_back({{3, 1, 0x409, 6}, utf16be(postscript)});
  // The format wants the records in ascending key order, and the new ones were added at the end.
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.key < b.key; });
  std::vector<std::uint8_t> out;
  append_u16(out, 0);
  append_u16(out, static_cast<std::uint16_t>(records.size()));
  // The strings begin after the header of 6 bytes and 12 bytes for each record: with 4 records, at
  // byte 54.
  append_u16(out, static_cast<std::uint16_t>(6 + 12 * records.size()));
  std::vector<std::uint8_t> pool;
  for (const Record& record : records) {
    for (const std::uint16_t v : record.key) append_u16(out, v);
    append_u16(out, static_cast<std::uint16_t>(record.text.size()));
    append_u16(out, static_cast<std::uint16_t>(pool.size()));
    pool.insert(pool.end(), record.text.begin(), record.text.end());
  }
  out.insert(out.end(), pool.begin(), pool.end());
  return out;
}

// ---- the file ----

std::uint32_t twin_checksum(Bytes data) {
  // Adds up big-endian 32-bit words, wrapping on overflow. A short last word is filled with zeros,
  // so the bytes 01 02 03 count as 0x01020300.
  std::uint32_t sum = 0;
  for (std::size_t k = 0; k < data.size(); k += 4) {
    std::uint32_t word = 0;
    for (std::size_t b = 0; b < 4; ++b) word = (word << 8) | (k + b < data.size() ? data[k + b] : 0u);
    sum += word;
  }
  return sum;
}

// The map yields the tables in ascending tag order, as the directory requires. Both loops below
// follow that order, which is what makes the offsets of the first fit the data written by the
// second.
std::vector<std::uint8_t> write_font(std::map<std::uint32_t, std::vector<std::uint8_t>> tables) {
  const auto count = static_cast<std::uint16_t>(tables.size());
  // Finds the largest power of two within the table count for the directory's search fields. Ten
  // tables give 8 and 3, written as 128, 3 and 160 - 128 = 32.
  std::uint16_t power = 1, log = 0;
  while (power * 2 <= count) {
    power = static_cast<std::uint16_t>(power * 2);
    ++log;
  }
  std::vector<std::uint8_t> out;
  append_u32(out, 0x00010000);
  append_u16(out, count);
  append_u16(out, static_cast<std::uint16_t>(power * 16));
  append_u16(out, log);
  append_u16(out, static_cast<std::uint16_t>(count * 16 - power * 16));
  std::size_t offset = 12 + 16 * std::size_t{count};
  std::size_t head_at = 0;
  for (const auto& [tag, data] : tables) {
    if (tag == twin_tag_of("head")) head_at = offset;
    append_u32(out, tag);
    append_u32(out, twin_checksum(data));
    append_u32(out, static_cast<std::uint32_t>(offset));
    append_u32(out, static_cast<std::uint32_t>(data.size()));
    // The directory states the true length, but the next table starts at a multiple of four: 10
    // bytes take up 12. The padding in the loop below must follow the same rule.
    offset += (data.size() + 3) & ~std::size_t{3};
  }
  for (const auto& [tag, data] : tables) {
    out.insert(out.end(), data.begin(), data.end());
    while (out.size() % 4 != 0) out.push_back(0);
  }
  // The sum is taken while this field of `head` is still zero, and the difference makes the
  // finished file add up to 0xB1B0AFBA.
  if (head_at != 0) put_u32(out, head_at + 8, 0xB1B0AFBAu - twin_checksum(out));
  return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> build_twin_font(std::span<const std::uint8_t> file, std::uint32_t face_index,
                                                         const TwinFontRequest& request) {
  const auto face = SfntFace::open(file, face_index);
  if (!face) return std::nullopt;
  const auto tables = face->tables();
  if (!tables) return std::nullopt;
  const Table* head = find(*tables, "head");
  const Table* hhea = find(*tables, "hhea");
  const Table* maxp = find(*tables, "maxp");
  const Table* hmtx = find(*tables, "hmtx");
  const Table* loca = find(*tables, "loca");
  const Table* glyf = find(*tables, "glyf");
  // The request's units per em divide below, so zero is refused along with a missing table.
  if (!head || !hhea || !maxp || !hmtx || !loca || !glyf || request.units_per_em == 0) return std::nullopt;
  if (find(*tables, "fvar") != nullptr) return std::nullopt;  // the default instance's outlines alone would lie
  const auto units = read_u16(head->data, 18);
  const auto loca_format = read_u16(head->data, 50);
  const auto glyphs = read_u16(maxp->data, 4);
  const auto metrics = read_u16(hhea->data, 34);
  if (!units || *units == 0 || !loca_format || !glyphs || !metrics || *metrics == 0 || *glyphs == 0) return std::nullopt;
  // Turns the request's units into the font's: 600 out of 1000 become 1228.8 in a font of 2048
  // units per em.
  const double to_font = static_cast<double>(*units) / request.units_per_em;
  const GlyphSource source(glyf->data, loca->data, *loca_format == 1, *glyphs);

  std::vector<std::uint8_t> new_glyf, new_loca, new_hmtx;
  std::uint16_t max_advance = 0, max_points = 0, max_contours = 0;
  // Starts inside out, so the first glyph with an outline replaces all four sides. Without such a
  // glyph any_box stays false and these values are not written.
  Box font_box{32767, 32767, -32768, -32768};
  bool any_box = false;
  std::int16_t min_lsb = 32767, min_rsb = 32767, max_extent = -32768;
  double narrowing_sum = 0;
  std::size_t narrowing_count = 0;
  for (std::uint16_t g = 0; g < *glyphs; ++g) {
    // Glyphs beyond the last full `hmtx` entry share its advance: with 3 entries, glyph 7 reads
    // entry 2.
    const std::size_t metric = std::min<std::size_t>(g, *metrics - 1);
    const auto own = read_u16(hmtx->data, 4 * metric);
    if (!own) return std::nullopt;
    const auto wanted = request.advance ? request.advance(g) : std::nullopt;
    // A glyph for which the request names no advance keeps its own, scaled by other_ratio.
    const double advance = wanted ? *wanted * to_font : *own * request.other_ratio;
    const auto new_advance = static_cast<std::uint16_t>(std::clamp(std::lround(advance), 0L, 65535L));
    auto outline = source.outline(g);
    // An unreadable outline becomes an empty glyph instead of being left out, so the glyph numbers
    // used by the copied tables still fit.
    if (!outline) outline = Outline{};
    // Narrower: the letter narrows with its advance so that it does not touch the next;
    // wider: it keeps its shape, centred.
    const double ratio = *own > 0 ? static_cast<double>(new_advance) / *own : 1.0;
    // From an own advance of 500, a new one of 400 scales x by 0.8, and one of 600 moves the
    // letter 50 units to the right. Heights stay as they are in both cases.
    const double shift = ratio >= 1.0 ? (static_cast<double>(new_advance) - *own) / 2.0 : 0.0;
    const double scale = ratio < 1.0 ? ratio : 1.0;
    // Feeds the average that later scales the kerning. Widened glyphs count as 1, so ratios of 0.8
    // and 1.1 average 0.9.
    if (*own > 0 && wanted) {
      narrowing_sum += std::min(ratio, 1.0);
      ++narrowing_count;
    }
    std::vector<std::array<std::int16_t, 2>> points;
    points.reserve(outline->points.size());
    for (const Point& p : outline->points) points.push_back({clamp16(p.x * scale + shift), clamp16(p.y)});
    Box box;
    const std::vector<std::uint8_t> encoded = encode_simple(points, *outline, box);
    // Recorded before the bytes are added, so an empty glyph shares its offset with the next one.
    // The entry added after the loop closes the last glyph.
    append_u32(new_loca, static_cast<std::uint32_t>(new_glyf.size()));
    new_glyf.insert(new_glyf.end(), encoded.begin(), encoded.end());
    append_u16(new_hmtx, new_advance);
    // The left side bearing is the new outline's own left edge, which already includes the
    // narrowing or the shift.
    append_u16(new_hmtx, static_cast<std::uint16_t>(encoded.empty() ? 0 : box.x_min));
    max_advance = std::max(max_advance, new_advance);
    if (!encoded.empty()) {
      max_points = std::max(max_points, static_cast<std::uint16_t>(std::min<std::size_t>(points.size(), 0xFFFF)));
      max_contours = std::max(max_contours, static_cast<std::uint16_t>(outline->ends.size()));
      font_box = {std::min(font_box.x_min, box.x_min), std::min(font_box.y_min, box.y_min),
                  std::max(font_box.x_max, box.x_max), std::max(font_box.y_max, box.y_max)};
      any_box = true;
      min_lsb = std::min(min_lsb, box.x_min);
      min_rsb = std::min<std::int16_t>(min_rsb, clamp16(static_cast<double>(new_advance) - box.x_max));
      max_extent = std::max(max_extent, box.x_max);
    }
  }
  append_u32(new_loca, static_cast<std::uint32_t>(new_glyf.size()));

  std::map<std::uint32_t, std::vector<std::uint8_t>> out;
  // These tables go because they describe the old outlines: device widths and heights, a signature
  // over the old bytes, and the programs and settings for hinting, which the new glyphs lack.
  static constexpr std::array<std::string_view, 8> kDropped = {"hdmx", "LTSH", "VDMX", "DSIG", "fpgm", "prep", "cvt ", "gasp"};
  for (const Table& table : *tables) {
    const bool dropped = std::any_of(kDropped.begin(), kDropped.end(), [&](std::string_view t) { return twin_tag_of(t) == table.tag; });
    if (!dropped) out[table.tag] = std::vector<std::uint8_t>(table.data.begin(), table.data.end());
  }
  out[twin_tag_of("glyf")] = std::move(new_glyf);
  out[twin_tag_of("loca")] = std::move(new_loca);
  out[twin_tag_of("hmtx")] = std::move(new_hmtx);

  const FontVerticalMetrics& line = request.line;
  const auto vertical = [&](std::int32_t v) { return static_cast<std::uint16_t>(clamp16(v * to_font)); };
  // The reference stays valid while further entries are looked up or added, since a std::map does
  // not move its elements.
  std::vector<std::uint8_t>& new_head = out[twin_tag_of("head")];
  if (new_head.size() < 54) return std::nullopt;
  // write_font needs this checksum field at zero when it adds up the file.
  put_u32(new_head, 8, 0);
  // The new `loca` holds 32-bit byte offsets, whichever form the source used.
  put_u16(new_head, 50, 1);
  if (any_box) {
    put_u16(new_head, 36, static_cast<std::uint16_t>(font_box.x_min));
    put_u16(new_head, 38, static_cast<std::uint16_t>(font_box.y_min));
    put_u16(new_head, 40, static_cast<std::uint16_t>(font_box.x_max));
    put_u16(new_head, 42, static_cast<std::uint16_t>(font_box.y_max));
  }
  std::vector<std::uint8_t>& new_hhea = out[twin_tag_of("hhea")];
  if (new_hhea.size() < 36) return std::nullopt;
  put_u16(new_hhea, 4, vertical(line.ascender));
  put_u16(new_hhea, 6, vertical(line.descender));
  put_u16(new_hhea, 8, vertical(line.line_gap));
  put_u16(new_hhea, 10, max_advance);
  if (any_box) {
    put_u16(new_hhea, 12, static_cast<std::uint16_t>(min_lsb));
    put_u16(new_hhea, 14, static_cast<std::uint16_t>(min_rsb));
    put_u16(new_hhea, 16, static_cast<std::uint16_t>(max_extent));
  }
  // The new `hmtx` has a full entry for every glyph, so the count of entries equals the glyph
  // count.
  put_u16(new_hhea, 34, *glyphs);
  std::vector<std::uint8_t>& new_maxp = out[twin_tag_of("maxp")];
  if (new_maxp.size() >= 32) {
    put_u16(new_maxp, 6, max_points);
    put_u16(new_maxp, 8, max_contours);
    // Components are drawn in and instructions are gone, so the limits for both are zero.
    for (const std::size_t field : {10, 12, 26, 28, 30}) put_u16(new_maxp, field, 0);
  }
  if (auto found = out.find(twin_tag_of("OS/2")); found != out.end() && found->second.size() >= 78) {
    std::vector<std::uint8_t>& os2 = found->second;
    const auto average = read_u16(Bytes(os2), 2).value_or(0);
    const double overall = narrowing_count > 0 ? request.other_ratio : 1.0;
    put_u16(os2, 2, static_cast<std::uint16_t>(clamp16(s16(average) * overall)));
    const auto selection = read_u16(Bytes(os2), 62).value_or(0);
    // Bit 0x80 asks programs to take line spacing from the typographic metrics. It has a meaning
    // from version 4 of the table on, so older versions get it cleared.
    const bool typo = request.use_typo_metrics && read_u16(Bytes(os2), 0).value_or(0) >= 4;
    put_u16(os2, 62, static_cast<std::uint16_t>(typo ? (selection | 0x80) : (selection & ~0x80)));
    put_u16(os2, 68, vertical(line.ascender));
    put_u16(os2, 70, vertical(line.descender));
    put_u16(os2, 72, vertical(line.line_gap));
    // Two zeros mean that no Windows values were requested, and they are derived from the line
    // metrics. The descent is positive here: ascender 900, descender -200 and gap 50 give 950 and
    // 200 before conversion to font units.
    const bool win = request.win_ascent != 0 || request.win_descent != 0;
    put_u16(os2, 74, vertical(win ? request.win_ascent : line.ascender + line.line_gap));
    put_u16(os2, 76, vertical(win ? request.win_descent : -line.descender));
  }
  // Kerning narrows with the letters it sits between; centred letters keep theirs.
  const double kerning = narrowing_count > 0 ? narrowing_sum / narrowing_count : std::min(1.0, request.other_ratio);
  if (auto found = out.find(twin_tag_of("GPOS")); found != out.end()) scale_gpos_pairs(found->second, kerning);
  if (auto found = out.find(twin_tag_of("kern")); found != out.end()) scale_kern_pairs(found->second, kerning);
  if (const Table* name = find(*tables, "name")) out[twin_tag_of("name")] = rename(name->data, request.family);
  return write_font(std::move(out));
}

}  // namespace kestrevane::fonts
