/*
 * Reads glyph indices, advances, line metrics and family names straight from the bytes of a
 * TrueType or OpenType file. SfntFace::open locates the table directory; FaceMetrics::open takes
 * its tables from there, keeps views of hmtx, OS/2 and the Unicode cmap subtables, and looks up
 * the first 128 characters in advance. Later characters are searched for in the subtables on
 * demand, and the resulting glyph leads to its advance. Tables are not copied, so the file's bytes
 * must outlive the SfntFace and FaceMetrics made from them.
 */
#include "kestrevane/fonts/opentype.h"

#include "base/trim.h"
#include "base/utf8.h"

namespace kestrevane::fonts {
namespace {

// Packs four characters big-endian, so "OS/2" becomes 0x4F532F32. A shorter tag is padded with
// spaces, as the format does, and characters past the fourth are ignored.
std::uint32_t tag_of(std::string_view tag) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = (value << 8) | static_cast<std::uint8_t>(i < tag.size() ? tag[i] : ' ');
  }
  return value;
}

std::optional<Bytes> slice(Bytes data, std::size_t offset, std::size_t length) {
  // Written as a subtraction because `offset + length` could wrap around. With 10 bytes, offset 8
  // and length 3 fails since 3 > 2; offset 10 with length 0 gives an empty view.
  if (offset > data.size() || length > data.size() - offset) return std::nullopt;
  return data.subspan(offset, length);
}

// Subtable glyph lookups; each returns 0 for "not mapped".
std::uint16_t format0(Bytes t, char32_t c) {
  if (c > 0xFF) return 0;
  // One byte per character after a six-byte header: 'A' (65) is at byte 71.
  const auto b = slice(t, 6 + c, 1);
  return b ? (*b)[0] : 0;
}

// Where the four parallel arrays of 16-bit values start, in bytes from the subtable's start. The
// end codes always begin at 14.
struct Format4Layout {
  std::size_t segs = 0;
  std::size_t ends = 14, starts = 0, deltas = 0, ranges = 0;
};

std::optional<Format4Layout> format4_layout(Bytes t) {
  const auto seg_x2 = read_u16(t, 6);
  if (!seg_x2 || *seg_x2 == 0) return std::nullopt;
  Format4Layout l;
  l.segs = *seg_x2 / 2;
  // Two bytes of padding follow the end codes, hence 16 and not 14. A doubled count of 8 means
  // four segments, with starts at 24, deltas at 32 and ranges at 40.
  l.starts = 16 + *seg_x2;
  l.deltas = l.starts + *seg_x2;
  l.ranges = l.deltas + *seg_x2;
  return l;
}

// The glyph segment `seg` gives c, the first segment whose end code is at or above c.
std::uint16_t format4_segment_glyph(Bytes t, const Format4Layout& l, std::size_t seg, char32_t c) {
  const auto start = read_u16(t, l.starts + 2 * seg);
  const auto delta = read_u16(t, l.deltas + 2 * seg);
  const auto range = read_u16(t, l.ranges + 2 * seg);
  // A start above `c` means the character falls in the gap before this segment and is unmapped.
  if (!start || !delta || !range || *start > c) return 0;
  // The sum is taken modulo 65536, which is how negative deltas work: 65 + 65508 = 65573 becomes
  // glyph 37.
  if (*range == 0) return static_cast<std::uint16_t>(c + *delta);
  // The range value is a distance in bytes from its own place in the array. With ranges at 40,
  // segment 1, a value of 6 and `c` three past the start, the glyph is at 40 + 2 + 6 + 6 = 54.
  const std::size_t at = l.ranges + 2 * seg + *range + 2 * (c - *start);
  const auto glyph = read_u16(t, at);
  // A stored 0 means unmapped and must be caught before the delta turns it into a real glyph.
  if (!glyph || *glyph == 0) return 0;
  return static_cast<std::uint16_t>(*glyph + *delta);
}

std::uint16_t format4(Bytes t, char32_t c) {
  if (c > 0xFFFF) return 0;
  const auto l = format4_layout(t);
  if (!l) return 0;
  // Binary search for the first segment whose end code is at or above c.
  std::size_t lo = 0, hi = l->segs;
  // `hi = mid` keeps a segment that may be the answer. With end codes 0x7E, 0xFF and 0xFFFF, 0xA0
  // first sets hi to 1, then lo to 1, and segment 1 is chosen.
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const auto end = read_u16(t, l->ends + 2 * mid);
    if (!end) return 0;
    if (*end < c) lo = mid + 1; else hi = mid;
  }
  if (lo == l->segs) return 0;
  return format4_segment_glyph(t, *l, lo, c);
}

std::uint16_t format6(Bytes t, char32_t c) {
  const auto first = read_u16(t, 6);
  const auto count = read_u16(t, 8);
  // The test against `first` comes before the unsigned subtraction, which would otherwise wrap.
  // With first 32, character 65 is entry 33, at byte 10 + 66 = 76.
  if (!first || !count || c < *first || c - *first >= *count) return 0;
  return read_u16(t, 10 + 2 * (c - *first)).value_or(0);
}

// The caller must have found that `c` lies in the group at `at`. Format 13 gives the whole group
// one glyph (`constant`); format 12 counts up, so a group from 0x1F600 at glyph 500 gives 503 for
// 0x1F603. The 64-bit sum cannot wrap, and ids beyond 16 bits count as unmapped.
std::uint16_t format12_group_glyph(Bytes t, std::size_t at, char32_t c, bool constant) {
  const std::uint64_t first = read_u32(t, at).value_or(0);
  const std::uint64_t glyph = read_u32(t, at + 8).value_or(0);
  const std::uint64_t id = constant ? glyph : glyph + (c - first);
  return id > 0xFFFF ? 0 : static_cast<std::uint16_t>(id);
}

std::uint16_t format12_13(Bytes t, char32_t c, bool constant) {
  const auto groups = read_u32(t, 12);
  if (!groups) return 0;
  // The count comes from the font and may be far too large; a probe beyond the data reads none and
  // ends the search with 0.
  std::size_t lo = 0, hi = *groups;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const std::size_t at = 16 + 12 * mid;
    const auto first = read_u32(t, at);
    const auto last = read_u32(t, at + 4);
    const auto glyph = read_u32(t, at + 8);
    if (!first || !last || !glyph) return 0;
    if (c < *first) {
      hi = mid;
    } else if (c > *last) {
      lo = mid + 1;
    } else {
      return format12_group_glyph(t, at, c, constant);
    }
  }
  return 0;
}

std::uint16_t subtable_glyph(Bytes t, char32_t c) {
  // A subtable too short to hold a format reads as 0xFFFF, which lands in the default case.
  switch (read_u16(t, 0).value_or(0xFFFF)) {
    case 0: return format0(t, c);
    case 4: return format4(t, c);
    case 6: return format6(t, c);
    case 12: return format12_13(t, c, false);
    case 13: return format12_13(t, c, true);
    default: return 0;
  }
}

// The low code points from one walk over the segments, where the search would meet them in
// the same order: every segment in the table and their end codes ascending. False leaves
// `glyphs` to the search.
template <std::size_t N>
bool walk_format4(Bytes t, std::array<std::uint16_t, N>& glyphs) {
  const auto l = format4_layout(t);
  // The range array is the last of the four, so this one check also covers the end codes that are
  // read below through a raw pointer.
  if (!l || !slice(t, l->ranges, 2 * l->segs)) return false;
  const std::uint8_t* ends = t.data() + l->ends;
  std::uint16_t previous = 0;
  for (std::size_t i = 0; i < l->segs; ++i) {
    const std::uint16_t end = static_cast<std::uint16_t>((ends[2 * i] << 8) | ends[2 * i + 1]);
    // With end codes out of order, a forward walk and the binary search could pick different
    // segments. This is decided before anything is written to `glyphs`.
    if (end < previous) return false;
    previous = end;
  }
  // `seg` only moves forward as `c` grows, so the segments are passed once for all N characters.
  std::size_t seg = 0;
  for (char32_t c = 0; c < N; ++c) {
    while (seg < l->segs && static_cast<std::uint16_t>((ends[2 * seg] << 8) | ends[2 * seg + 1]) < c) ++seg;
    if (seg == l->segs) break;
    if (glyphs[c] == 0) glyphs[c] = format4_segment_glyph(t, *l, seg, c);
  }
  return true;
}

// As above: every group in the table, each within itself and before the next.
template <std::size_t N>
bool walk_format12_13(Bytes t, std::array<std::uint16_t, N>& glyphs, bool constant) {
  const auto groups = read_u32(t, 12);
  // Once this holds, the reads of groups below lie inside the table, which is why they are
  // dereferenced unchecked.
  if (!groups || !slice(t, 16, std::size_t{12} * *groups)) return false;
  const auto at = [](std::size_t g) { return 16 + 12 * g; };
  for (std::size_t g = 0; g < *groups; ++g) {
    const std::uint32_t first = *read_u32(t, at(g));
    const std::uint32_t last = *read_u32(t, at(g) + 4);
    if (first > last) return false;
    // Groups may not touch or overlap: 0x20-0x7E followed by a group starting at 0x7E is left to
    // the search.
    if (g + 1 < *groups && last >= *read_u32(t, at(g + 1))) return false;
  }
  std::size_t g = 0;
  for (char32_t c = 0; c < N; ++c) {
    while (g < *groups && *read_u32(t, at(g) + 4) < c) ++g;
    if (g == *groups) break;
    // An entry already set came from an earlier subtable and wins. The walk has ensured that `c`
    // is not past the group's last code, so the first code is all that is left to test.
    if (glyphs[c] == 0 && *read_u32(t, at(g)) <= c) glyphs[c] = format12_group_glyph(t, at(g), c, constant);
  }
  return true;
}

// Fills the entries no earlier subtable mapped.
template <std::size_t N>
void fill_low_glyphs(Bytes t, std::array<std::uint16_t, N>& glyphs) {
  // A walk that returns false has written nothing, so the loop below starts from the same entries.
  // Formats 0 and 6 go straight to that loop.
  const std::uint16_t format = read_u16(t, 0).value_or(0xFFFF);
  if (format == 4 && walk_format4(t, glyphs)) return;
  if ((format == 12 || format == 13) && walk_format12_13(t, glyphs, format == 13)) return;
  for (char32_t c = 0; c < N; ++c) {
    if (glyphs[c] == 0) glyphs[c] = subtable_glyph(t, c);
  }
}

// The subtable's own bytes, cut to its declared length where that fits in the table.
std::optional<Bytes> cmap_subtable(Bytes cmap, std::size_t offset) {
  const auto format = read_u16(cmap, offset);
  if (!format) return std::nullopt;
  std::optional<std::uint32_t> length;
  // Formats 12 and 13 hold a 32-bit length at byte 4; formats 0, 4 and 6 hold a 16-bit one at byte
  // 2.
  if (*format == 12 || *format == 13) {
    length = read_u32(cmap, offset + 4);
  } else if (const auto short_length = read_u16(cmap, offset + 2)) {
    length = *short_length;
  }
  if (!length) return std::nullopt;
  // Some fonts understate the length of a large format 4 table; the rest of the
  // table is then taken, still within bounds.
  if (const auto exact = slice(cmap, offset, *length); exact && *format != 4) return exact;
  // Also reached when the declared length runs past the table. The format was read at `offset`, so
  // `offset` lies within the data.
  return cmap.subspan(offset);
}

// Platform 0 is Unicode; platform 3 is Windows, where encoding 1 covers the Basic Multilingual
// Plane and 10 the full range. Other maps, such as Windows symbol, use codes that are not Unicode
// code points.
bool is_unicode_encoding(std::uint16_t platform, std::uint16_t encoding) {
  return platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
}

std::optional<std::string> decode_name(std::uint16_t platform, std::uint16_t encoding, Bytes raw) {
  const std::string_view bytes(reinterpret_cast<const char*>(raw.data()), raw.size());
  if (platform == 0 || (platform == 3 && (encoding == 0 || encoding == 1))) {
    return qv::base::decode_utf16_lossy(bytes, qv::base::ByteOrder::big_endian);
  }
  // Other encodings differ in what bytes from 0x80 up mean, so a name is taken from them only when
  // it is pure ASCII.
  for (const unsigned char b : bytes) {
    if (b >= 0x80) return std::nullopt;
  }
  return std::string(bytes);
}

std::optional<Os2VerticalMetrics> read_os2_vertical(Bytes os2) {
  const auto version = read_u16(os2, 0);
  const auto selection = read_u16(os2, 62);
  const auto typo_ascender = read_u16(os2, 68);
  const auto typo_descender = read_u16(os2, 70);
  const auto typo_line_gap = read_u16(os2, 72);
  const auto win_ascent = read_u16(os2, 74);
  const auto win_descent = read_u16(os2, 76);
  // The last field ends at byte 78, so a shorter table gives none rather than a partly filled
  // result.
  if (!version || !selection || !typo_ascender || !typo_descender || !typo_line_gap || !win_ascent ||
      !win_descent) {
    return std::nullopt;
  }
  Os2VerticalMetrics m;
  m.version = *version;
  m.use_typo_metrics = (*selection & 0x80u) != 0;
  // The casts give the stored 16 bits their sign: 0xFE00 becomes -512.
  m.typo_ascender = static_cast<std::int16_t>(*typo_ascender);
  m.typo_descender = static_cast<std::int16_t>(*typo_descender);
  m.typo_line_gap = static_cast<std::int16_t>(*typo_line_gap);
  m.win_ascent = static_cast<std::int16_t>(*win_ascent);
  m.win_descent = static_cast<std::int16_t>(*win_descent);
  return m;
}

}  // namespace

std::optional<std::uint16_t> read_u16(Bytes data, std::size_t offset) {
  const auto b = slice(data, offset, 2);
  if (!b) return std::nullopt;
  return static_cast<std::uint16_t>(((*b)[0] << 8) | (*b)[1]);
}

std::optional<std::uint32_t> read_u32(Bytes data, std::size_t offset) {
  const auto b = slice(data, offset, 4);
  if (!b) return std::nullopt;
  // Bytes are widened to unsigned first, so shifting the top one by 24 does not run into the sign
  // bit of an int.
  return (std::uint32_t{(*b)[0]} << 24) | (std::uint32_t{(*b)[1]} << 16) |
         (std::uint32_t{(*b)[2]} << 8) | std::uint32_t{(*b)[3]};
}

std::optional<SfntFace> SfntFace::open(Bytes file, std::uint32_t face_index) {
  std::size_t header = 0;
  // A file too short for four bytes gives none, which is unequal to the tag and falls to the
  // plain-file branch.
  if (read_u32(file, 0) == tag_of("ttcf")) {
    const auto count = read_u32(file, 8);
    if (!count || face_index >= *count) return std::nullopt;
    // A collection lists its faces' 32-bit header offsets from byte 12 on: face 2's is at byte 20.
    const auto offset = read_u32(file, 12 + 4 * std::size_t{face_index});
    if (!offset) return std::nullopt;
    header = *offset;
  } else if (face_index != 0) {
    return std::nullopt;
  }
  const auto count = read_u16(file, header + 4);
  // Checks the whole directory at once, 16 bytes a record after a 12-byte header: ten tables need
  // 172 bytes from the header on.
  if (!count || !slice(file, header + 12, std::size_t{*count} * 16)) return std::nullopt;
  return SfntFace(file, header + 12, *count);
}

std::optional<Bytes> SfntFace::table(std::string_view tag) const {
  const std::uint32_t wanted = tag_of(tag);
  for (std::size_t i = 0; i < count_; ++i) {
    const std::size_t record = records_ + 16 * i;
    if (read_u32(file_, record) != wanted) continue;
    const auto offset = read_u32(file_, record + 8);
    const auto length = read_u32(file_, record + 12);
    if (!offset || !length) return std::nullopt;
    // Offsets count from the start of the file, in collections too, so the slice is taken from
    // `file_` and not from the face's header. The first record with the tag decides.
    return slice(file_, *offset, *length);
  }
  return std::nullopt;
}

std::optional<std::vector<SfntTable>> SfntFace::tables() const {
  std::vector<SfntTable> out;
  out.reserve(count_);
  for (std::size_t i = 0; i < count_; ++i) {
    const std::size_t record = records_ + 16 * i;
    const auto tag = read_u32(file_, record);
    const auto offset = read_u32(file_, record + 8);
    const auto length = read_u32(file_, record + 12);
    if (!tag || !offset || !length) return std::nullopt;
    const auto data = slice(file_, *offset, *length);
    if (!data) return std::nullopt;
    out.push_back({*tag, *data});
  }
  return out;
}

std::uint32_t sfnt_tag(std::string_view tag) { return tag_of(tag); }

std::optional<FaceMetrics> FaceMetrics::open(Bytes file, std::uint32_t face_index) {
  const auto face = SfntFace::open(file, face_index);
  if (!face) return std::nullopt;
  const auto head = face->table("head");
  const auto hhea = face->table("hhea");
  const auto maxp = face->table("maxp");
  // These three tables are required. Without hmtx the face still opens but has no advances, and
  // without a usable cmap it maps no characters.
  if (!head || !hhea || !maxp) return std::nullopt;
  FaceMetrics metrics;
  const auto units = read_u16(*head, 18);
  const auto ascender = read_u16(*hhea, 4);
  const auto descender = read_u16(*hhea, 6);
  const auto line_gap = read_u16(*hhea, 8);
  const auto metric_count = read_u16(*hhea, 34);
  const auto glyph_count = read_u16(*maxp, 4);
  if (!units || !ascender || !descender || !line_gap || !metric_count || !glyph_count) return std::nullopt;
  metrics.units_per_em_ = *units;
  metrics.ascender_ = static_cast<std::int16_t>(*ascender);
  metrics.descender_ = static_cast<std::int16_t>(*descender);
  metrics.line_gap_ = static_cast<std::int16_t>(*line_gap);
  metrics.glyph_count_ = *glyph_count;
  metrics.os2_ = face->table("OS/2");
  // A table too short for the line fields leaves `os2_vertical_` empty while `os2_` is set, so the
  // two must be tested separately.
  if (metrics.os2_) metrics.os2_vertical_ = read_os2_vertical(*metrics.os2_);
  if (const auto hmtx = face->table("hmtx")) {
    // Only the long metrics that really lie in the table count.
    const std::size_t usable = std::min<std::size_t>(*metric_count, hmtx->size() / 4);
    // A long metric takes four bytes, so a count of 300 over an hmtx of 1000 bytes becomes 250.
    // The minimum is never above the 16-bit count, so the cast loses nothing.
    metrics.metric_count_ = static_cast<std::uint16_t>(usable);
    metrics.hmtx_ = *hmtx;
  }
  if (const auto cmap = face->table("cmap")) {
    const std::uint16_t count = read_u16(*cmap, 2).value_or(0);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t record = 4 + 8 * i;
      const auto platform = read_u16(*cmap, record);
      const auto encoding = read_u16(*cmap, record + 2);
      const auto offset = read_u32(*cmap, record + 4);
      // A record list cut short ends the loop but keeps the subtables found so far.
      if (!platform || !encoding || !offset) break;
      if (!is_unicode_encoding(*platform, *encoding)) continue;
      if (const auto sub = cmap_subtable(*cmap, *offset)) metrics.unicode_cmaps_.push_back(*sub);
    }
  }
  // Subtables are applied in file order and fill only empty entries, the same precedence
  // mapped_glyph gives them.
  for (const Bytes sub : metrics.unicode_cmaps_) fill_low_glyphs(sub, metrics.ascii_glyphs_);
  return metrics;
}

std::uint16_t FaceMetrics::mapped_glyph(char32_t code_point) const {
  for (const Bytes sub : unicode_cmaps_) {
    if (const std::uint16_t glyph = subtable_glyph(sub, code_point); glyph != 0) return glyph;
  }
  return 0;
}

std::optional<std::uint16_t> FaceMetrics::glyph_index(char32_t code_point) const {
  // A 0 in the array is final: open has already asked every kept subtable for that character.
  const std::uint16_t glyph =
      code_point < ascii_glyphs_.size() ? ascii_glyphs_[code_point] : mapped_glyph(code_point);
  if (glyph == 0) return std::nullopt;
  return glyph;
}

std::optional<std::uint16_t> FaceMetrics::advance(std::uint16_t glyph) const {
  if (glyph >= glyph_count_ || metric_count_ == 0) return std::nullopt;
  // Glyphs past the long metrics share the last advance, as in monospaced faces: with 250 metrics,
  // glyph 400 uses metric 249, at byte 996. The check for a count of 0 above keeps the subtraction
  // from going below zero.
  const std::size_t metric = glyph < metric_count_ ? glyph : metric_count_ - 1u;
  return read_u16(hmtx_, 4 * metric);
}

VerticalMetrics FaceMetrics::vertical_metrics() const {
  const auto& os2 = os2_vertical_;
  VerticalMetrics m;
  // The flag counts from OS/2 version 4 on, the version that defined this bit.
  if (os2 && os2->version >= 4 && os2->use_typo_metrics) {
    m.ascender = os2->typo_ascender;
    m.descender = os2->typo_descender;
    m.line_gap = os2->typo_line_gap;
    return m;
  }
  m.ascender = ascender_;
  // Ascender and descender fall back separately, and only when hhea has 0: first to the
  // typographic value, then to the Windows one.
  if (m.ascender == 0 && os2) m.ascender = os2->typo_ascender != 0 ? os2->typo_ascender : os2->win_ascent;
  m.descender = descender_;
  if (m.descender == 0 && os2) {
    // The Windows descent is stored as a positive distance below the baseline, so it is negated to
    // match the others.
    m.descender = os2->typo_descender != 0 ? os2->typo_descender : -std::int32_t{os2->win_descent};
  }
  m.line_gap = line_gap_;
  if ((ascender_ == 0 || descender_ == 0) && os2) {
    // The gap follows the fallback. With hhea and typographic values all 0 and Windows values 1900
    // and 500, the result is 1900, -500 and a gap of 0, since the Windows values have no gap of
    // their own.
    m.line_gap = os2->typo_ascender != 0 || os2->typo_descender != 0 ? os2->typo_line_gap : 0;
  }
  return m;
}

std::vector<std::string> name_table_family_names(Bytes name_table) {
  std::vector<std::string> names;
  const auto count = read_u16(name_table, 2);
  const auto strings = read_u16(name_table, 4);
  if (!count || !strings) return names;
  // Records are 12 bytes each from byte 6. A name listed for several platforms or languages
  // appears several times in the result.
  for (std::size_t i = 0; i < *count; ++i) {
    const std::size_t record = 6 + 12 * i;
    const auto platform = read_u16(name_table, record);
    const auto encoding = read_u16(name_table, record + 2);
    const auto name_id = read_u16(name_table, record + 6);
    const auto length = read_u16(name_table, record + 8);
    const auto offset = read_u16(name_table, record + 10);
    if (!platform || !encoding || !name_id || !length || !offset) break;
    if (*name_id != 1) continue;
    // String offsets count from the storage area: with storage at 200, offset 30 and length 10
    // take bytes 230 to 239. A string outside the table skips its record, whereas a cut-off record
    // above ends the loop.
    const auto raw = slice(name_table, std::size_t{*strings} + *offset, *length);
    if (!raw) continue;
    const auto text = decode_name(*platform, *encoding, *raw);
    if (!text) continue;
    const auto trimmed = qv::base::trim_white_space(*text);
    if (!trimmed.empty()) names.emplace_back(trimmed);
  }
  return names;
}

}  // namespace kestrevane::fonts
