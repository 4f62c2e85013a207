/*
 * Turns a worksheet's print settings into the values its pages are laid out with. One group of
 * functions reads attributes straight from XML elements, comparing their raw text. The other works
 * on values already read and settles paper, margins and scale, putting defaults where a value is
 * missing or out of range. No state is shared between them, so they can be called in any order.
 */
#include "kestrevane/parser/xlsx/xlsx_page_setup.h"

#include <algorithm>
#include <cmath>

#include "base/trim.h"
#include "kestrevane/parser/user_paper.h"
#include "kestrevane/xml/attributes.h"
#include "kestrevane/xml/unescape.h"

namespace kestrevane::parser::xlsx {
namespace {

// Exact match only: other spellings, such as TRUE or a padded 1, count as false.
bool true_value(std::string_view raw) { return raw == "true" || raw == "1"; }

// A margin past any page would put the grid nowhere.
double clamp_margin(double v) { return std::clamp(v, 0.0, 14'400.0); }

}  // namespace

namespace {

// Excel's paper is its printer's, in whole dots at 600 to the inch: A4 is 4961 by 7016
// dots, 595.32 by 841.92 pt.
double millimetres_in_dots(double mm) { return std::round(mm / 25.4 * 600) * 72 / 600; }

std::pair<double, double> metric_paper(double width_mm, double height_mm) {
  return {millimetres_in_dots(width_mm), millimetres_in_dots(height_mm)};
}

}  // namespace

// An unset paper arrives as code 0 and gets 612 by 792 pt; a code not listed gets the 210 by 297
// mm sheet.
std::pair<double, double> paper_size_points(std::uint32_t code) {
  switch (code) {
    case 0: case 1: case 2: return {612, 792};
    case 3: return {792, 1224};
    case 4: return {1224, 792};
    case 5: return {612, 1008};
    case 6: return {396, 612};
    case 7: return {522, 756};
    case 8: return metric_paper(297, 420);
    case 11: return metric_paper(148, 210);
    case 12: return metric_paper(257, 364);
    case 13: return metric_paper(182, 257);
    default: return metric_paper(210, 297);
  }
}

std::pair<double, double> sheet_page_size(const workbook::PageSetup& setup, bool no_print_setup) {
  const std::uint32_t code = setup.paper_size.value_or(0);
  // Excel saves an orientation in every page setup it writes: a sheet with neither that nor
  // a paper prints on the user's paper, as Excel takes the printer's.
  const auto user_paper = !setup.paper_size && !setup.orientation ? user_paper_size() : std::nullopt;
  // The user's paper comes first, then 210 by 297 mm for a sheet without any print setup, then the
  // code's own size. A sheet with only a landscape orientation has code 0 and ends as 792 by 612.
  std::pair<double, double> size = user_paper                       ? *user_paper
                                   : no_print_setup && code == 0 ? metric_paper(210, 297)
                                                                  : paper_size_points(code);
  if (setup.orientation == "landscape") std::swap(size.first, size.second);
  return size;
}

model::PageMargins sheet_page_margins_pt(const workbook::MarginsInches& margins,
                                         const std::optional<workbook::PageMarginPresence>& presence) {
  // With a presence record, a written margin counts even at zero, and a written one that is not
  // finite becomes 0. An unwritten one takes the fallback.
  auto side = [&](const std::optional<double>& inches, bool workbook::PageMarginPresence::*written, double fallback) {
    const bool usable = inches && std::isfinite(*inches);
    const double v = usable ? *inches : 0.0;
    // Excel's grid starts at the margin as written: 0.7 in is 50.4 pt, not 50.
    if (presence) return (*presence).*written ? clamp_margin(v * 72) : fallback;
    // Without the record a zero cannot be told from a missing margin, so only a positive value
    // counts: a top margin of 0 gives 54 pt here, but 0 pt when recorded as written.
    return usable && v > 0 ? clamp_margin(v * 72) : fallback;
  };
  model::PageMargins out;
  out.top = side(margins.top, &workbook::PageMarginPresence::top, 54);
  out.bottom = side(margins.bottom, &workbook::PageMarginPresence::bottom, 54);
  out.left = side(margins.left, &workbook::PageMarginPresence::left, 50);
  out.right = side(margins.right, &workbook::PageMarginPresence::right, 50);
  return out;
}

workbook::PrintOptions read_print_options(const xml::Event& element) {
  bool grid = false, grid_set = true;
  workbook::PrintOptions out;
  for (const xml::Attribute& a : element.attributes()) {
    const std::string_view n = a.local_name();
    if (n == "gridLines") grid = true_value(a.raw_value);
    else if (n == "gridLinesSet") grid_set = true_value(a.raw_value);
    else if (n == "headings") out.headings = true_value(a.raw_value);
    else if (n == "horizontalCentered") out.horizontal_centered = true_value(a.raw_value);
    else if (n == "verticalCentered") out.vertical_centered = true_value(a.raw_value);
  }
  // Combined after the loop because the two attributes may come in either order; a missing
  // `gridLinesSet` leaves `gridLines` to decide.
  out.grid_lines = grid_set && grid;
  return out;
}

bool read_fit_to_page(const xml::Event& element) {
  for (const xml::Attribute& a : element.attributes()) {
    if (a.local_name() == "fitToPage" && true_value(a.raw_value)) return true;
  }
  return false;
}

// The first attribute of that name decides. A sign other than one leading plus, an inner space or
// an empty value gives no number.
std::optional<std::uint32_t> read_u32_attr_raw(const xml::Event& element, std::string_view name) {
  for (const xml::Attribute& a : element.attributes()) {
    if (a.local_name() != name) continue;
    if (!xml::is_valid_utf8(a.raw_value)) return std::nullopt;
    std::string_view text = qv::base::trim_white_space(a.raw_value);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      // Checked after each digit, so the 64-bit value cannot overflow: 4294967295 passes and
      // 4294967296 gives no number.
      if (value > 0xFFFF'FFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
  }
  return std::nullopt;
}

// On unless switched off: a missing attribute or any other text leaves it true.
bool read_scale_with_doc(const xml::Event& element) {
  for (const xml::Attribute& a : element.attributes()) {
    if (a.local_name() == "scaleWithDoc" && (a.raw_value == "false" || a.raw_value == "0")) return false;
  }
  return true;
}

PageScaleSettings page_scale_settings(std::optional<std::uint32_t> scale, bool fit_to_page,
                                      std::optional<std::uint32_t> fit_width, std::optional<std::uint32_t> fit_height,
                                      double rows_height) {
  PageScaleSettings s;
  // A scale outside 10 to 400 is ignored and stays at 100, which needs no override.
  if (scale && *scale >= 10 && *scale <= 400 && *scale != 100) {
    s.scale_override = true;
    s.scale = *scale;
  }
  if (fit_to_page) {
    s.fit_to_page = true;
    // A missing count means one page, while a written 0 leaves that direction unlimited: width 1
    // and height 0 fit the columns to one page across and let the rows run on.
    s.fit_width = fit_width.value_or(1);
    s.fit_height = fit_height.value_or(1);
    s.fit_width_set = s.fit_width != 0;
    s.fit_height_set = s.fit_height != 0;
    // `paginate_sheet` adds the heading row's height to this and skips the fit by height if the
    // sum is not above zero.
    s.rows_height = std::isfinite(rows_height) ? rows_height : 0.0;
  }
  return s;
}

}  // namespace kestrevane::parser::xlsx
