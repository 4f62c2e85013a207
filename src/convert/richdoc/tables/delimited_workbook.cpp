/*
 * Makes a one-sheet workbook from delimited text, either cell by cell in memory or as a deflated
 * sheet built by parallel jobs. In the parallel path one thread cuts the text into runs of whole
 * records, jobs turn each run into sheet XML and deflate it, and the same thread joins the pieces
 * in row order. Both paths share write_delimited_cells, so a field is judged a number by the same
 * rule.
 */
#include "convert/richdoc/tables/delimited_workbook.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "base/number_parse.h"
#include "base/trim.h"
#include "convert/ordered_jobs.h"
#include "convert/richdoc/tables/csv_window.h"
#include "platform/long_path.h"
#include "platform/sys_error.h"
#include "platform/unique_fd.h"

namespace qv::convert::richdoc {
namespace {

// White space of any kind starts with one of these bytes or a byte past ASCII.
bool may_start_or_end_white_space(char c) {
  // Where char is signed, a lead byte such as 0xC2 would be negative and fail the test for bytes
  // past ASCII.
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || u == ' ' || (u >= 0x09 && u <= 0x0D);
}

std::string_view trimmed(std::string_view field) {
  // Emptiness is tested first because front and back need at least one byte. When both end bytes
  // are plain, trimming could remove nothing and the call is spared.
  if (field.empty() || may_start_or_end_white_space(field.front()) || may_start_or_end_white_space(field.back())) {
    return base::trim_white_space(field);
  }
  return field;
}

bool may_start_number(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }

// Cells as XlsxFileWriter takes them, into one run of rows.
struct ChunkCells {
  SheetDataXml& cells;
  base::Result<void> number(std::uint64_t row, std::uint64_t col, double value) { return cells.number(row, col, value); }
  base::Result<void> text(std::uint64_t row, std::uint64_t col, std::string_view value) {
    // An empty field still goes through the cell writer, as a skip at its row and column, rather
    // than becoming a text cell.
    if (value.empty()) return cells.skip(row, col);
    return cells.text(row, col, value);
  }
};

using Piece = ParallelDeflater::Piece;

struct Chunk {
  std::shared_ptr<const std::string> csv;
  std::uint64_t first_row = 0;
  bool first = false;
  bool last = false;
};

// A plain value rather than a Result, which g++ 12 misreads inside a future.
struct ChunkPiece {
  Piece piece;
  std::optional<std::string> error;
};

ChunkPiece chunk_piece(const Chunk& chunk, char delimiter) {
  SheetDataXml cells;
  if (chunk.first) cells.xml = sheet_xml_head();
  // The XML of the bench's mix runs about five times the CSV.
  cells.xml.reserve(cells.xml.size() + chunk.csv->size() * 6);
  // The reader works over the chunk's own text, and numbering starts at first_row, so a run needs
  // nothing from the runs before it.
  CsvReader reader = CsvReader::over(*chunk.csv, delimiter);
  ChunkCells book{cells};
  if (auto written = write_delimited_cells(reader, book, chunk.first_row); !written) {
    return {.piece = {}, .error = written.error()};
  }
  cells.xml += cells.row_end();
  if (chunk.last) cells.xml += kSheetXmlEnd;
  // Only the last run's piece is marked as the end, since the joined pieces form one deflate
  // stream.
  return {.piece = ParallelDeflater::deflate_piece(cells.xml, kSheetDeflateLevel, chunk.last), .error = {}};
}

}  // namespace

std::optional<double> workbook_number(std::string_view field) {
  const std::string_view t = trimmed(field);
  // A cheap first-byte test keeps ordinary words away from the parser. "-inf" gets past it, but
  // can't become a number cell, because the value must also be finite.
  if (t.empty() || !may_start_number(t.front())) return std::nullopt;
  const std::optional<double> x = base::parse_f64(t, {.allow_words = false});
  if (x && std::isfinite(*x)) return x;
  return std::nullopt;
}

base::Result<XlsxMemoryWriter> build_delimited_workbook(const std::filesystem::path& source, std::string_view kind) {
  base::Result<CsvReader> reader = CsvReader::open(source, kind == "csv" ? ',' : '\t');
  if (!reader) return std::move(reader).take_error();
  XlsxMemoryWriter book;
  // Here the book gets empty fields through its text call, without the skip that ChunkCells puts
  // in between.
  if (auto written = write_delimited_cells(*reader, book); !written) return std::move(written).take_error();
  return book;
}

namespace {

base::Result<DeflatedData> deflated_delimited_sheet(CsvWindow& window, char delimiter, const SheetChunking& chunking) {
  DeflatedData sheet;
  OrderedJobs<ChunkPiece> jobs(chunking.threads);
  // Takes one finished piece and appends it to the sheet; false means that none was ready. Pieces
  // must be joined oldest first, both to keep the rows in order and to make the earliest refused
  // run give the message.
  const auto take_oldest = [&](bool wait) -> base::Result<bool> {
    std::optional<ChunkPiece> chunk = jobs.take(wait);
    if (!chunk) return false;
    if (chunk->error) return base::fail(std::move(*chunk->error));
    if (auto joined = ParallelDeflater::append(sheet, chunk->piece); !joined) return std::move(joined).take_error();
    return true;
  };
  // Cutting needs only the quote state, so it runs ahead of the rows on this thread.
  Chunk chunk{.first = true};
  // The byte order mark is looked for once, with its three bytes in hand.
  while (window.text().size() < 3 && !window.complete()) {
    if (auto read = window.read_more(); !read) return std::move(read).take_error();
  }
  window.consume(csv_bom_length(window.text()));
  while (!chunk.last) {
    const CsvRecordRun run = csv_record_run(window.text(), 0, chunking.chunk_bytes, delimiter);
    // A run that reaches the window's end may go on past it: only the file's end is sure.
    if (run.end == window.text().size() && !window.complete()) {
      // Nothing has been consumed yet, so the cut is worked out again from the same start over the
      // longer text, and a record is not split at a read boundary.
      if (auto read = window.read_more(); !read) return std::move(read).take_error();
      continue;
    }
    // The job gets its own copy of the text because the window moves on while the job runs; the
    // shared pointer keeps copies of the chunk cheap.
    chunk.csv = std::make_shared<const std::string>(window.text().substr(0, run.end));
    // Must be settled before consume changes the window's text. An empty file gives a single run
    // that is both first and last, so the sheet still gets its head and its end.
    chunk.last = run.end == window.text().size();
    window.consume(run.end);
    // Waiting here while the queue is full bounds how many runs are held in memory.
    while (jobs.full()) {
      if (auto taken = take_oldest(true); !taken) return std::move(taken).take_error();
    }
    // The chunk is captured by value since this loop goes on to change it for the next run.
    jobs.run([chunk, delimiter] { return chunk_piece(chunk, delimiter); });
    // Collects whatever has finished without waiting, so that pieces don't pile up and a refusal
    // stops the cutting early.
    for (;;) {
      base::Result<bool> taken = take_oldest(false);
      if (!taken) return std::move(taken).take_error();
      if (!*taken) break;
    }
    // If the first run holds 1000 records from row 0, the second starts at row 1000. The count
    // must agree with what the job's reader yields, or rows would overlap or leave gaps.
    chunk.first_row += run.records;
    chunk.first = false;
  }
  while (!jobs.empty()) {
    if (auto taken = take_oldest(true); !taken) return std::move(taken).take_error();
  }
  return sheet;
}

}  // namespace

base::Result<void> write_delimited_xlsx(const std::filesystem::path& source, const std::filesystem::path& staging,
                                        char delimiter, const SheetChunking& chunking) {
  // The window lives only inside this lambda, so it is gone before the package is written, and a
  // failure returns before staging is touched.
  base::Result<DeflatedData> sheet = [&]() -> base::Result<DeflatedData> {
    base::Result<CsvWindow> window = CsvWindow::open(source, chunking.read_bytes);
    if (!window) return std::move(window).take_error();
    return deflated_delimited_sheet(*window, delimiter, chunking);
  }();
  if (!sheet) return std::move(sheet).take_error();
  return save_sheet_package(staging, std::move(*sheet));
}

}  // namespace qv::convert::richdoc
