#include "convert/richdoc/tables/delimited_workbook.h"

#include <cmath>
#include <optional>

#include "base/number_parse.h"
#include "base/trim.h"

namespace qv::convert::richdoc {

std::optional<double> workbook_number(std::string_view field) {
  const std::optional<double> x = base::parse_f64(base::trim_white_space(field), {.allow_words = false});
  if (x && std::isfinite(*x)) return x;
  return std::nullopt;
}

base::Result<XlsxMemoryWriter> build_delimited_workbook(const std::filesystem::path& source, std::string_view kind) {
  base::Result<CsvReader> reader = CsvReader::open(source, kind == "csv" ? ',' : '\t');
  if (!reader) return std::move(reader).take_error();
  XlsxMemoryWriter book;
  if (auto written = write_delimited_cells(*reader, book); !written) return std::move(written).take_error();
  return book;
}

}  // namespace qv::convert::richdoc
