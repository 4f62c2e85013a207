/*
 * Produces delimited records along two paths: write_record and write_field send them to the output
 * file and stop at the first failed write, while append_record and append_field build the same
 * bytes in a string and cannot report an error. The quoting rule is written out in both, so a
 * change to one must be made in the other.
 */
#include "convert/richdoc/tables/csv_writer.h"

namespace qv::convert::richdoc {

base::Result<CsvWriter> CsvWriter::open(const std::filesystem::path& path, char delimiter, bool readable) {
  base::Result<OutputFile> out = OutputFile::open(path, readable);
  if (!out) return std::move(out).take_error();
  return CsvWriter(std::move(out).value(), delimiter);
}

base::Result<void> CsvWriter::write_field(std::string_view field) {
  // The view takes four characters and leaves out the closing zero, so a zero byte in a field does
  // not force quotes.
  const char specials[] = {delimiter_, '"', '\r', '\n', '\0'};
  if (field.find_first_of(std::string_view(specials, 4)) == std::string_view::npos) return out_.write(field);
  if (auto w = out_.write('"'); !w) return w;
  std::size_t start = 0;
  // Each piece is copied up to and including its quote, then a second quote follows: a"b goes out
  // as "a"" and then b".
  for (std::size_t quote = field.find('"'); quote != std::string_view::npos; quote = field.find('"', start)) {
    if (auto w = out_.write(field.substr(start, quote + 1 - start)); !w) return w;
    if (auto w = out_.write('"'); !w) return w;
    start = quote + 1;
  }
  // What follows the last quote, or the whole field when it holds none.
  if (auto w = out_.write(field.substr(start)); !w) return w;
  return out_.write('"');
}

void CsvWriter::append_field(std::string& out, std::string_view field, char delimiter) {
  // No early exit: the loop stays branch-free and the compiler can widen it.
  bool special = false;
  for (const char c : field) special |= (c == delimiter) | (c == '"') | (c == '\r') | (c == '\n');
  if (!special) {
    out += field;
    return;
  }
  out += '"';
  std::size_t start = 0;
  for (std::size_t quote = field.find('"'); quote != std::string_view::npos; quote = field.find('"', start)) {
    out.append(field, start, quote + 1 - start);
    out += '"';
    start = quote + 1;
  }
  out.append(field, start);
  out += '"';
}

// Delimiters go between fields only, and an empty span still adds the LF.
void CsvWriter::append_record(std::string& out, std::span<const std::string_view> fields, char delimiter) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += delimiter;
    append_field(out, fields[i], delimiter);
  }
  out += '\n';
}

base::Result<void> CsvWriter::write_record(std::span<const std::string_view> fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) {
      if (auto w = out_.write(delimiter_); !w) return w;
    }
    if (auto w = write_field(fields[i]); !w) return w;
  }
  return out_.write('\n');
}

base::Result<void> CsvWriter::write_record(std::span<const std::string> fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) {
      if (auto w = out_.write(delimiter_); !w) return w;
    }
    if (auto w = write_field(fields[i]); !w) return w;
  }
  return out_.write('\n');
}

}  // namespace qv::convert::richdoc
