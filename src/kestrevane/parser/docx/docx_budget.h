// The counts of a Word story part held to the document budget before anything is built
// from it: one pass over the part's events, no model.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrevane::parser::docx {

struct DocxCounts {
  std::uint64_t paragraphs = 0;
  std::uint64_t runs = 0;
  std::uint64_t characters = 0;
  std::uint64_t tabs = 0;
  std::uint64_t breaks = 0;
  std::uint64_t table_rows = 0;
  std::uint64_t table_cells = 0;
  std::uint64_t sections = 0;
};

// Adds the counts of `xml` to `counts`; the first bound passed, as the user's message.
std::optional<std::string> count_docx_part(std::string_view xml, DocxCounts& counts);

}  // namespace kestrevane::parser::docx
