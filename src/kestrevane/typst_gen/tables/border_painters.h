// Cell borders that Typst cell strokes cannot draw (resolved border bands and double
// lines), painted inside the cell's content with placed lines and rectangles. Offsets
// are relative to the cell's content box, which lies the insets inside the cell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kestrevane/model/common.h"
#include "kestrevane/model/shape.h"

namespace kestrevane::typst_gen {

// 0 spanned (row height is the spanned rows' total), 1 measured, 2 none known.
enum class BandKind : std::uint8_t { Spanned = 0, Measured = 1, None = 2 };

// A side's width snapped to a multiple of 0.24 pt, at least 0.24 pt.
double band_width(double width);

std::string to_bottom_anchor(std::string_view anchor);

void paint_cell_line(std::string& out, std::string_view anchor, double dx, double dy, std::string_view angle,
                     std::string_view length, const model::LineStyle& side);
// `pixel` lengthens the line past the row's foot, `foot_shift` moves its lower end down more.
void paint_cell_side_lines(std::string& out, const model::LineStyle& side, std::string_view side_name, double dx,
                           double top_inset, double bottom_inset, BandKind kind, double row_height, double pixel,
                           double foot_shift = 0.0);
void paint_cell_band(std::string& out, const model::LineStyle& side, const model::Insets& insets, bool top);
void paint_cell_side_bands(std::string& out, const model::LineStyle& side, const model::Insets& insets,
                           BandKind kind, double row_height, bool left);
void paint_double_rule_horizontal(std::string& out, const model::LineStyle& side, const model::Insets& insets,
                                  bool top);
void paint_double_rule_vertical(std::string& out, const model::LineStyle& side, const model::Insets& insets,
                                bool left);
void place_cell_rule(std::string& out, std::string_view anchor, double dx, double dy, std::string_view angle,
                     double extra_length, const model::LineStyle& side);
void place_cell_rect(std::string& out, std::string_view anchor, std::string_view dx, std::string_view dy,
                     std::string_view width, std::string_view height, const model::Rgb& color);

}  // namespace kestrevane::typst_gen
