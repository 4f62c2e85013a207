// The text of a Word body, one line per paragraph, and the top-level tables of a Word
// body as rows of cell texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qv::convert::richdoc {

// Every paragraph, table cells and text boxes included, ends with a line feed.
base::Result<std::string> docx_body_text(std::string_view xml);

using TextRow = std::vector<std::string>;
using TextTable = std::vector<TextRow>;

// Top-level tables with at least one row, rows with at least one cell; a cell's
// paragraphs joined by line feeds and trimmed. Nested tables add nothing.
base::Result<std::vector<TextTable>> docx_body_tables(std::string_view xml);

}  // namespace qv::convert::richdoc
