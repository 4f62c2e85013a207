// A small, bounds-checked reader of the OpenType tables the package measures with: the
// table directory (plain files and collections), cmap, hhea, hmtx, maxp and name. Every
// read checks its range; a malformed font gives none, never a read past the data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrevane::fonts {

using Bytes = std::span<const std::uint8_t>;

// Big-endian reads; none when the range lies outside the data.
std::optional<std::uint16_t> read_u16(Bytes data, std::size_t offset);
std::optional<std::uint32_t> read_u32(Bytes data, std::size_t offset);

// A table's tag as the directory stores it ("glyf" -> 0x676C7966).
std::uint32_t sfnt_tag(std::string_view tag);

struct SfntTable {
  std::uint32_t tag = 0;
  Bytes data;
};

// The tables of one face of a font file or collection.
class SfntFace {
 public:
  static std::optional<SfntFace> open(Bytes file, std::uint32_t face_index);
  // The table's bytes; none when the face has no such table or it lies outside the file.
  std::optional<Bytes> table(std::string_view tag) const;
  // Every table in directory order; none when one of them lies outside the file.
  std::optional<std::vector<SfntTable>> tables() const;

 private:
  SfntFace(Bytes file, std::size_t records, std::uint16_t count)
      : file_(file), records_(records), count_(count) {}
  Bytes file_;
  std::size_t records_;
  std::uint16_t count_;
};

// The OS/2 fields the line metrics read; present only when the table reaches usWinDescent.
struct Os2VerticalMetrics {
  std::uint16_t version = 0;
  bool use_typo_metrics = false;  // fsSelection bit 7
  std::int16_t typo_ascender = 0;
  std::int16_t typo_descender = 0;
  std::int16_t typo_line_gap = 0;
  std::int16_t win_ascent = 0;   // usWinAscent, read signed
  std::int16_t win_descent = 0;  // usWinDescent, read signed
};

// Ascender, descender (negative below the baseline) and line gap in font units.
struct VerticalMetrics {
  std::int32_t ascender = 0;
  std::int32_t descender = 0;
  std::int32_t line_gap = 0;
};

// Nominal glyphs and advances of one face, from its cmap, hhea, hmtx and maxp tables.
class FaceMetrics {
 public:
  static std::optional<FaceMetrics> open(Bytes file, std::uint32_t face_index);

  std::uint16_t units_per_em() const { return units_per_em_; }
  // The glyph the face's Unicode character map gives; none for unmapped and .notdef.
  std::optional<std::uint16_t> glyph_index(char32_t code_point) const;
  // Horizontal advance in font units; none for a glyph the face does not have.
  std::optional<std::uint16_t> advance(std::uint16_t glyph) const;
  std::int16_t ascender() const { return ascender_; }
  std::int16_t descender() const { return descender_; }
  std::int16_t line_gap() const { return line_gap_; }
  std::optional<Bytes> os2() const { return os2_; }
  const std::optional<Os2VerticalMetrics>& os2_vertical() const { return os2_vertical_; }
  // The usual OpenType choice between the typographic, hhea and Windows values. Faces
  // are used at their default instance, where metrics variations add nothing.
  VerticalMetrics vertical_metrics() const;

 private:
  FaceMetrics() = default;
  // The glyph of the first subtable that maps the character; 0 for none.
  std::uint16_t mapped_glyph(char32_t code_point) const;

  std::vector<Bytes> unicode_cmaps_;  // Unicode subtables, in the file's order
  // Sheets and documents measure ASCII text cell by cell: its glyphs looked up once.
  std::array<std::uint16_t, 128> ascii_glyphs_{};
  Bytes hmtx_;
  std::uint16_t metric_count_ = 0;
  std::uint16_t glyph_count_ = 0;
  std::uint16_t units_per_em_ = 0;
  std::int16_t ascender_ = 0;
  std::int16_t descender_ = 0;
  std::int16_t line_gap_ = 0;
  std::optional<Bytes> os2_;
  std::optional<Os2VerticalMetrics> os2_vertical_;
};

// Every font-family name (name ID 1) of a name table in record order, trimmed; records
// that do not decode or are blank are left out.
std::vector<std::string> name_table_family_names(Bytes name_table);

}  // namespace kestrevane::fonts
