// The records of a delimited file typed into rows one at a time, with the limits and
// messages of read_delimited_table.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "convert/richdoc/tables/csv_reader.h"
#include "convert/richdoc/tables/data_table.h"

namespace qv::convert::richdoc {

class DelimitedRows {
 public:
  // After the size guard.
  static base::Result<DelimitedRows> open(const std::filesystem::path& path, char delimiter);

  // The next record as a row; false at the end.
  base::Result<bool> next(TableRow& row);

 private:
  explicit DelimitedRows(CsvReader reader) : reader_(std::move(reader)) {}
  base::Result<bool> read();

  CsvReader reader_;
  std::vector<std::string> fields_;
  std::size_t rows_ = 0;
};

}  // namespace qv::convert::richdoc
