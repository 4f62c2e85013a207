// Helpers of the flow list writer: the style a list's text shares, the family that
// measures a paragraph, the gap between two items and a level's marker markup.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrevane/model/list.h"
#include "kestrevane/model/paragraph.h"
#include "kestrevane/model/text_style.h"

namespace kestrevane::typst_gen {

// No child runs, some text, and not the empty-paragraph placeholder U+E000 U+E001.
bool run_has_visible_text(const model::Run& run);
// The one slide placeholder run of a paragraph without visible content.
bool is_empty_paragraph_placeholder_run(std::span<const model::Run> runs);

model::TextStyle merge_run_into_common_style(model::TextStyle so_far, const model::Run& run);
model::TextStyle common_run_style(model::TextStyle initial, std::span<const model::Run> runs);
// The style common to the runs with visible text; none when no run has any.
std::optional<model::TextStyle> common_run_style(const std::vector<model::Paragraph>& paragraphs);

std::optional<std::string> runs_font_family_or_default(std::span<const model::Run> runs,
                                                       const model::ParagraphStyle& style);

// pt; none when neither paragraph carries spacing. `lines_carry_pitch`: the list's lines
// have text edges of the paragraphs' own pitch, so the gap is the spacing alone.
std::optional<double> list_items_have_spacing(bool skip_auto_line_pitch, const model::ListItem& earlier,
                                              const model::ListItem& later, bool lines_carry_pitch = false);

void write_list_marker(std::string& out, const std::optional<model::NumberingFormat>& numbering,
                       const std::optional<model::TextStyle>& marker_style);
// Closed by the caller with "])".
void write_fixed_width_box_open(std::string& out, double width);

}  // namespace kestrevane::typst_gen
