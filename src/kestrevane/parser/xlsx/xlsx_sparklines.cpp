/*
 * Collects line sparklines from worksheet XML and turns them into the values and colour that one
 * cell draws. The work runs in two passes: the scan opens the package and parses worksheet text
 * into groups that still hold their formulas as text, then the build step resolves those formulas
 * against a loaded workbook. The build step takes its numbers from the sheets' cell maps, so it
 * must run while those cells are still held. A sparkline that does not resolve is skipped alone
 * and its neighbours stay.
 */
#include "kestrevane/parser/xlsx/xlsx_sparklines.h"

#include <algorithm>
#include <cmath>

#include "base/number_parse.h"
#include "base/trim.h"
#include "kestrevane/parser/xlsx/xlsx_sheet_drawings.h"
#include "kestrevane/parser/xlsx/xlsx_cells.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_color.h"
#include "kestrevane/parser/xml_attributes.h"
#include "kestrevane/xml/reader.h"

namespace kestrevane::parser::xlsx {
namespace {

using xml::EventKind;

constexpr model::Rgb kFallbackColor{91, 155, 213};

// An explicit rgb wins over the theme, and theme 4 is used when the group gives neither. An rgb
// whose text equals a palette entry is passed on as that index; the lowest index wins where the
// palette repeats a colour.
workbook::SpreadsheetColor group_color(const SparklineGroup& group) {
  workbook::SpreadsheetColor color;
  color.tint = group.color_tint;
  if (!group.color_rgb) {
    color.theme = group.color_theme.value_or(4);
    return color;
  }
  for (std::uint32_t i = 0; i < 64; ++i) {
    if (workbook::indexed_palette_entry(i) == std::string_view(*group.color_rgb)) {
      color.indexed = i;
      return color;
    }
  }
  color.rgb = *group.color_rgb;
  return color;
}

// Corners stay as the formula writes them, so `from` may lie right of or below `to` until
// `range_values` sorts them.
struct SourceRange {
  std::string sheet;
  CellReference from;
  CellReference to;
};

// Splits a formula into sheet and corners: `='It''s'!A1:C1` gives the sheet It's with corners A1
// and C1. Without a sheet part the range belongs to `own_sheet`.
std::optional<SourceRange> parse_source(std::string_view formula, const std::string& own_sheet) {
  std::string_view text = qv::base::trim_white_space(formula);
  while (!text.empty() && text.front() == '=') text.remove_prefix(1);
  SourceRange out{own_sheet, {}, {}};
  std::string_view range = text;
  // The last '!' is the separator, because a quoted sheet name may contain one itself.
  if (const auto bang = text.rfind('!'); bang != std::string_view::npos) {
    std::string_view name = qv::base::trim_white_space(text.substr(0, bang));
    range = text.substr(bang + 1);
    if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') {
      name = name.substr(1, name.size() - 2);
      std::string unquoted;
      for (std::size_t i = 0; i < name.size(); ++i) {
        unquoted += name[i];
        if (name[i] == '\'' && i + 1 < name.size() && name[i + 1] == '\'') ++i;
      }
      out.sheet = std::move(unquoted);
    } else {
      out.sheet = std::string(name);
    }
  }
  // Without a colon `substr` takes the whole text, and the single cell serves as both corners.
  const auto colon = range.find(':');
  const auto from = parse_anchored_cell_reference(range.substr(0, colon));
  const auto to = colon == std::string_view::npos ? from : parse_anchored_cell_reference(range.substr(colon + 1));
  if (!from || !to) return std::nullopt;
  out.from = *from;
  out.to = *to;
  return out;
}

// Values come row by row, left to right. For cells 3, empty, 5 the result is 3, 0, 5 under "zero",
// 3, 5 under "span", and 3, no value, 5 under anything else.
std::optional<std::vector<std::optional<double>>> range_values(const SourceRange& range,
                                                               const workbook::Worksheet& sheet,
                                                               std::string_view display_empty) {
  const std::uint32_t c0 = std::min(range.from.column, range.to.column);
  const std::uint32_t c1 = std::max(range.from.column, range.to.column);
  const std::uint32_t r0 = std::min(range.from.row, range.to.row);
  const std::uint32_t r1 = std::max(range.from.row, range.to.row);
  // Counted in 64 bits and tested before the reserve, so an oversized range costs neither memory
  // nor a long loop.
  const std::uint64_t cells = (std::uint64_t{c1} - c0 + 1) * (std::uint64_t{r1} - r0 + 1);
  if (cells > kMaxSparklineCells) return std::nullopt;
  std::vector<std::optional<double>> values;
  values.reserve(static_cast<std::size_t>(cells));
  // The counters are 64 bits wide because a 32-bit one could never pass an upper bound of
  // UINT32_MAX.
  for (std::uint64_t r = r0; r <= r1; ++r) {
    for (std::uint64_t c = c0; c <= c1; ++c) {
      std::optional<double> value;
      // This map is keyed row first, while the `CellCoordinate` built for the result takes the
      // column first.
      const auto found = sheet.cells.find({static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c)});
      if (found != sheet.cells.end() &&
          (found->second.kind == workbook::XlsxValueKind::Number || found->second.kind == workbook::XlsxValueKind::Date)) {
        value = qv::base::parse_f64(found->second.text);
      }
      // NaN and infinity become missing here, ahead of the two tests below, so they follow the
      // same empty-cell rule as text cells.
      if (value && !std::isfinite(*value)) value.reset();
      if (!value && display_empty == "span") continue;
      if (!value && display_empty == "zero") value = 0.0;
      values.push_back(value);
    }
  }
  return values;
}

}  // namespace

// `open` holds the group being read and `pending` the sparkline inside it; each is handed on at
// its end tag. A group still open when the XML fails is therefore dropped, while finished groups
// are returned.
std::vector<SparklineGroup> read_sparkline_groups(std::string_view sheet_xml) {
  std::vector<SparklineGroup> groups;
  std::optional<SparklineGroup> open;
  std::optional<SparklineSource> pending;
  xml::Reader reader(sheet_xml, {.check_end_names = false});
  while (true) {
    auto e = reader.next();
    if (!e || e->is(EventKind::Eof)) break;
    const std::string_view name = e->local_name();
    if (e->is(EventKind::End)) {
      if (name == "sparkline") {
        if (open && pending && !pending->formula.empty() && !pending->sqref.empty()) {
          open->sparklines.push_back(std::move(*pending));
        }
        // A moved-from optional still counts as filled, so the reset is what marks the sparkline
        // as closed.
        pending.reset();
      } else if (name == "sparklineGroup") {
        if (open && !open->sparklines.empty()) groups.push_back(std::move(*open));
        open.reset();
      }
      continue;
    }
    if (!e->opens()) continue;
    if (name == "sparklineGroup" && e->is(EventKind::Start)) {
      open = SparklineGroup{};
      if (auto kind = read_attr_value(*e, "type")) open->kind = std::move(*kind);
      if (auto empty = read_attr_value(*e, "displayEmptyCellsAs")) open->display_empty = std::move(*empty);
    } else if (name == "colorSeries" && open) {
      open->color_rgb = read_attr_value(*e, "rgb");
      const auto theme = read_attr_value(*e, "theme");
      open->color_theme = theme ? qv::base::parse_u32(*theme) : std::nullopt;
      const auto tint = read_attr_value(*e, "tint");
      const auto parsed = tint ? qv::base::parse_f64(*tint) : std::nullopt;
      open->color_tint = parsed && std::isfinite(*parsed) ? *parsed : 0.0;
    } else if (name == "sparkline" && e->is(EventKind::Start) && open) {
      pending = SparklineSource{};
    } else if ((name == "f" || name == "sqref") && e->is(EventKind::Start) && pending) {
      // Requiring `pending` keeps out an `f` that stands directly in the group, such as the one
      // for a date axis.
      if (auto text = read_element_text(reader)) (name == "f" ? pending->formula : pending->sqref) = std::move(*text);
    }
  }
  return groups;
}

std::map<std::string, std::vector<SparklineGroup>> scan_sparkline_groups(std::span<const std::uint8_t> bytes) {
  std::map<std::string, std::vector<SparklineGroup>> out;
  auto road = open_drawing_road(bytes);
  if (!road) return out;
  for_each_worksheet_text(*road, "sparklineGroup", [&](const std::string& sheet, const std::string& text) {
    auto groups = read_sparkline_groups(text);
    if (!groups.empty()) out.insert_or_assign(sheet, std::move(groups));
  });
  return out;
}

std::map<std::string, SheetSparklines> build_sparkline_cells(
    const std::map<std::string, std::vector<SparklineGroup>>& groups, const Workbook& book) {
  std::map<std::string, SheetSparklines> out;
  // Matches the exact name and returns a pointer into `book`; the sheet that holds the data need
  // not be the one that shows the sparkline.
  const auto sheet_named = [&](const std::string& name) -> const workbook::Worksheet* {
    for (const SheetModel& sheet : book.sheets) {
      if (sheet.name == name) return &sheet.sheet;
    }
    return nullptr;
  };
  for (const auto& [sheet_name, sheet_groups] : groups) {
    SheetSparklines cells;
    for (const SparklineGroup& group : sheet_groups) {
      if (group.kind != "line") continue;
      const model::Rgb color = workbook::resolve_xlsx_color(group_color(group),
                                                            book.color_scheme()).value_or(kFallbackColor);
      for (const SparklineSource& source : group.sparklines) {
        const auto shown = parse_anchored_cell_reference(qv::base::trim_white_space(source.sqref));
        if (!shown) continue;
        const auto range = parse_source(source.formula, sheet_name);
        if (!range) continue;
        const workbook::Worksheet* data = sheet_named(range->sheet);
        if (!data) continue;
        auto values = range_values(*range, *data, group.display_empty);
        if (!values) continue;
        // Counted after empty cells were replaced: three empty cells count as three numbers under
        // "zero" and as none under "span".
        const auto numbers = std::count_if(values->begin(), values->end(), [](const auto& v) { return v.has_value(); });
        if (numbers < 2) continue;
        // When two sparklines name the same cell, the later one in document order replaces the
        // earlier.
        cells.insert_or_assign(CellCoordinate{shown->column, shown->row}, model::Sparkline{std::move(*values), color});
      }
    }
    if (!cells.empty()) out.emplace(sheet_name, std::move(cells));
  }
  return out;
}

}  // namespace kestrevane::parser::xlsx
