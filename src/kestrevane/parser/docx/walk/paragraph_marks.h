// The last touches of a converted paragraph's runs: line breaks that clear floats are
// recorded for the float-wrap writer, and East Asian text is set apart from Latin
// letters and digits.
#pragma once

#include <vector>

#include "kestrevane/model/block.h"
#include "kestrevane/parser/docx/objects/docx_records.h"

namespace kestrevane::parser::docx::inline walk {

// In run text until the paragraph is finished: a line break clearing floats on the left
// (U+001C), the right (U+001D) or both sides (U+001E).
inline constexpr char kClearLeft = '\x1C';
inline constexpr char kClearRight = '\x1D';
inline constexpr char kClearBoth = '\x1E';

// The character a w:br stands for in run text: a line break, or a clearing one.
char line_break_character(const DocxBreak& line_break);

// Every clear marker becomes a line break and is recorded as (line index, kind) in the
// paragraph style's float-wrap breaks; footnote runs are not visited.
void record_cleared_line_breaks(model::Paragraph& paragraph);

// U+E001 between an East Asian character and an ASCII letter or digit, across runs;
// earlier markers are dropped first. A footnote run ends the stretch.
void insert_east_asian_spacing(std::vector<model::Run>& runs);

// Both for every paragraph and caption among `blocks`; the spacing only when the
// paragraph's style is known. `balance_byte_widths`: doubled spaces are widened too.
void finish_paragraph_marks(std::vector<model::Block>& blocks, bool style_known, bool balance_byte_widths);

}  // namespace kestrevane::parser::docx::walk
