/*
 * Finds the pair kerning of a font and sums it over runs of glyphs. PairKerning::open fills either
 * legacy_ from the kern table or lookups_ from GPOS, going there from script to language system,
 * kern features, lookup indices and pair subtables. run_adjustment then searches those subtables
 * for adjacent glyphs. Absent or broken data turns into an empty optional, an empty list or a
 * zero, so a damaged table costs kerning and reports no error. The subtables are kept as views, so
 * the font's bytes must outlive the PairKerning.
 */
#include "kestrevane/fonts/pair_kerning.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <string_view>

namespace kestrevane::fonts {
namespace {

// Lookups and subtables a face may list; real fonts stay far below.
constexpr std::size_t kMaxLookups = 4096;
constexpr std::size_t kMaxSubtables = 4096;

std::optional<Bytes> tail(Bytes data, std::size_t offset) {
  if (offset > data.size()) return std::nullopt;
  return data.subspan(offset);
}

// The stored 16 bits are taken as two's complement: 0xFFCE is 65486 unsigned and becomes -50.
std::optional<std::int16_t> read_i16(Bytes data, std::size_t offset) {
  const auto value = read_u16(data, offset);
  if (!value) return std::nullopt;
  return static_cast<std::int16_t>(*value);
}

bool tag_is(Bytes data, std::size_t offset, std::string_view tag) {
  if (offset + 4 > data.size()) return false;
  return std::equal(tag.begin(), tag.end(), data.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Format-0 subtables of a kern table in either header form, horizontal and not
// cross-stream, the ones the shaper sums.
std::vector<Bytes> legacy_pair_arrays(Bytes kern) {
  std::vector<Bytes> out;
  const auto version = read_u16(kern, 0);
  if (!version) return out;
  const bool apple = *version == 1;
  std::size_t at = apple ? 8 : 4;
  const std::uint32_t count = apple ? read_u32(kern, 4).value_or(0) : read_u16(kern, 2).value_or(0);
  for (std::uint32_t k = 0; k < count && k < kMaxSubtables; ++k) {
    const std::size_t length = apple ? read_u32(kern, at).value_or(0) : read_u16(kern, at + 2).value_or(0);
    const auto coverage = read_u16(kern, at + 4);
    // Without a usable length the start of the next subtable is unknown, so the walk ends and
    // keeps what it has found.
    if (!coverage || length < 8) break;
    const std::size_t header = apple ? 8 : 6;
    // The flags work in opposite senses. The version 1 form sets a bit for vertical, cross-stream
    // or variation data, so all three must be clear; the other sets bit 0 for horizontal and bits
    // 1 and 2 for minimum and cross-stream values.
    const bool horizontal = apple ? (*coverage & 0xE000) == 0 : (*coverage & 0x0001) != 0 && (*coverage & 0x0006) == 0;
    const unsigned format = apple ? (*coverage & 0xFF) : (*coverage >> 8);
    if (horizontal && format == 0) {
      if (const auto pairs = tail(kern, at + header)) out.push_back(*pairs);
    }
    at += length;
  }
  return out;
}

// Binary search, which needs the pairs sorted by left and then right glyph. An 8-byte header
// precedes them and each takes 6 bytes, so pair 2 has its key at byte 20 and its value at byte 24.
std::int32_t legacy_pair(Bytes pairs, std::uint16_t left, std::uint16_t right) {
  const std::size_t count = read_u16(pairs, 0).value_or(0);
  const std::uint32_t key = (static_cast<std::uint32_t>(left) << 16) | right;
  std::size_t lo = 0, hi = count;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const auto pair = read_u32(pairs, 8 + 6 * mid);
    if (!pair) return 0;
    if (*pair == key) return read_i16(pairs, 12 + 6 * mid).value_or(0);
    if (*pair < key) lo = mid + 1; else hi = mid;
  }
  return 0;
}

// The position of a glyph in a coverage table, by which pair format 1 selects its pair set; none
// means that the subtable does not apply to this first glyph. Both formats must be sorted by glyph
// for the halving to work.
std::optional<std::size_t> coverage_index(Bytes table, std::uint16_t glyph) {
  const auto format = read_u16(table, 0);
  const std::size_t count = read_u16(table, 2).value_or(0);
  std::size_t lo = 0, hi = count;
  if (format == 1) {
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      const auto g = read_u16(table, 4 + 2 * mid);
      if (!g) return std::nullopt;
      if (*g == glyph) return mid;
      if (*g < glyph) lo = mid + 1; else hi = mid;
    }
  } else if (format == 2) {
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      const auto start = read_u16(table, 4 + 6 * mid);
      const auto end = read_u16(table, 6 + 6 * mid);
      const auto first_index = read_u16(table, 8 + 6 * mid);
      if (!start || !end || !first_index) return std::nullopt;
      if (glyph < *start) {
        hi = mid;
      } else if (glyph > *end) {
        lo = mid + 1;
      } else {
        // A range stores the coverage index of its first glyph: for glyphs 10 to 20 starting at
        // index 5, glyph 12 has index 7.
        return static_cast<std::size_t>(*first_index) + (glyph - *start);
      }
    }
  }
  return std::nullopt;
}

// Class 0 is a real class, the one of glyphs the table does not list. A failed search or read
// therefore returns 0, and the pair can still match in apply_pair.
std::uint16_t glyph_class(Bytes table, std::uint16_t glyph) {
  const auto format = read_u16(table, 0);
  if (format == 1) {
    const auto start = read_u16(table, 2);
    const auto count = read_u16(table, 4);
    if (!start || !count || glyph < *start || glyph - *start >= *count) return 0;
    return read_u16(table, 6 + 2 * (glyph - *start)).value_or(0);
  }
  if (format == 2) {
    std::size_t lo = 0, hi = read_u16(table, 2).value_or(0);
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      const auto start = read_u16(table, 4 + 6 * mid);
      const auto end = read_u16(table, 6 + 6 * mid);
      if (!start || !end) return 0;
      if (glyph < *start) {
        hi = mid;
      } else if (glyph > *end) {
        lo = mid + 1;
      } else {
        return read_u16(table, 8 + 6 * mid).value_or(0);
      }
    }
  }
  return 0;
}

// Each set bit of a value format stands for one 16-bit field, so 0x0005 gives 4 bytes.
std::size_t value_record_size(std::uint16_t format) { return 2 * static_cast<std::size_t>(std::popcount(format)); }

// The x advance a value record carries; 0 when it has none.
std::int32_t x_advance(Bytes data, std::size_t at, std::uint16_t format) {
  if ((format & 0x0004) == 0) return 0;
  // Fields are stored in bit order, so the two placements, where present, come before the advance:
  // format 0x0005 has it at byte 2 of the record.
  return read_i16(data, at + value_record_size(format & 0x0003)).value_or(0);
}

struct PairApplied {
  std::int32_t advance = 0;
  bool consumes_second = false;
};

// None means that the subtable does not apply to the pair and the lookup's next one is tried; a
// result, even one of 0, ends that search.
std::optional<PairApplied> apply_pair(Bytes sub, std::uint16_t first, std::uint16_t second) {
  const auto format = read_u16(sub, 0);
  const auto coverage_offset = read_u16(sub, 2);
  const auto vf1 = read_u16(sub, 4);
  const auto vf2 = read_u16(sub, 6);
  if (!format || !coverage_offset || !vf1 || !vf2) return std::nullopt;
  const auto coverage = tail(sub, *coverage_offset);
  if (!coverage) return std::nullopt;
  const auto index = coverage_index(*coverage, first);
  if (!index) return std::nullopt;
  const std::size_t size1 = value_record_size(*vf1), size2 = value_record_size(*vf2);
  // The presence of a second value record decides this, not its contents: with all its fields
  // zero, run_adjustment still moves past the second glyph.
  const bool consumes = *vf2 != 0;
  if (*format == 1) {
    const auto count = read_u16(sub, 8);
    if (!count || *index >= *count) return std::nullopt;
    const auto set_offset = read_u16(sub, 10 + 2 * *index);
    if (!set_offset) return std::nullopt;
    const auto set = tail(sub, *set_offset);
    if (!set) return std::nullopt;
    const std::size_t record = 2 + size1 + size2;
    std::size_t lo = 0, hi = read_u16(*set, 0).value_or(0);
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      const std::size_t at = 2 + record * mid;
      const auto g = read_u16(*set, at);
      if (!g) return std::nullopt;
      if (*g == second) {
        return PairApplied{x_advance(*set, at + 2, *vf1) + x_advance(*set, at + 2 + size1, *vf2), consumes};
      }
      if (*g < second) lo = mid + 1; else hi = mid;
    }
    return std::nullopt;
  }
  if (*format == 2) {
    const auto class_def1 = read_u16(sub, 8);
    const auto class_def2 = read_u16(sub, 10);
    const auto count1 = read_u16(sub, 12);
    const auto count2 = read_u16(sub, 14);
    if (!class_def1 || !class_def2 || !count1 || !count2) return std::nullopt;
    const auto defs1 = tail(sub, *class_def1);
    const auto defs2 = tail(sub, *class_def2);
    if (!defs1 || !defs2) return std::nullopt;
    const std::uint16_t c1 = glyph_class(*defs1, first), c2 = glyph_class(*defs2, second);
    if (c1 >= *count1 || c2 >= *count2) return std::nullopt;
    // The matrix is stored row by row of the first class: with c1 2, c2 3, count2 10 and 4 bytes a
    // cell, the cell starts at 16 + 23 * 4 = 108.
    const std::size_t at = 16 + (static_cast<std::size_t>(c1) * *count2 + c2) * (size1 + size2);
    return PairApplied{x_advance(sub, at, *vf1) + x_advance(sub, at + size1, *vf2), consumes};
  }
  return std::nullopt;
}

// The default language system of the Latin script, else of the default script.
std::optional<Bytes> latin_lang_sys(Bytes gpos) {
  const auto list_offset = read_u16(gpos, 4);
  if (!list_offset) return std::nullopt;
  const auto list = tail(gpos, *list_offset);
  if (!list) return std::nullopt;
  const std::size_t count = read_u16(*list, 0).value_or(0);
  // The outer loop runs over the tags, so latn wins wherever it stands in the list. The first
  // script found settles the result: if it has no default language system, the remaining tags are
  // not tried.
  for (const std::string_view wanted : {"latn", "DFLT", "dflt"}) {
    for (std::size_t k = 0; k < count; ++k) {
      if (!tag_is(*list, 2 + 6 * k, wanted)) continue;
      const auto script_offset = read_u16(*list, 6 + 6 * k);
      if (!script_offset) return std::nullopt;
      const auto script = tail(*list, *script_offset);
      const auto lang_offset = script ? read_u16(*script, 0) : std::nullopt;
      if (!lang_offset || *lang_offset == 0) return std::nullopt;
      return tail(*script, *lang_offset);
    }
  }
  return std::nullopt;
}

std::vector<std::uint16_t> kern_lookup_indices(Bytes gpos) {
  std::vector<std::uint16_t> out;
  const auto lang_sys = latin_lang_sys(gpos);
  const auto features_offset = read_u16(gpos, 6);
  if (!lang_sys || !features_offset) return out;
  const auto features = tail(gpos, *features_offset);
  if (!features) return out;
  const std::size_t feature_count = read_u16(*features, 0).value_or(0);
  const std::size_t used = read_u16(*lang_sys, 4).value_or(0);
  for (std::size_t k = 0; k < used; ++k) {
    const auto feature = read_u16(*lang_sys, 6 + 2 * k);
    if (!feature || *feature >= feature_count || !tag_is(*features, 2 + 6 * *feature, "kern")) continue;
    const auto table_offset = read_u16(*features, 6 + 6 * *feature);
    const auto table = table_offset ? tail(*features, *table_offset) : std::nullopt;
    if (!table) continue;
    const std::size_t lookups = read_u16(*table, 2).value_or(0);
    for (std::size_t i = 0; i < lookups && out.size() < kMaxLookups; ++i) {
      if (const auto index = read_u16(*table, 4 + 2 * i)) out.push_back(*index);
    }
  }
  // Lookups apply in the order of the lookup list, not of the features, and one that two features
  // share applies once: 7, 3, 7 becomes 3, 7.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The pair subtables of one lookup, through extension subtables.
std::vector<Bytes> pair_subtables(Bytes lookup) {
  std::vector<Bytes> out;
  const auto type = read_u16(lookup, 0);
  const std::size_t count = std::min<std::size_t>(read_u16(lookup, 4).value_or(0), kMaxSubtables);
  if (type != 2 && type != 9) return out;
  for (std::size_t k = 0; k < count; ++k) {
    const auto offset = read_u16(lookup, 6 + 2 * k);
    auto sub = offset ? tail(lookup, *offset) : std::nullopt;
    if (!sub) continue;
    // An extension subtable holds the real lookup type and a 32-bit offset counted from its own
    // start, which reaches further than the 16-bit offsets of the lookup.
    if (type == 9) {
      const auto inner = read_u16(*sub, 2);
      const auto inner_offset = read_u32(*sub, 4);
      if (inner != 2 || !inner_offset) continue;
      sub = tail(*sub, *inner_offset);
      if (!sub) continue;
    }
    out.push_back(*sub);
  }
  return out;
}

}  // namespace

PairKerning PairKerning::open(Bytes file, std::uint32_t face_index, bool legacy_table) {
  PairKerning kerning;
  const auto face = SfntFace::open(file, face_index);
  if (!face) return kerning;
  // The two tables are not combined: the caller's choice leaves either legacy_ or lookups_ empty.
  if (legacy_table) {
    if (const auto kern = face->table("kern")) kerning.legacy_ = legacy_pair_arrays(*kern);
    return kerning;
  }
  const auto gpos = face->table("GPOS");
  if (!gpos) return kerning;
  const auto list_offset = read_u16(*gpos, 8);
  const auto list = list_offset ? tail(*gpos, *list_offset) : std::nullopt;
  if (!list) return kerning;
  const std::size_t lookup_count = read_u16(*list, 0).value_or(0);
  for (const std::uint16_t index : kern_lookup_indices(*gpos)) {
    if (index >= lookup_count) continue;
    const auto offset = read_u16(*list, 2 + 2 * index);
    const auto lookup = offset ? tail(*list, *offset) : std::nullopt;
    if (!lookup) continue;
    Lookup entry{pair_subtables(*lookup)};
    if (!entry.subtables.empty()) kerning.lookups_.push_back(std::move(entry));
  }
  return kerning;
}

// Legacy subtables add up for each adjacent pair. Within a lookup the first subtable that applies
// wins, and the lookups then add up. Testing i + 1 against the size keeps runs of no or one glyph
// at 0.
std::int64_t PairKerning::run_adjustment(std::span<const std::uint16_t> glyphs) const {
  std::int64_t total = 0;
  for (const Bytes pairs : legacy_) {
    for (std::size_t i = 0; i + 1 < glyphs.size(); ++i) total += legacy_pair(pairs, glyphs[i], glyphs[i + 1]);
  }
  for (const Lookup& lookup : lookups_) {
    std::size_t i = 0;
    while (i + 1 < glyphs.size()) {
      std::optional<PairApplied> applied;
      for (const Bytes sub : lookup.subtables) {
        applied = apply_pair(sub, glyphs[i], glyphs[i + 1]);
        if (applied) break;
      }
      if (applied) total += applied->advance;
      // When a match on glyphs 0 and 1 consumes the second, the next pair is 2 and 3, and 1 and 2
      // are not tried in this lookup; the next lookup starts from the front again.
      i += applied && applied->consumes_second ? 2 : 1;
    }
  }
  return total;
}

}  // namespace kestrevane::fonts
