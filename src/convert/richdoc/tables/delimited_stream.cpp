#include "convert/richdoc/tables/delimited_stream.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "convert/richdoc/tables/delimited_rows.h"
#include "convert/richdoc/tables/output_file.h"
#include "convert/richdoc/tables/table_writers.h"

namespace qv::convert::richdoc {
namespace {

constexpr std::size_t kFlushBytes = 64 * 1024;

bool holds_value(const TableRow& row) {
  return std::any_of(row.begin(), row.end(), [](const CellValue& cell) { return !cell.is_null(); });
}

// Markdown pads every line to the widest row, so the widths are read first.
base::Result<std::size_t> widest_row(const std::filesystem::path& source, char delimiter) {
  base::Result<DelimitedRows> rows = DelimitedRows::open(source, delimiter);
  if (!rows) return std::move(rows).take_error();
  std::size_t widest = 0;
  std::size_t width = 0;
  for (;;) {
    base::Result<bool> more = rows->next_width(width);
    if (!more) return std::move(more).take_error();
    if (!*more) return widest;
    widest = std::max(widest, width);
  }
}

// One target's text, a row at a time.
class RowText {
 public:
  RowText(std::string_view target, const std::filesystem::path& source, std::size_t columns)
      : target_(target), source_(source), columns_(columns) {}

  void add(const TableRow& row, std::string& out) {
    if (target_ == "md") {
      out += markdown_row(columns_, row);
      if (first_) out += markdown_rule(columns_);
    } else if (target_ == "html") {
      if (first_) {
        header_width_ = row.size();
        out += html_table_start(row, source_);
      } else {
        append_html_row(out, row, header_width_);
      }
    } else if (first_) {
      names_ = json_column_names(row);
    } else {
      if (records_ == 0) out += "[";
      append_json_record(out, names_, row, records_ == 0);
      ++records_;
    }
    first_ = false;
  }

  void end(std::string& out) const {
    if (target_ == "html") {
      if (first_) out += html_table_start(TableRow{}, source_);
      out += kHtmlTableEnd;
    } else if (target_ == "json") {
      out += records_ == 0 ? "[]" : "\n]";
    }
  }

 private:
  std::string_view target_;
  const std::filesystem::path& source_;
  std::size_t columns_;
  bool first_ = true;
  std::size_t header_width_ = 0;
  std::vector<std::string> names_;
  std::size_t records_ = 0;
};

base::Result<void> write_rows(DelimitedRows& rows, OutputFile& out, RowText& text) {
  std::string buffer;
  TableRow row;
  bool any_value = false;
  for (;;) {
    base::Result<bool> more = rows.next(row);
    if (!more) return std::move(more).take_error();
    if (!*more) break;
    any_value = any_value || holds_value(row);
    text.add(row, buffer);
    if (buffer.size() >= kFlushBytes) {
      if (auto written = out.write(buffer); !written) return written;
      buffer.clear();
    }
  }
  if (!any_value) return base::fail("No data found to convert.");
  text.end(buffer);
  if (auto written = out.write(buffer); !written) return written;
  return out.finish();
}

}  // namespace

base::Result<void> stream_delimited_table(const std::filesystem::path& source, const std::filesystem::path& staging,
                                          char delimiter, std::string_view target) {
  std::size_t columns = 0;
  if (target == "md") {
    base::Result<std::size_t> widest = widest_row(source, delimiter);
    if (!widest) return std::move(widest).take_error();
    columns = *widest;
  }
  base::Result<DelimitedRows> rows = DelimitedRows::open(source, delimiter);
  if (!rows) return std::move(rows).take_error();
  base::Result<OutputFile> out = OutputFile::open(staging);
  if (!out) return std::move(out).take_error();
  RowText text(target, source, columns);
  base::Result<void> written = write_rows(*rows, *out, text);
  if (!written) static_cast<void>(out->discard());
  return written;
}

}  // namespace qv::convert::richdoc
