// The pieces of a decorated paragraph's block: spacing, side insets, border sides,
// shading through the space above, the strut of an empty last line and a bottom rule.
// Text wrap around floats: a paragraph split where its wrap mode changes, and its words for
// the bands beside a float.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kestrevane/model/paragraph.h"

namespace kestrevane::typst_gen {

void write_block_vertical_spacing(std::string& out, const model::ParagraphStyle& style, double extra_below);
void write_block_side_insets(std::string& out, std::optional<std::pair<double, double>> insets);

struct BorderEntries {
  bool shading_draws_top = false;
  std::vector<std::string> strokes;
  std::vector<std::string> insets;
  // Half of the top and bottom strokes, drawn inside the block rather than on its edge.
  double inner_top = 0.0;
  double inner_bottom = 0.0;
};
// `side`: "top", "bottom", "left" or "right".
void push_paragraph_border_side(BorderEntries& entries, const char* side, const std::optional<model::LineStyle>& line,
                                double spacing);

bool has_paragraph_border(const model::ParagraphStyle& style);
// The fill, strokes, insets and outsets of a bordered or shaded paragraph's block, as
// arguments to follow others; `shading_draws_top` leaves the top stroke to the shading.
void write_paragraph_border_args(std::string& out, const model::ParagraphStyle& style, bool shading_draws_top);
// A double top or bottom rule, placed inside the paragraph's block.
void write_paragraph_double_rules(std::string& out, const model::ParagraphStyle& style);

void write_paragraph_shading(std::string& out, const model::ParagraphStyle& style, bool at_text_start,
                             bool with_top_stroke);
// `spare_between_lines`: the line spacing's spare goes between the lines, not into their edges.
void write_line_strut(std::string& out, std::span<const model::Run> runs, const model::ParagraphStyle& style,
                      std::optional<double> grid_line_pitch, bool spare_between_lines = false);
void write_bottom_rule(std::string& out, const model::HorizontalRule& rule, double dy);

struct FloatWrapSplit {
  model::Paragraph first;
  std::uint8_t mode = 255;
  model::Paragraph rest;
};
// None when the paragraph has no wrap break or fewer line feeds than its first one needs.
std::optional<FloatWrapSplit> split_paragraph_for_float_wrap(const model::Paragraph& paragraph);

// A paragraph cut where it passes a float: two pieces, each with its wrap-piece byte.
struct FloatWrapPiece {
  model::Paragraph paragraph;
  std::uint8_t piece = 0;
};
std::optional<std::pair<FloatWrapPiece, FloatWrapPiece>> compute_float_wrap(const model::Paragraph& paragraph);

// The runs cut after each space into words (a word may span runs), for text laid line by
// line beside floats; none when the runs hold tabs or inline boxes, which are laid out as
// one line, or fewer than two words. At most `limit` words: longer paragraphs stay whole.
std::optional<std::vector<std::vector<model::Run>>> split_runs_into_words(std::span<const model::Run> runs,
                                                                          std::size_t limit);

}  // namespace kestrevane::typst_gen
