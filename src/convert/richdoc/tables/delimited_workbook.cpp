#include "convert/richdoc/tables/delimited_workbook.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/number_parse.h"
#include "base/trim.h"
#include "convert/richdoc/tables/csv_reader.h"

namespace qv::convert::richdoc {
namespace {

std::optional<double> workbook_number(std::string_view field) {
  const std::optional<double> x = base::parse_f64(base::trim_white_space(field), {.allow_words = false});
  if (x && std::isfinite(*x)) return x;
  return std::nullopt;
}

}  // namespace

base::Result<XlsxMemoryWriter> build_delimited_workbook(const std::filesystem::path& source, std::string_view kind) {
  base::Result<CsvReader> reader = CsvReader::open(source, kind == "csv" ? ',' : '\t');
  if (!reader) return std::move(reader).take_error();
  XlsxMemoryWriter book;
  std::vector<std::string> fields;
  for (std::uint64_t row = 0;; ++row) {
    base::Result<bool> more = reader->next(fields);
    if (!more) return std::move(more).take_error();
    if (!*more) break;
    for (std::size_t col = 0; col < fields.size(); ++col) {
      const std::optional<double> number = workbook_number(fields[col]);
      base::Result<void> written = number ? book.number(row, col, *number) : book.text(row, col, fields[col]);
      if (!written) return std::move(written).take_error();
    }
  }
  return book;
}

}  // namespace qv::convert::richdoc
