#include "convert/richdoc/tables/xlsx_delimited.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/number_parse.h"
#include "convert/archive_guard.h"
#include "convert/richdoc/tables/cell_value.h"
#include "convert/richdoc/tables/csv_writer.h"
#include "convert/richdoc/tables/sheet_csv_rows.h"
#include "convert/richdoc/tables/sheet_data_scan.h"
#include "convert/richdoc/tables/sheet_formats.h"
#include "convert/sheet_guard.h"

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

// What the sheet reader types a cell as, shown as delimited output shows it; none for a
// cell without a value. Dates show as their serial numbers, so styles play no part.
std::optional<std::string_view> display_text(const StoredCell& cell, const std::vector<std::string>& strings,
                                             std::string& scratch) {
  const std::string_view t = cell.type;
  if (t == "inlineStr") return cell.has_inline ? std::optional(cell.inline_text) : std::nullopt;
  if (!cell.has_value) return std::nullopt;
  const std::string_view v = cell.value;
  if (t == "s") {
    const std::optional<std::uint32_t> index = base::parse_u32(v, {.trim = base::Trim::ascii});
    if (!index || *index >= strings.size()) return std::nullopt;
    return strings[*index];
  }
  if (t == "str" || t == "d") return v;
  if (t == "b") return v == "1" || v == "true" ? "true" : "false";
  if (t == "e") return v == "#GETTING_DATA" ? "#DATA!" : v;
  if (is_plain_decimal(v)) return v;
  const std::optional<double> number = base::parse_f64(v, {.allow_words = false, .trim = base::Trim::ascii});
  if (!number) return std::nullopt;
  scratch = std::isfinite(*number) ? plain_number(*number) : std::string();
  return scratch;
}

// The outcome once the scan stopped: the staging file is emptied unless it was written.
base::Result<bool> settle(SheetScanOutcome outcome, CsvWriter& writer, SheetCsvRows& rows) {
  if (outcome.end == SheetScanEnd::done) {
    if (auto finished = rows.finish(); !finished) return std::move(finished).take_error();
    return true;
  }
  if (auto discarded = writer.file().discard(); !discarded) return std::move(discarded).take_error();
  if (auto closed = writer.finish(); !closed) return std::move(closed).take_error();
  if (outcome.end == SheetScanEnd::unsupported) return false;
  return base::fail(std::move(outcome.error));
}

}  // namespace

base::Result<bool> xlsx_to_delimited_in_one_pass(const std::filesystem::path& source,
                                                 const std::filesystem::path& staging, char delimiter) {
  base::Result<GuardedFirstSheet> guarded = open_guarded_first_sheet(source);
  if (!guarded) return std::move(guarded).take_error();
  if (guarded->part.empty()) return false;
  // The guard and the reader find the first sheet each their own way; they must agree.
  base::Result<FirstSheet> first = open_xlsx_first_sheet(guarded->archive);
  if (!first || first->part != guarded->part) return false;
  base::Result<zip::EntryReader> entry = guarded->archive.open_entry(first->part);
  if (!entry) return false;
  base::Result<CsvWriter> writer = CsvWriter::open(staging, delimiter, true);
  if (!writer) return std::move(writer).take_error();
  SheetCsvRows rows(*writer);
  std::string scratch;
  const StoredCellSink sink = [&](const StoredCell& cell) -> base::Result<bool> {
    const std::optional<std::string_view> text = display_text(cell, first->strings, scratch);
    if (!text) return true;
    return rows.add(cell.row, cell.col, *text);
  };
  const ArchiveLimits limits;
  return settle(scan_sheet_part(*entry, limits.max_entry_bytes, SheetLimits(), sink), *writer, rows);
}

}  // namespace qv::convert::richdoc
