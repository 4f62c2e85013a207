// One paragraph with the wrappers that carry its spacing, indents, borders, shading,
// page-top gap and wrap around floats; and the first-line measure lists share.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "kestrevane/convert.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/typst_gen/context.h"

namespace kestrevane::typst_gen {

ConvertOutcome<void> write_paragraph_block(std::string& out, const model::Paragraph& paragraph,
                                           TypstGenContext& context);

struct FirstLineEdges {
  double top = 0.0;
  double bottom = 0.0;
  double spare = 0.0;  // what a multiple of single spacing adds, part of `bottom`
};

// Top and bottom edge in em of the largest run size; none when the fonts cannot be measured.
std::optional<FirstLineEdges> paragraph_line_edges(std::span<const model::Run> runs, const model::ParagraphStyle& style,
                                                   std::optional<double> grid_pitch);

// "#set text(top-edge: {}em, bottom-edge: -{}em)\n#set par(leading: 0pt)\n" of those edges.
std::optional<std::string> format_first_line_text_edges(std::span<const model::Run> runs,
                                                        const model::ParagraphStyle& style,
                                                        std::optional<double> grid_pitch);

// The edges' settings with the spacing a multiple of single spacing adds set between the
// lines rather than below each, and that spacing in pt: Word lets it fall past the page's
// foot. None when there is none or the runs' sizes differ.
struct SpareLeading {
  std::string settings;
  double spare = 0.0;
};
std::optional<SpareLeading> spare_leading_settings(std::span<const model::Run> runs, const FirstLineEdges& edges);

// The largest font size among the runs, 11 when none sets one.
double largest_run_size(std::span<const model::Run> runs);

// Spaces or tabs and nothing else.
bool run_holds_only_spaces(const model::Run& run);

// The opening "#zvk-float-wrap(…)[" that narrows one list item's text beside the floats in
// force, its first line `line_height` tall, `slack` of its last line below its text (the
// spacing a multiple of single spacing adds); empty when none narrows it. Counts the line
// against the floats' remaining height.
std::string list_item_float_wrap_open(TypstGenContext& context, double line_height, double slack);

}  // namespace kestrevane::typst_gen
