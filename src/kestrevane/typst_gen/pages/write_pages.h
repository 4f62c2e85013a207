// The page loop: flow sections with their page rules, numbering, columns and
// continuing sections; slides; sheets.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrevane/convert.h"
#include "kestrevane/model/page.h"
#include "kestrevane/typst_gen/context.h"

namespace kestrevane::typst_gen {

// Sections write at most this many text columns.
inline constexpr std::size_t kMaxTextColumns = 45;

// A page rule at the top level would hold the rest of the document inside it, so the
// engine's work on each page, and its stack, would grow with the rules before it. Each
// rule therefore opens a scope that ends where the next rule begins; the last one is
// closed by the caller once nothing more is written.
void open_page_scope(std::string& out, TypstGenContext& context);
void close_page_scope(std::string& out, TypstGenContext& context);

ConvertOutcome<void> write_pages(std::span<const model::Page> pages,
                                 const std::vector<std::vector<VerticalAlignCode>>& alignments, std::string& out,
                                 TypstGenContext& context, const ConvertOptions& options);

ConvertOutcome<void> write_slide_page(std::string& out, const model::FixedPage& page, TypstGenContext& context,
                                      const ConvertOptions& options);
ConvertOutcome<void> write_sheet_page(std::string& out, const model::SheetPage& page, TypstGenContext& context,
                                      const ConvertOptions& options);

// The sheet's print scale (used when strictly between 0 and 1) and horizontal centring.
struct SheetPrintSettings {
  std::optional<double> scale;
  bool centred = false;
  bool centred_vertically = false;
};
ConvertOutcome<void> write_sheet_page(std::string& out, const model::SheetPage& page,
                                      const SheetPrintSettings& print, TypstGenContext& context,
                                      const ConvertOptions& options);

// A picture element covering the whole page (within 0.5 pt) with no transparent pixel.
bool is_opaque_full_page_picture(Size2 page, const model::FixedElement& element);

}  // namespace kestrevane::typst_gen
