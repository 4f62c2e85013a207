// DOCX to XLSX: every top-level table of the body becomes a worksheet.
#include <cmath>
#include <optional>

#include "base/number_parse.h"
#include "convert/converters.h"
#include "convert/common/message.h"
#include "convert/richdoc/docs/docx_text.h"
#include "convert/richdoc/docs/entry_text.h"
#include "convert/richdoc/docs/xlsx_book.h"

namespace qv::convert::richdoc {
namespace {

// Infinities and not-a-number are refused, so a cell that parses to one is written as its text.
std::optional<double> finite_number(std::string_view text) {
  const std::optional<double> value = base::parse_f64(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// Row and column count from 0. Rows may differ in length, since each is walked to its own size.
// The first failed cell ends the table.
base::Result<void> write_table(XlsxBook& book, const TextTable& table) {
  for (std::size_t r = 0; r < table.size(); ++r) {
    for (std::size_t c = 0; c < table[r].size(); ++c) {
      const std::string& text = table[r][c];
      const std::optional<double> number = finite_number(text);
      base::Result<void> written = number ? book.number(r, c, *number) : book.text(r, c, text);
      if (!written) return written;
    }
  }
  return base::ok();
}

// Cells arrive trimmed, so one holding only white space counts as empty.
bool holds_text(const std::vector<TextTable>& tables) {
  for (const TextTable& table : tables) {
    for (const TextRow& row : table) {
      for (const std::string& cell : row) {
        if (!cell.empty()) return true;
      }
    }
  }
  return false;
}

}  // namespace
}  // namespace qv::convert::richdoc

namespace qv::convert {

// Both checks on the tables come before the book is created, so a document with nothing to convert
// fails before the staging path is used.
base::Result<void> docx_tables_to_xlsx(const path& source, const path& staging) {
  base::Result<std::string> body = richdoc::read_docx_body_checked(source);
  if (!body) return std::move(body).take_error();
  base::Result<std::vector<richdoc::TextTable>> tables = richdoc::docx_body_tables(*body);
  if (!tables) return std::move(tables).take_error();
  if (tables->empty()) return base::fail("No tables found in this Word document to convert to Excel.");
  if (!richdoc::holds_text(*tables)) return base::fail("The tables of this Word document hold no text to convert to Excel.");
  base::Result<richdoc::XlsxBook> book = richdoc::XlsxBook::create(staging);
  if (!book) return std::move(book).take_error();
  for (std::size_t k = 0; k < tables->size(); ++k) {
    // A single table gets "Sheet1"; three get "Table 1" to "Table 3".
    const std::string name = tables->size() == 1 ? std::string("Sheet1") : message("Table {}", k + 1);
    // The sheet is added before its cells, as write_table names no sheet itself.
    if (auto added = book->add_sheet(name); !added) return added;
    if (auto written = richdoc::write_table(*book, (*tables)[k]); !written) return written;
  }
  // Reached only when every table was written in full.
  return book->save();
}

}  // namespace qv::convert
