// One paragraph's layout as Typst settings: leading, justification, direction, indents
// with their tab stops, the text settings its runs share, and fixed text edges.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kestrevane/model/common.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/typst_gen/context.h"

namespace kestrevane::typst_gen {

// Presence counts, not the value: a space before of 0 still needs a block.
bool paragraph_has_layout_settings(const model::ParagraphStyle& style);

// Leading, justification (filled first-fit, as Word fills its lines) and direction.
// `leading_set_next`: the settings written next set the leading again, so none is written
// here (in a long document each dead rule is one more styled element a paragraph).
void write_paragraph_settings(std::string& out, const model::ParagraphStyle& style,
                              std::span<const model::Run> runs, bool leading_set_next = false,
                              bool lone_line_whole = false);
// The same for a whole paragraph; notes a right-to-left paragraph in the context.
void write_paragraph_settings(std::string& out, const model::Paragraph& paragraph, TypstGenContext& context,
                              bool leading_set_next = false);

// Once, when a run holds a DOCX automatic space.
void write_justification_limits(std::string& out, std::span<const model::Run> runs);

// pt; none when the family cannot be measured.
std::optional<double> runs_natural_line_height(std::span<const model::Run> runs);

// The amount in pt; none when the first line does not hang past the left indent.
std::optional<double> paragraph_hanging_indent(const model::ParagraphStyle& style);
model::Insets paragraph_side_insets(const model::ParagraphStyle& style);
// The narrowest of a paragraph's lines in a text area `width` wide; none when nothing is left.
std::optional<double> paragraph_line_width(double width, const model::ParagraphStyle& style);

void write_indented_paragraph(std::string& out, const model::ParagraphStyle& style,
                              std::span<const model::Run> runs, bool skip_default_leading);
void write_common_text_settings(std::string& out, std::span<const model::Run> runs, std::string_view prefix);
// Only for a paragraph without text edges and without a line rule.
void write_default_leading(std::string& out, bool has_text_edges,
                           const std::optional<model::LineSpacing>& line_spacing, std::span<const model::Run> runs,
                           std::string_view prefix);
std::string write_fixed_text_edges(std::span<const model::Run> runs, double top, double bottom);

}  // namespace kestrevane::typst_gen
