// Table facts the DOCX object model misses: repeated header rows, rows that may not
// split, right-to-left tables, floating distances, and table styles with their look flags.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrevane/model/common.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/model/shape.h"
#include "kestrevane/xml/event.h"

namespace kestrevane::parser::docx::inline prescan {

struct TableRowInfo {
  std::optional<double> top_from_text;  // twentieths of a point, as written
  std::optional<double> bottom_from_text;
  std::vector<bool> cant_split;  // one per row
  std::uint64_t header_rows = 0;
  bool bidi_visual = false;
  bool operator==(const TableRowInfo&) const = default;
};

struct TableRowScan {
  std::vector<TableRowInfo> tables;
  std::uint64_t cursor = 0;
};

struct TableStyleRef {
  std::optional<std::string> style_id;
  bool first_row = false;
  bool last_row = false;
  bool first_column = false;
  bool last_column = false;
  bool h_band = true;
  bool v_band = true;
  bool operator==(const TableStyleRef&) const = default;
};

// 0 whole table, 1 firstRow, 2 lastRow, 3 firstCol, 4 lastCol, 5 band1Horz, 6 band2Horz,
// 7 band1Vert, 8 band2Vert; 9 anything else, whose properties are dropped.
using TableStylePartKind = std::uint8_t;
inline constexpr TableStylePartKind kDroppedStylePart = 9;

// A border whose cap is 255 is no border.
inline constexpr model::LineStyle kNoBorder{0.0, {0, 0, 0}, model::DashStyle::Solid, 0, 255};

struct DocxTableStylePart {
  std::optional<double> space_before;  // pt
  std::optional<double> space_after;
  std::optional<double> indent_left;
  std::optional<double> indent_right;
  std::optional<double> first_line_indent;  // negative: hanging
  std::optional<model::LineSpacing> line_spacing;
  std::optional<double> margin_top;
  std::optional<double> margin_right;
  std::optional<double> margin_bottom;
  std::optional<double> margin_left;
  model::LineStyle border_top = kNoBorder;
  model::LineStyle border_bottom = kNoBorder;
  model::LineStyle border_left = kNoBorder;
  model::LineStyle border_right = kNoBorder;
  model::LineStyle border_inside_h = kNoBorder;
  model::LineStyle border_inside_v = kNoBorder;
  std::optional<model::Rgb> cell_fill;
  std::optional<model::Rgb> text_color;
  std::uint8_t bold = 2;  // 0 off, 1 on, 2 not given
  std::uint8_t caps = 2;
  std::uint8_t alignment = 255;
  // The border sides the part names, "nil" ones too, by kStatedTop.. bits: a style based on
  // another keeps the sides it clears.
  std::uint8_t stated_sides = 0;
  bool operator==(const DocxTableStylePart&) const = default;
};

inline constexpr std::uint8_t kStatedTop = 1, kStatedBottom = 2, kStatedLeft = 4, kStatedRight = 8,
                               kStatedInsideH = 16, kStatedInsideV = 32;

struct DocxTableStyle {
  std::array<DocxTableStylePart, 9> parts{};
  std::optional<std::string> name;
  std::optional<std::string> based_on;
  bool operator==(const DocxTableStyle&) const = default;
};

struct TableStyleScan {
  std::vector<TableStyleRef> tables;
  std::optional<std::string> default_style_id;
  std::map<std::string, DocxTableStyle> styles;
  std::uint64_t cursor = 0;
};

struct TableStyleFlags {
  bool in_ppr = false;
  bool in_rpr = false;
  bool in_tcpr = false;
  bool in_borders = false;
  bool in_margins = false;
};

TableRowScan scan_table_rows(const std::string* part_xml);
TableStyleScan scan_table_styles(const std::string* part_xml, const std::string* styles_xml);

bool read_on_off_val(const xml::Event& tag);
std::optional<bool> attr_on_off(const xml::Event& tag, std::string_view key);
std::pair<std::optional<double>, std::optional<double>> read_float_text_distances(const xml::Event& tag);
TableStylePartKind table_style_part_kind(const std::optional<std::string>& type);
void apply_table_style_property(const xml::Event& tag, DocxTableStyle& style, TableStylePartKind kind,
                                const TableStyleFlags& flags);
void read_table_style_ref(const xml::Event& tag, TableStyleRef& table);

}  // namespace kestrevane::parser::docx::prescan
