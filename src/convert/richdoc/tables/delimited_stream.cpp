#include "convert/richdoc/tables/delimited_stream.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "convert/common/message.h"
#include "convert/ordered_jobs.h"
#include "convert/richdoc/tables/cell_value.h"
#include "convert/richdoc/tables/csv_reader.h"
#include "convert/richdoc/tables/csv_window.h"
#include "convert/richdoc/tables/output_file.h"
#include "convert/richdoc/tables/table_readers.h"
#include "convert/richdoc/tables/table_writers.h"
#include "convert/guards/security.h"

namespace qv::convert::richdoc {
namespace {

bool holds_value(const TableRow& row) {
  return std::any_of(row.begin(), row.end(), [](const CellValue& cell) { return !cell.is_null(); });
}

void type_fields(const std::vector<std::string>& fields, TableRow& row) {
  row.clear();
  row.reserve(fields.size());
  for (const std::string& field : fields) {
    // JSON, HTML and Markdown are UTF-8: bytes of another encoding become U+FFFD.
    row.push_back(base::is_valid_utf8(field) ? delimited_field_value(field)
                                             : delimited_field_value(base::decode_utf8_lossy(field)));
  }
}

// What the data rows' text needs to know of the table: the Markdown width, the header's
// width for HTML, the JSON names.
struct Layout {
  std::string_view target;
  std::size_t columns = 0;
  std::size_t header_width = 0;
  std::shared_ptr<const std::vector<std::string>> names;
  std::shared_ptr<const TableRow> header;  // for JSON, should no record follow it
};

// One run's text, as a plain value rather than a Result, which g++ 12 misreads inside a
// future. A JSON record always begins with its separator; the first one written becomes
// the array's opening.
struct RunText {
  std::string text;
  std::uint64_t records = 0;
  bool any_value = false;
  std::optional<std::uint64_t> refused_at;  // the record with too many fields, from 0
  std::size_t refused_fields = 0;
  std::size_t widest = 0;
};

// The reader's limits, checked a run at a time in record order.
class RowLimits {
 public:
  base::Result<void> take(const RunText& run) {
    if (run.refused_at && rows_ + *run.refused_at + 1 <= kMaxTableRows + 1) {
      return base::fail(message("Row contains {} columns, exceeding the safety limit of {} columns.",
                                run.refused_fields, kMaxTableColumns));
    }
    if (run.refused_at || rows_ + run.records > kMaxTableRows) {
      return base::fail(message("File exceeds the maximum allowed limit of {} rows.", kMaxTableRows));
    }
    rows_ += run.records;
    return base::ok();
  }

 private:
  std::uint64_t rows_ = 0;
};

void add_header(const TableRow& row, Layout& layout, const std::filesystem::path& source, std::string& out) {
  if (layout.target == "md") {
    out += markdown_row(layout.columns, row);
    out += markdown_rule(layout.columns);
  } else if (layout.target == "html") {
    layout.header_width = row.size();
    out += html_table_start(row, source);
  } else {
    layout.names = std::make_shared<const std::vector<std::string>>(json_column_names(row));
    layout.header = std::make_shared<const TableRow>(row);
  }
}

void add_row(const TableRow& row, const Layout& layout, std::string& out) {
  if (layout.target == "md") {
    out += markdown_row(layout.columns, row);
  } else if (layout.target == "html") {
    append_html_row(out, row, layout.header_width);
  } else {
    append_json_record(out, *layout.names, row, false);
  }
}

// The records of `csv`; when `header` is given its first record is the header row, which
// fills `header` in.
RunText run_text(std::string_view csv, char delimiter, const Layout& layout, Layout* header,
                 const std::filesystem::path& source) {
  RunText out;
  CsvReader reader = CsvReader::over(csv, delimiter);
  std::vector<std::string> fields;
  TableRow row;
  for (;;) {
    base::Result<bool> more = reader.next(fields);
    if (!more || !*more) break;  // text in memory reads without failing
    if (fields.size() > kMaxTableColumns) {
      out.refused_at = out.records;
      out.refused_fields = fields.size();
      break;
    }
    ++out.records;
    type_fields(fields, row);
    out.any_value = out.any_value || holds_value(row);
    if (header != nullptr && out.records == 1) {
      add_header(row, *header, source, out.text);
    } else {
      add_row(row, header != nullptr ? *header : layout, out.text);
    }
  }
  return out;
}

class StreamWriter {
 public:
  StreamWriter(OutputFile& out, std::string_view target) : out_(out), target_(target) {}

  // The run's limits checked in record order, then its text written.
  base::Result<void> take(const RunText& run) {
    if (auto within = limits_.take(run); !within) return within;
    any_value_ = any_value_ || run.any_value;
    if (target_ == "json" && !json_open_ && !run.text.empty()) {
      json_open_ = true;
      if (auto written = out_.write("["); !written) return written;
      return out_.write(std::string_view(run.text).substr(1));
    }
    return out_.write(run.text);
  }

  base::Result<StreamedTable> finish(const Layout& layout) {
    if (!any_value_) return base::fail("No data found to convert.");
    StreamedTable done;
    if (target_ == "html") {
      if (auto written = out_.write(kHtmlTableEnd); !written) return std::move(written).take_error();
    } else if (target_ == "json" && !json_open_ && layout.header && holds_value(*layout.header)) {
      done.lone_row = true;
      if (auto written = out_.write(lone_row_json(*layout.header)); !written) return std::move(written).take_error();
    } else if (target_ == "json") {
      if (auto written = out_.write(json_open_ ? "\n]" : "[]"); !written) return std::move(written).take_error();
    }
    if (auto finished = out_.finish(); !finished) return std::move(finished).take_error();
    return done;
  }

 private:
  OutputFile& out_;
  std::string_view target_;
  RowLimits limits_;
  bool any_value_ = false;
  bool json_open_ = false;
};

// Cuts the source into runs of whole records: `read(csv, here)` reads one, on this thread
// when `here()` says so (the run with the header, which the others need), else on the
// jobs' threads; `take` has the results back in file order.
template <class T, class Here, class Read, class Take>
base::Result<void> for_each_run(CsvWindow& window, char delimiter, const StreamChunking& chunking, Here here,
                                Read read, Take take) {
  OrderedJobs<T> jobs(chunking.threads);
  const auto take_oldest = [&](bool wait) -> base::Result<bool> {
    std::optional<T> result = jobs.take(wait);
    if (!result) return false;
    if (auto taken = take(*result); !taken) return std::move(taken).take_error();
    return true;
  };
  while (window.text().size() < 3 && !window.complete()) {
    if (auto more = window.read_more(); !more) return more;
  }
  window.consume(csv_bom_length(window.text()));
  for (bool last = false; !last;) {
    const CsvRecordRun run = csv_record_run(window.text(), 0, chunking.chunk_bytes, delimiter);
    // A run that reaches the window's end may go on past it: only the file's end is sure.
    if (run.end == window.text().size() && !window.complete()) {
      if (auto more = window.read_more(); !more) return more;
      continue;
    }
    last = run.end == window.text().size();
    if (here()) {
      const T result = read(window.text().substr(0, run.end), true);
      window.consume(run.end);
      if (auto taken = take(result); !taken) return taken;
      continue;
    }
    auto csv = std::make_shared<const std::string>(window.text().substr(0, run.end));
    window.consume(run.end);
    while (jobs.full()) {
      if (auto taken = take_oldest(true); !taken) return std::move(taken).take_error();
    }
    jobs.run([csv, read] { return read(*csv, false); });
    for (;;) {
      base::Result<bool> taken = take_oldest(false);
      if (!taken) return std::move(taken).take_error();
      if (!*taken) break;
    }
  }
  while (!jobs.empty()) {
    if (auto taken = take_oldest(true); !taken) return std::move(taken).take_error();
  }
  return base::ok();
}

// Markdown pads every line to the widest row, so the widths are read first, and with
// them the limits, which would otherwise be found only after many padded rows.
base::Result<std::size_t> widest_row(const std::filesystem::path& source, char delimiter,
                                     const StreamChunking& chunking) {
  base::Result<CsvWindow> window = CsvWindow::open(source, chunking.read_bytes);
  if (!window) return std::move(window).take_error();
  const auto read = [delimiter](std::string_view csv, bool) {
    RunText out;
    CsvReader reader = CsvReader::over(csv, delimiter);
    std::vector<std::string> fields;
    for (;;) {
      base::Result<bool> more = reader.next(fields);
      if (!more || !*more) return out;
      if (fields.size() > kMaxTableColumns) {
        out.refused_at = out.records;
        out.refused_fields = fields.size();
        return out;
      }
      ++out.records;
      out.widest = std::max(out.widest, fields.size());
    }
  };
  RowLimits limits;
  std::size_t widest = 0;
  const auto take = [&](const RunText& run) {
    widest = std::max(widest, run.widest);
    return limits.take(run);
  };
  auto read_all = for_each_run<RunText>(*window, delimiter, chunking, [] { return false; }, read, take);
  if (!read_all) return std::move(read_all).take_error();
  return widest;
}

base::Result<StreamedTable> write_runs(CsvWindow& window, StreamWriter& writer, Layout& layout, char delimiter,
                                       const std::filesystem::path& source, const StreamChunking& chunking) {
  bool header_read = false;
  // The layout is filled in by the run with the header, before any other run starts.
  const auto read = [&layout, &source, delimiter](std::string_view csv, bool here) {
    return run_text(csv, delimiter, layout, here ? &layout : nullptr, source);
  };
  const auto take = [&](const RunText& run) {
    header_read = header_read || run.records > 0 || run.refused_at;
    return writer.take(run);
  };
  auto written = for_each_run<RunText>(window, delimiter, chunking, [&header_read] { return !header_read; }, read,
                                       take);
  if (!written) return std::move(written).take_error();
  return writer.finish(layout);
}

}  // namespace

base::Result<StreamedTable> stream_delimited_table(const std::filesystem::path& source,
                                                   const std::filesystem::path& staging, char delimiter,
                                                   std::string_view target, const StreamChunking& chunking) {
  if (auto size_ok = guards::check_file_size(source, kMaxDelimitedBytes, "Delimited text"); !size_ok) {
    return std::move(size_ok).take_error();
  }
  Layout layout{.target = target};
  if (target == "md") {
    base::Result<std::size_t> widest = widest_row(source, delimiter, chunking);
    if (!widest) return std::move(widest).take_error();
    layout.columns = *widest;
  }
  base::Result<CsvWindow> window = CsvWindow::open(source, chunking.read_bytes);
  if (!window) return std::move(window).take_error();
  base::Result<OutputFile> out = OutputFile::open(staging);
  if (!out) return std::move(out).take_error();
  StreamWriter writer(*out, target);
  base::Result<StreamedTable> written = write_runs(*window, writer, layout, delimiter, source, chunking);
  if (!written) static_cast<void>(out->discard());
  return written;
}

}  // namespace qv::convert::richdoc
