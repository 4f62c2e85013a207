// Lists in text boxes and table cells laid out as a word processor draws them: each
// item a fixed-width block holding its own marker, numbered items with a hanging indent
// in a marker column, and the document's spacing between items.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kestrevane/model/list.h"
#include "kestrevane/typst_gen/text/line_boxes.h"

namespace kestrevane::typst_gen {

// Numerals of more characters than this are written in decimal digits.
inline constexpr std::size_t kMaxNumeralLength = 64;

// Every item one paragraph at the first item's level, the styles alike.
bool list_items_share_paragraph_style(const model::List& list);

// `flow_mode`: items one after the other in a box `box_width` wide; otherwise a stack
// (table cells). Only for lists `list_items_share_paragraph_style` accepts.
void write_list(std::string& out, const model::List& list, bool flow_mode, double box_width, bool use_text_edges,
                std::uint8_t snap_mode);

std::optional<ParagraphLineBox> list_item_snap_baseline(std::uint8_t snap_mode, std::span<const model::Run> runs,
                                                        const model::ParagraphStyle& style);
bool list_snap_baselines_differ(std::span<const model::ListItem> rest, std::uint32_t level, std::uint8_t snap_mode,
                                const std::optional<ParagraphLineBox>& first);
std::optional<double> list_extra_leading(const std::optional<model::LineSpacing>& spacing,
                                         std::span<const model::ListItem> items);
double largest_list_font_size(std::span<const model::ListItem> items);

std::string format_roman_numeral(std::uint64_t n, bool upper);
std::string format_alpha_numeral(std::uint64_t n, bool upper);

model::Run list_marker_run(const model::ListLevel& level, std::span<const model::Run> runs,
                           std::string_view marker_text);

}  // namespace kestrevane::typst_gen
