#include "convert/richdoc/tables/xlsx_delimited.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/number_parse.h"
#include "base/usable_cpus.h"
#include "convert/guards/archive_guard.h"
#include "convert/ordered_jobs.h"
#include "convert/richdoc/tables/cell_value.h"
#include "convert/richdoc/tables/csv_writer.h"
#include "convert/richdoc/tables/sheet_csv_rows.h"
#include "convert/richdoc/tables/sheet_data_scan.h"
#include "convert/richdoc/tables/sheet_dates.h"
#include "convert/richdoc/tables/sheet_formats.h"
#include "convert/guards/sheet_guard.h"
#include "kestrevane/parser/xlsx/workbook/xlsx_cell_typing.h"

namespace qv::convert::richdoc {
namespace {

// A decimal that the shortest round trip gives back as written: no exponent, no leading
// or trailing zero to drop, at most 15 digits.
bool is_plain_decimal(std::string_view text) {
  std::size_t i = text.starts_with('-') ? 1 : 0;
  const std::size_t int_at = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  const std::size_t int_digits = i - int_at;
  if (int_digits == 0 || (int_digits > 1 && text[int_at] == '0')) return false;
  std::size_t frac_digits = 0;
  if (i < text.size() && text[i] == '.') {
    const std::size_t frac_at = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    frac_digits = i - frac_at;
    if (frac_digits == 0 || text[i - 1] == '0') return false;
  }
  if (i != text.size() || int_digits + frac_digits > 15) return false;
  // "-0" reads back as "0".
  return !(int_at == 1 && int_digits == 1 && text[int_at] == '0' && frac_digits == 0);
}

// What the sheet's cells refer to: their texts and which styles are dates.
struct CellContext {
  const SharedStrings& strings;
  const DateStyles& styles;
  bool epoch_1904 = false;
};

bool is_date_style(const StoredCell& cell, const DateStyles& styles) {
  if (cell.style.empty()) return false;
  const std::optional<std::uint32_t> style = base::parse_u32(cell.style, {.allow_plus = false});
  return style && styles.is_date(*style);
}

// What the sheet reader types a cell as, shown as delimited output shows it; none for a
// cell without a value.
std::optional<std::string_view> display_text(const StoredCell& cell, const CellContext& context,
                                             std::string& scratch) {
  const SharedStrings& strings = context.strings;
  namespace parser = kestrevane::parser;
  const parser::xlsx::workbook::XlsxCellType type = parser::xlsx::workbook::xlsx_cell_type(cell.type);
  // Nothing left of a text that did not decode is no value, as to the sheet reader.
  if (type == parser::xlsx::workbook::XlsxCellType::InlineString) {
    if (!cell.has_inline || (cell.inline_undecoded && cell.inline_text.empty())) return std::nullopt;
    return cell.inline_text;
  }
  if (!cell.has_value || (cell.value_undecoded && cell.value.empty())) return std::nullopt;
  const std::string_view v = cell.value;
  switch (type) {
    case parser::xlsx::workbook::XlsxCellType::SharedString: {
      const std::optional<std::uint32_t> index = parser::xlsx::workbook::xlsx_shared_string_index(v);
      const std::string* text = index ? strings.find(*index) : nullptr;
      if (text == nullptr) return std::nullopt;
      return *text;
    }
    case parser::xlsx::workbook::XlsxCellType::String:
    case parser::xlsx::workbook::XlsxCellType::IsoDate: return v;
    case parser::xlsx::workbook::XlsxCellType::Boolean: return parser::xlsx::workbook::xlsx_boolean(v) ? "true" : "false";
    case parser::xlsx::workbook::XlsxCellType::Error: return v == "#GETTING_DATA" ? "#DATA!" : v;
    case parser::xlsx::workbook::XlsxCellType::InlineString:
    case parser::xlsx::workbook::XlsxCellType::Number: break;
  }
  const bool date = is_date_style(cell, context.styles);
  if (!date && is_plain_decimal(v)) return v;
  const std::optional<double> number = parser::xlsx::workbook::xlsx_number(v);
  if (!number) return std::nullopt;
  scratch = date ? iso_date_text(*number, context.epoch_1904) : plain_number(*number);
  return scratch;
}

// Each cell's text into `rows`, as the sheet reader shows it.
StoredCellSink cell_sink(SheetCsvRows& rows, const CellContext& context, std::string& scratch) {
  return [&rows, &context, &scratch](const StoredCell& cell) -> base::Result<bool> {
    const std::optional<std::string_view> text = display_text(cell, context, scratch);
    if (!text) return true;
    return rows.add(cell.row, cell.col, *text);
  };
}

// A run scanned on its own: its rows in memory, the box of the cells it counted, and where
// it stopped.
struct ScannedRun {
  std::string bytes;
  RowsState state;
  SheetScanOutcome outcome;
  SheetCsvRows rows;
};

ScannedRun scan_run(std::string bytes, const guards::SheetLimits& limits, const CellContext& context, char delimiter) {
  ScannedRun run{std::move(bytes), RowsState{guards::SheetExtent{limits}, std::nullopt}, {}, SheetCsvRows(delimiter)};
  std::string scratch;
  const StoredCellSink sink = cell_sink(run.rows, context, scratch);
  run.outcome = scan_sheet_rows(run.bytes, run.state, sink);
  return run;
}

// Runs taken back in order into the rows and the guard's box of the whole sheet.
class RunMerge {
 public:
  RunMerge(const guards::SheetLimits& limits, SheetCsvRows& rows, const StoredCellSink& sink)
      : state_{guards::SheetExtent{limits}, 0}, rows_(rows), sink_(sink) {}

  // None to go on; otherwise where the sheet stopped.
  std::optional<SheetScanOutcome> take(ScannedRun& run);
  RowsState& state() { return state_; }

 private:
  RowsState state_;
  SheetCsvRows& rows_;
  const StoredCellSink& sink_;
};

std::optional<SheetScanOutcome> RunMerge::take(ScannedRun& run) {
  if (run.outcome.end != SheetScanEnd::undecided) {
    // The box only grows, so when the joined box is within the limits, so was every
    // box on the way to it.
    guards::SheetExtent joined = state_.extent;
    const guards::SheetExtent& box = run.state.extent;
    const bool counted = box.min_row <= box.max_row;
    if (!counted || guards::check_sheet_dimensions(joined, box.min_row, box.max_row, box.min_column, box.max_column)) {
      base::Result<bool> appended = rows_.append(std::move(run.rows));
      if (!appended) return SheetScanOutcome{SheetScanEnd::failed, appended.error()};
      if (*appended) {
        state_.extent = joined;
        state_.next_row = run.state.next_row;
        if (run.outcome.end != SheetScanEnd::done) return std::move(run.outcome);
        return std::nullopt;
      }
    }
  }
  // The run needs the rows before it (a row without its number, a row going on from the
  // last run), or a limit is crossed in it: scanned again here from where they left off,
  // so the first limit crossed in the sheet is the one reported.
  SheetScanOutcome again = scan_sheet_rows(run.bytes, state_, sink_);
  if (again.end != SheetScanEnd::done) return again;
  return std::nullopt;
}

SheetScanOutcome scan_in_runs(SheetDataRuns& part, const guards::SheetLimits& limits, const CellContext& context,
                              char delimiter, SheetCsvRows& rows, const OnePassOptions& options) {
  if (!part.open()) return {SheetScanEnd::unsupported, {}};
  std::string scratch;
  const StoredCellSink sink = cell_sink(rows, context, scratch);
  RunMerge merge(limits, rows, sink);
  const std::size_t threads = options.threads != 0 ? options.threads : base::usable_cpus();
  OrderedJobs<ScannedRun> jobs(threads);
  const auto take_oldest = [&] {
    std::optional<ScannedRun> run = jobs.take(true);
    std::optional<SheetScanOutcome> stopped = merge.take(*run);
    part.recycle(std::move(run->bytes));
    return stopped;
  };
  for (;;) {
    std::optional<std::string> run = part.next_run(options.run_bytes);
    if (!run) return {SheetScanEnd::unsupported, {}};
    if (run->empty()) break;
    jobs.run([bytes = std::move(*run), &limits, &context, delimiter]() mutable {
      return scan_run(std::move(bytes), limits, context, delimiter);
    });
    while (jobs.full()) {
      if (std::optional<SheetScanOutcome> stopped = take_oldest()) return std::move(*stopped);
    }
  }
  while (!jobs.empty()) {
    if (std::optional<SheetScanOutcome> stopped = take_oldest()) return std::move(*stopped);
  }
  return part.finish(merge.state(), sink);
}

// The outcome once the scan stopped: the staging file is emptied unless it was written.
// A sheet without a value goes the general way, which tells an empty sheet from one
// whose values could not be read.
base::Result<bool> settle(SheetScanOutcome outcome, CsvWriter& writer, SheetCsvRows& rows) {
  if (outcome.end == SheetScanEnd::done && rows.holds_cells()) {
    if (auto finished = rows.finish(); !finished) return std::move(finished).take_error();
    return true;
  }
  if (auto discarded = writer.file().discard(); !discarded) return std::move(discarded).take_error();
  if (auto closed = writer.finish(); !closed) return std::move(closed).take_error();
  if (outcome.end == SheetScanEnd::refused || outcome.end == SheetScanEnd::failed) {
    return base::fail(std::move(outcome.error));
  }
  return false;
}

}  // namespace

base::Result<bool> xlsx_to_delimited_in_one_pass(const std::filesystem::path& source,
                                                 const std::filesystem::path& staging, char delimiter,
                                                 const OnePassOptions& options) {
  base::Result<guards::GuardedFirstSheet> guarded = guards::open_guarded_first_sheet(source);
  if (!guarded) return std::move(guarded).take_error();
  if (guarded->part.empty()) return false;
  // The guard and the reader find the first sheet each their own way; they must agree.
  base::Result<FirstSheet> first = open_xlsx_first_sheet(guarded->archive);
  if (!first || first->part != guarded->part) return false;
  base::Result<WorkbookFacts> facts = read_xlsx_workbook_facts(guarded->archive);
  if (!facts) return false;
  const CellContext context{first->strings, first->styles, facts->epoch_1904};
  base::Result<zip::EntryReader> entry = guarded->archive.open_entry(first->part);
  if (!entry) return false;
  base::Result<CsvWriter> writer = CsvWriter::open(staging, delimiter, true);
  if (!writer) return std::move(writer).take_error();
  SheetCsvRows rows(*writer);
  const guards::ArchiveLimits archive_limits;
  const guards::SheetLimits sheet_limits;
  SheetDataRuns part(*entry, archive_limits.max_entry_bytes);
  SheetScanOutcome outcome = scan_in_runs(part, sheet_limits, context, delimiter, rows, options);
  // The guard would have stopped there too, unless the part fails to inflate further on:
  // then the general path decides which failure shows.
  if (outcome.end == SheetScanEnd::refused && !part.drain()) outcome = {SheetScanEnd::unsupported, {}};
  return settle(std::move(outcome), *writer, rows);
}

}  // namespace qv::convert::richdoc
