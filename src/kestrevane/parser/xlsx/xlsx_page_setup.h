// A worksheet's print settings as its printed pages use them: paper in points, margins,
// print options and the values that scale the sheet.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "kestrevane/model/page.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_records.h"
#include "kestrevane/xml/event.h"

namespace kestrevane::parser::xlsx {

// What `paginate_sheet` scales by.
struct PageScaleSettings {
  bool scale_override = false;
  std::uint32_t scale = 100;  // percent
  bool fit_width_set = false;
  std::uint32_t fit_width = 0;  // pages across
  bool fit_height_set = false;
  std::uint32_t fit_height = 0;  // pages down
  double rows_height = 0.0;  // pt, the used rows
  bool fit_to_page = false;
  // The grid's last columns, which only carry text spilling from the left: they make no
  // page of their own and no part of the width fitted to the pages.
  std::uint64_t overflow_columns = 0;
  // The printer's dots per point, where a scaled grid's rows and columns snap to whole
  // dots; 0 leaves them as scaled.
  double dots_per_point = 0.0;
};

// Width by height before the orientation is applied.
std::pair<double, double> paper_size_points(std::uint32_t code);

// `no_print_setup`: the worksheet element has neither `pageSetup` nor `pageMargins`.
std::pair<double, double> sheet_page_size(const workbook::PageSetup& setup, bool no_print_setup);

// Top, bottom, left, right in points; `presence` is the record of the written attributes.
model::PageMargins sheet_page_margins_pt(const workbook::MarginsInches& margins,
                                         const std::optional<workbook::PageMarginPresence>& presence);

workbook::PrintOptions read_print_options(const xml::Event& element);
bool read_fit_to_page(const xml::Event& element);
// Raw value, trimmed; one '+' allowed.
std::optional<std::uint32_t> read_u32_attr_raw(const xml::Event& element, std::string_view name);
bool read_scale_with_doc(const xml::Event& element);

// The scan's values as `paginate_sheet` takes them.
PageScaleSettings page_scale_settings(std::optional<std::uint32_t> scale, bool fit_to_page,
                                      std::optional<std::uint32_t> fit_width, std::optional<std::uint32_t> fit_height,
                                      double rows_height);

}  // namespace kestrevane::parser::xlsx
