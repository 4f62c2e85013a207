// The document's page count as a field shows it: the physical pages, whatever numbers a
// section's page numbering starts at or skips.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kestrevane/markup/typst_generator.h"

namespace kestrevane::typst_gen {

// Where the last page is found; written after the document's content when a count needs it.
inline constexpr std::string_view kDocumentEndLabel = "<zvk-document-end>";

inline std::string page_count_markup() {
  return "#context { let total = query(" + std::string(markup::kPageTotalLabel) +
         "); if total.len() > 0 { str(total.first().value) } else { let ends = query(" + std::string(kDocumentEndLabel) +
         "); if ends.len() > 0 { str(ends.last().location().page()) } else { str(counter(page).final().first()) } } }";
}

// The start of a document that holds a range of a longer one's pages: its first page's
// number and the longer document's page count.
inline void write_page_window_start(std::string& markup, std::uint64_t first_page_number, std::uint64_t total) {
  markup += markup::page_window_start_markup(first_page_number, total);
}

// The label at the document's end when `markup` counts its pages.
inline void write_document_end_label(std::string& markup) {
  if (markup.find("query(" + std::string(kDocumentEndLabel) + ")") == std::string::npos) return;
  markup += "\n#metadata(none) " + std::string(kDocumentEndLabel) + "\n";
}

}  // namespace kestrevane::typst_gen
