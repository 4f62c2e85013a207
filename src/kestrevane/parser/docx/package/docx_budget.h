// The counts of a Word story part held to the document budget before anything is built
// from it: one pass over the part's events, no model.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestrevane/model/chart.h"

namespace kestrevane::parser::docx::inline package {

struct DocxCounts {
  std::uint64_t paragraphs = 0;
  std::uint64_t runs = 0;
  std::uint64_t characters = 0;
  std::uint64_t runs_before_characters = 0;  // for each character, the runs before it in its paragraph
  std::uint64_t tabs = 0;
  std::uint64_t breaks = 0;
  std::uint64_t table_rows = 0;
  std::uint64_t table_cells = 0;
  std::uint64_t sections = 0;
};

// Adds the counts of `xml` to `counts`; the first bound passed, as the user's message.
std::optional<std::string> count_docx_part(std::string_view xml, DocxCounts& counts);

// A chart printed as a table of its values adds that table's rows and cells, which the
// page holds as a table of the document's own.
std::optional<std::string> count_docx_chart(const model::Chart& chart, DocxCounts& counts);

}  // namespace kestrevane::parser::docx::package
