// The rows of a printed column page cut into the pages they print on, so that each page
// is known, with its number, before any markup is written.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kestrevane/model/page.h"

namespace kestrevane::parser::xlsx {

// The page's rows as the engine would break its table: every page repeats the headings
// row and the title rows, the rows before the titles print on the first page only, and
// no page breaks inside a row span; each drawing prints on the page of the row it starts
// in. Each page that comes back is marked as printing on one page. The page comes back
// whole, unmarked, where its breaks cannot be known: a row without a fixed height, a row
// taller than a page, a chart set below the table, a table centred down the page.
// `blank`, when given, receives for each page whether it holds nothing of its own: no
// drawing and no cell that prints, besides the rows it repeats.
std::vector<model::SheetPage> split_printed_rows(model::SheetPage page, std::vector<bool>* blank = nullptr);

struct PrintedPage {
  model::SheetPage page;
  bool blank = false;  // as `split_printed_rows` tells it
};
// A sheet's column pages, each cut into its printed pages, in the order they print: each
// column page down before the next or, `over_then_down`, the first rows of every column
// page of a run (from a page of column band 0 to the next) before their next rows.
// `column_bands` holds each page's band.
std::vector<PrintedPage> printed_in_order(std::vector<model::SheetPage> column_pages,
                                          std::span<const std::uint32_t> column_bands, bool over_then_down);

}  // namespace kestrevane::parser::xlsx
