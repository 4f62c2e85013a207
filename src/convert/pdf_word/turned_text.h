// Text turned off the horizontal, laid out along its own baseline and placed among the
// page's lines in reading order.
#pragma once

#include <span>
#include <vector>

#include "convert/pdf_word/page_content.h"
#include "convert/pdf_word/text_layout.h"

namespace qv::convert::pdf_word {

// The lines of `turned` joined to `lines` (top to bottom), each standing where its text
// starts on the page.
std::vector<TextLine> add_turned_lines(std::vector<TextLine> lines, std::span<const TurnedRun> turned);

}  // namespace qv::convert::pdf_word
