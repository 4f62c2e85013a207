#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/model/common.h"
#include "kestrevane/model/heap_optional.h"
#include "kestrevane/model/shared_optional.h"
#include "kestrevane/model/packed_optional.h"
#include "kestrevane/model/shape.h"
#include "kestrevane/model/text_style.h"

namespace kestrevane::model {

struct Block;      // block.h
struct Paragraph;  // paragraph.h

struct DataBar {
  double percent = 0.0;  // share of the cell's width, 0 to 100
  Rgb color;
  bool gradient = true;  // fading to white at its end, else solid
  bool operator==(const DataBar&) const = default;
};

struct Sparkline {
  std::vector<std::optional<double>> values;  // absent for an empty source cell
  Rgb color;
  bool operator==(const Sparkline&) const = default;
};

struct IconPaint {
  Rgb gradient_start;
  Rgb gradient_end;
  Rgb outline;
  bool operator==(const IconPaint&) const = default;
};

struct CellBorders {
  std::optional<LineStyle> top;
  std::optional<LineStyle> bottom;
  std::optional<LineStyle> left;
  std::optional<LineStyle> right;
  bool operator==(const CellBorders&) const = default;
};

struct CellExtent {
  std::uint8_t code = 2;  // 0, 1, or 2 for not set
  double value = 0.0;
  bool operator==(const CellExtent&) const = default;
};

// A sheet cell's one paragraph of one run, held as its text and a look that the cells
// printed alike share (the paragraph with its run's text left empty). A sheet holds
// millions of cells and a handful of looks; the paragraph is made while its page is written.
struct HeldText {
  std::string text;
  std::shared_ptr<const Paragraph> look;
  bool operator==(const HeldText&) const;
};

struct TableCell {
  TableCell();
  TableCell(const TableCell&);
  TableCell(TableCell&&) noexcept;
  TableCell& operator=(const TableCell&);
  TableCell& operator=(TableCell&&) noexcept;
  ~TableCell();
  bool operator==(const TableCell&) const;

  // A sheet holds millions of cells: the rare parts are kept on the heap.
  OptionalDouble fill_opacity;
  HeapOptional<DataBar> data_bar;
  OptionalDouble spill_width;
  OptionalDouble spill_left;
  HeapOptional<Insets> margins;  // none: the table's default margins apply
  CellExtent cell_extent;
  std::vector<Block> blocks;  // empty: an empty cell, unless `held` holds its text
  HeldText held;
  HeapOptional<Sparkline> sparkline;
  HeapOptional<std::string> icon;
  SharedOptional<CellBorders> borders;  // shared by the cells of one look
  std::optional<Rgb> fill;
  std::optional<Rgb> icon_color;
  // 0 marks a cell covered by another cell's span.
  std::uint32_t colspan = 1;
  std::uint32_t rowspan = 1;
  HeapOptional<IconPaint> icon_paint;
  std::array<std::uint8_t, 2> cell_flags{};
  std::uint8_t vertical_alignment = kCodeNotSet;  // 0 top, 1 centre, 2 bottom; not set: the table's
  std::int16_t text_rotation = 0;  // degrees, counter-clockwise; 0 level
};

struct TableRow {
  OptionalDouble exact_height;
  OptionalDouble min_height;
  std::vector<TableCell> cells;
  std::uint8_t row_flag = 0;
  bool operator==(const TableRow&) const = default;
};

// For a sheet grid the slots read: `default_cell_margins` the cell text padding, `width` the
// print scale, `reserved_a` the first print-title row, `writer_length` the font's text
// allowance, `flags` [omit row heights, pixel snapped, print gridlines, print headings (the
// first row is the headings row)], `extra_flag` horizontally centred, `tri_state` On for a
// spreadsheet grid, `cell_vertical_alignment` the default (2, bottom), `alignment` 255.
struct Table {
  std::optional<Insets> default_cell_margins;
  std::optional<double> width;
  // pt from the text's start edge to the table's; negative stands out into the margin
  std::optional<double> indent;
  std::vector<TableRow> rows;
  std::vector<double> column_widths;
  // pt between neighbouring cells and between the outer cells and the table's edge
  std::optional<double> cell_gap;
  std::uint64_t header_rows = 0;
  std::uint64_t reserved_a = 0;
  double writer_length = 0.0;
  // No row heights; spreadsheet cell layout; a further flag; last row never a header row.
  std::array<std::uint8_t, 4> flags{};
  std::uint8_t extra_flag = 0;
  TriState tri_state = TriState::NotSet;
  std::uint8_t cell_vertical_alignment = kCodeNotSet;  // 0 top, 1 centre, 2 bottom
  std::uint8_t alignment = 0;                          // 1 centred, 2 right, else start
  bool operator==(const Table&) const = default;
};

}  // namespace kestrevane::model
