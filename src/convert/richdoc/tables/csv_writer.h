// Writes delimited records: a field is quoted only when it holds the delimiter, a double
// quote, a CR or a LF, inner quotes doubled; each record ends with one LF.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "convert/richdoc/tables/output_file.h"

namespace qv::convert::richdoc {

class CsvWriter {
 public:
  static base::Result<CsvWriter> open(const std::filesystem::path& path, char delimiter, bool readable = false);

  // One record; the fields may be any number.
  base::Result<void> write_record(std::span<const std::string> fields);
  base::Result<void> write_record(std::span<const std::string_view> fields);
  // Appends one record to `out` as write_record writes it.
  static void append_record(std::string& out, std::span<const std::string_view> fields, char delimiter);
  // Appends one field of such a record, quoted when it needs to be.
  static void append_field(std::string& out, std::string_view field, char delimiter);
  base::Result<void> finish() { return out_.finish(); }
  OutputFile& file() { return out_; }
  char delimiter() const { return delimiter_; }

 private:
  CsvWriter(OutputFile out, char delimiter) : out_(std::move(out)), delimiter_(delimiter) {}
  base::Result<void> write_field(std::string_view field);

  OutputFile out_;
  char delimiter_;
};

}  // namespace qv::convert::richdoc
