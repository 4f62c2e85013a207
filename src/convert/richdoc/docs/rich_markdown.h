// The rich-text model as Markdown. Beyond the inline markers, document text is escaped
// wherever it would otherwise open markup: "<" anywhere, and heading, quote, list and
// fence markers at the start of a line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "convert/richdoc/docs/rich_text.h"

namespace qv::convert::richdoc {

// `table_cell` escapes "|" and writes breaks as <br> instead of hard line breaks.
std::string richdoc_to_markdown(const std::vector<RichRun>& runs, bool table_cell);

// n times " --- ".
std::vector<std::string> markdown_separator_cells(std::size_t n);

std::string richdoc_markdown_document(const std::vector<RichBlock>& blocks);

}  // namespace qv::convert::richdoc
