// A delimited file as a one-sheet workbook held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "convert/richdoc/tables/csv_reader.h"
#include "convert/richdoc/tables/parallel_deflate.h"
#include "convert/richdoc/tables/xlsx_memory_writer.h"

namespace qv::convert::richdoc {

// The number cell a delimited field makes: a finite decimal in the trimmed field;
// "+5", "007" and "2e3" count, words do not.
std::optional<double> workbook_number(std::string_view field);

// Every record left in `reader` as one row of `book` from column A, a field by the rule
// above as a number cell, else as a text cell holding the field untrimmed. The first
// record lands in row `first_row`.
template <class Book>
base::Result<void> write_delimited_cells(CsvReader& reader, Book& book, std::uint64_t first_row = 0) {
  std::vector<std::string> fields;
  for (std::uint64_t row = first_row;; ++row) {
    base::Result<bool> more = reader.next(fields);
    if (!more) return std::move(more).take_error();
    if (!*more) return base::ok();
    for (std::size_t col = 0; col < fields.size(); ++col) {
      const std::optional<double> number = workbook_number(fields[col]);
      base::Result<void> written = number ? book.number(row, col, *number) : book.text(row, col, fields[col]);
      if (!written) return written;
    }
  }
}

// `kind` "csv" reads with the comma, anything else with the tab. Record r lands in row
// r + 1 from column A; a field whose trimmed text is a finite decimal ("+5", "007",
// "2e3") is a number cell, any other field a text cell holding the field untrimmed.
base::Result<XlsxMemoryWriter> build_delimited_workbook(const std::filesystem::path& source, std::string_view kind);

// How a whole delimited text is cut for its sheet: runs of whole records of at least
// `chunk_bytes`, each made into rows and deflated on one of up to `threads` threads. The
// cut depends on the text alone, so the bytes do not depend on the thread count.
struct SheetChunking {
  std::size_t chunk_bytes = 256 * 1024;
  std::size_t threads = 1;
  // The source is read this much at a time.
  std::size_t read_bytes = 4 * 1024 * 1024;
};

// The sheet part XlsxFileWriter makes of the file's records (an empty field leaves its
// cell blank), deflated and packed, written to `staging`. The first cell refused in row
// order gives the message, and then nothing is written.
base::Result<void> write_delimited_xlsx(const std::filesystem::path& source, const std::filesystem::path& staging,
                                        char delimiter, const SheetChunking& chunking);

}  // namespace qv::convert::richdoc
