/*
 * Turns the bytes of a workbook into a document of printed pages. The cells load on the calling
 * thread while the charts' geometry, drawings, conditional rules, sparklines and thick rows are
 * read beside them from the same bytes; the two meet once the workbook has passed its checks. The
 * sheets are then taken in workbook order, each joined by name to what was read for it, and their
 * pages appended to one list. Work that needs the cells of the whole book comes before that loop,
 * because a sheet's cells can go as its rows are built.
 */
#include "kestrevane/parser/xlsx/xlsx_parser.h"

#include <algorithm>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kestrevane/model/budget.h"
#include "kestrevane/parser/xlsx/xlsx_chart_cells.h"
#include "kestrevane/parser/xlsx/xlsx_sheet_drawings.h"
#include "kestrevane/parser/xlsx/xlsx_sheet_overlays.h"
#include "kestrevane/parser/xlsx/xlsx_row_pages.h"
#include "kestrevane/parser/xlsx/xlsx_sheet_page.h"
#include "kestrevane/parser/xlsx/xlsx_sheet_rows.h"
#include "kestrevane/parser/xlsx/xlsx_sparklines.h"
#include "kestrevane/parser/xlsx/xlsx_thick_rows.h"
#include "kestrevane/parser/xlsx/xlsx_workbook.h"

namespace kestrevane::parser::xlsx {
namespace {

bool sheet_selected(const SheetModel& sheet, const ConvertOptions& options) {
  return sheet_selected_by_options(sheet.name, sheet.state, options);
}

// A sheet whose part is not in the package would print as a blank page.
std::optional<std::string> check_sheet_parts(const Workbook& book, const ConvertOptions& options) {
  for (const SheetModel& sheet : book.sheets) {
    // A sheet the options leave out may lack its part without stopping the conversion; the first
    // selected one that does is named in the error.
    if (!sheet_selected(sheet, options) || !sheet.missing_part) continue;
    return "Sheet '" + sheet.name + "' refers to " + *sheet.missing_part + ", which is not a part of the workbook.";
  }
  return std::nullopt;
}

// What the package's other parts add to its sheets. Each is read from the package alone, so
// they are read while the cells load.
struct PackageOverlays {
  std::map<std::string, ChartsheetGeometry> chartsheets;
  std::vector<ConversionWarning> drawing_warnings;
  SheetDrawings drawings;
  std::map<std::string, SheetConditionalRules> rules;
  std::map<std::string, std::vector<SparklineGroup>> sparklines;
  std::map<std::string, ThickBorderRows> thick_rows;
};

PackageOverlays read_package_overlays(std::span<const std::uint8_t> input) {
  // Held under a name so that it lives until the function returns, across all the reads below; an
  // unnamed temporary would end on this line.
  const WorksheetTextScope sheets(input);
  PackageOverlays read;
  read.chartsheets = scan_chartsheet_geometry(input);
  // The warnings travel in the result because this may run on another thread, before the document
  // they end up in exists.
  read.drawings = collect_workbook_drawings(input, read.drawing_warnings);
  read.rules = read_workbook_conditional_rules(input);
  read.sparklines = scan_sparkline_groups(input);
  read.thick_rows = scan_thick_border_rows(input);
  return read;
}

}  // namespace

ConvertOutcome<pipeline::ParsedDocument> parse_xlsx(std::span<const std::uint8_t> input,
                                                    const ConvertOptions& options, bool hold_cell_text) {
  if (auto too_long = check_shared_string_lengths(input)) return ConvertError::parse(std::move(*too_long));
  // Every listing of a sheet prints it again, so the rows count once per listing, and are
  // counted while the sheets load: a sheet listed thousands of times is refused before it is
  // read thousands of times.
  const LoadLimits limits{.theme_latin_fonts = options.theme_latin_fonts,
                          .max_listed_sheets = model::budget::kMaxListedSheets,
                          .max_printed_rows = model::budget::kMaxWorkbookRows,
                          .prints = [&](std::string_view name, std::optional<workbook::SheetState> state) {
                            // The same test picks the sheets in the page loop, so the limits judge
                            // a sheet as selected exactly when the loop does.
                            return sheet_selected_by_options(name, state, options);
                          }};
  // Where no thread can start, the overlays are read when first asked for.
  std::future<PackageOverlays> overlays_read =
      std::async(std::launch::async | std::launch::deferred, [input] { return read_package_overlays(input); });
  auto [loaded, failure] = load_workbook(input, limits);
  if (!loaded) return ConvertError::parse(std::move(failure));
  // Mutable only so that each sheet's cells can go once its rows are built.
  Workbook& book = *loaded;
  if (book.sheets.empty()) return ConvertError::parse("The workbook holds no sheet, so there is nothing to print.");
  if (auto beyond = check_excel_grid(book)) return ConvertError::parse(std::move(*beyond));
  if (auto missing = check_sheet_parts(book, options)) return ConvertError::parse(std::move(*missing));

  pipeline::ParsedDocument parsed;
  model::Document& document = parsed.document;
  document.title = book.metadata.title;
  document.author = book.metadata.author;
  document.subject = book.metadata.subject;
  document.description = book.metadata.description;
  document.created = book.metadata.created;
  document.modified = book.metadata.modified;
  document.style_map = book.face_classes;

  // Waits for the thread, or runs a deferred read here, and rethrows whatever the read threw. It
  // can be called only once, and the references taken from the package below need it to stay alive
  // through the loop.
  PackageOverlays package = overlays_read.get();
  const auto& chartsheets = package.chartsheets;
  SheetDrawings& drawings = package.drawings;
  parsed.warnings = std::move(package.drawing_warnings);
  // Has to come before the loop, while the book still holds the cells of every sheet.
  fill_uncached_chart_data(drawings, book);
  const auto& rules = package.rules;
  const DefinedNames names = workbook_defined_names(book);
  const auto table_regions = scan_sheet_tables(input, workbook_table_style_colors(book));
  const auto sparklines = build_sparkline_cells(package.sparklines, book);
  const auto& thick_rows = package.thick_rows;
  // A page size chosen in the options replaces the sheet's, and with it where its rows break.
  const bool prints_at_own_size = !options.page_size && options.orientation == PageOrientation::AsDocument;
  for (std::size_t i = 0; i < book.sheets.size(); ++i) {
    const SheetModel& sheet = book.sheets[i];
    if (!sheet_selected(sheet, options)) continue;
    if (const auto geometry = chartsheets.find(sheet.name); geometry != chartsheets.end()) {
      document.pages.push_back(model::Page{build_chartsheet_page(sheet.name, geometry->second, drawings)});
      continue;
    }
    // A chartsheet with no geometry adds no page here, though it can still get the empty page at
    // the end if nothing else printed.
    if (sheet.chartsheet) continue;
    // Declared outside the branch because the overlays keep a pointer to it until the sheet is
    // converted; a sheet without rules leaves it empty and the pointer null.
    std::optional<ConditionalFormatMap> conditional;
    if (const auto found = rules.find(sheet.name); found != rules.end()) {
      conditional = apply_conditional_formats(sheet.sheet, found->second.blocks, &found->second.extras, names,
                                              book.color_scheme());
    }
    // Gives a pointer into the map, not a copy, and null where the sheet has no entry.
    const auto of_sheet = [&](const auto& by_sheet) {
      const auto found = by_sheet.find(sheet.name);
      return found != by_sheet.end() ? &found->second : nullptr;
    };
    const SheetOverlays overlays{conditional ? &*conditional : nullptr, of_sheet(table_regions), of_sheet(sparklines),
                                 of_sheet(thick_rows), hold_cell_text};
    std::vector<std::uint32_t> column_bands;
    // The cells are passed by a mutable pointer next to the const book, so nothing after this call
    // may count on the sheet still having them.
    SheetPageOutcome page =
        convert_sheet(book, i, parsed.warnings, {}, &drawings, overlays, &book.sheets[i].sheet.cells, &column_bands);
    // One refused sheet fails the whole conversion, and the pages already built for earlier sheets
    // are discarded.
    if (auto* refused = std::get_if<std::string>(&page)) return ConvertError::parse(std::move(*refused));
    auto& built_pages = std::get<std::vector<model::SheetPage>>(page);
    // Tested before the other branch because front() needs at least one page.
    if (built_pages.empty()) {
      built_pages = drawings_only_pages(drawings, book, i);
    } else {
      add_data_table_chart_warnings(built_pages.front().charts, parsed.warnings);
    }
    // With a chosen size or orientation the pages keep the order they were built in, blank ones
    // included, and the first and even header step is passed over.
    if (!prints_at_own_size) {
      for (model::SheetPage& built : built_pages) document.pages.push_back(model::Page{std::move(built)});
      continue;
    }
    // Pages that hold nothing are not printed; a sheet of nothing but such pages keeps its first.
    const std::size_t sheet_start = document.pages.size();
    // Of three pages where only the second holds something, that one alone is added; if all three
    // are blank, the first is kept here and added after the loop.
    std::optional<model::SheetPage> first_blank;
    for (PrintedPage& printed : printed_in_order(std::move(built_pages), column_bands, sheet.over_then_down)) {
      if (!printed.blank) {
        document.pages.push_back(model::Page{std::move(printed.page)});
      } else if (!first_blank) {
        first_blank = std::move(printed.page);
      }
    }
    if (document.pages.size() == sheet_start && first_blank) document.pages.push_back(model::Page{std::move(*first_blank)});
    // The span covers only this sheet's pages, from sheet_start on. It is taken after the last of
    // them is appended, since a growing vector would leave it dangling.
    use_first_and_even_headers(book, i, std::span(document.pages).subspan(sheet_start), parsed.warnings);
  }
  // Reached with no pages when, for instance, the only selected sheet is a chartsheet without
  // geometry. The first selected sheet then gives one empty page; if none is selected, the
  // document stays without pages.
  if (document.pages.empty()) {
    for (const SheetModel& sheet : book.sheets) {
      if (!sheet_selected(sheet, options)) continue;
      document.pages.push_back(model::Page{empty_sheet_page(sheet)});
      break;
    }
  }
  return parsed;
}

ConvertOutcome<pipeline::ParsedDocument> XlsxParser::parse(std::span<const std::uint8_t> input,
                                                 const ConvertOptions& options) const {
  return parse_xlsx(input, options, true);
}

}  // namespace kestrevane::parser::xlsx
