/*
 * Renders a DataTable as Markdown, HTML or JSON text, taking the first row as the header. The
 * functions for a whole table are joined from the same row-level pieces that are offered to
 * row-at-a-time writers, so a change to a piece shows in both. Rows may differ in length: cell_at
 * supplies a null where a row is short. JSON alone makes an exception of a table whose single row
 * holds a value, which becomes a record instead of a header.
 */
#include <algorithm>
#include <set>

#include "base/trim.h"
#include "base/utf8.h"
#include "convert/richdoc/tables/cell_value.h"
#include "convert/richdoc/tables/table_writers.h"

namespace qv::convert::richdoc {
namespace {

const CellValue kEmptyCell;

const CellValue& cell_at(const TableRow& row, std::size_t index) {
  return index < row.size() ? row[index] : kEmptyCell;
}

// The search resumes after the inserted text, so a replacement that contains `from`, as in
// doubling a backslash, is not matched again. `from` must not be empty: it would match at each
// position and the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

std::string markdown_cell(const CellValue& value) {
  std::string text = cell_text(value);
  // Backslashes go first, because the next steps add their own. "a|b" becomes "a\|b"; doubling
  // afterwards would make it "a\\|b", where the pipe is no longer escaped and splits the cell.
  replace_all(text, "\\", "\\\\");
  replace_all(text, "|", "\\|");
  // As in document text: a cell's "<" never opens HTML that a viewer would run.
  replace_all(text, "<", "\\<");
  // The pair goes before the single "\n", which would otherwise leave a stray "\r" behind. Both
  // come after the "<" step, or the inserted tags would be escaped as well.
  replace_all(text, "\r\n", "<br>");
  replace_all(text, "\n", "<br>");
  return text;
}

std::string page_title(const std::filesystem::path& source) {
  const std::string stem = source.filename().stem().string();
  // A file name can hold bytes that are not UTF-8, while the page declares itself UTF-8, so such a
  // name gives way to a fixed title.
  if (stem.empty() || !base::is_valid_utf8(stem)) return "table";
  return stem;
}

}  // namespace

// `columns` sets the width, not the row: a shorter row is filled up with nulls and a longer one is
// cut, so the caller passes the widest row's length.
std::string markdown_row(std::size_t columns, const TableRow& row) {
  std::string line = "| ";
  for (std::size_t i = 0; i < columns; ++i) {
    if (i > 0) line += " | ";
    line += markdown_cell(cell_at(row, i));
  }
  line += " |\n";
  return line;
}

// Two columns give "| --- | --- |". A pipe table needs this line directly after its header.
std::string markdown_rule(std::size_t columns) {
  std::string out = "|";
  for (std::size_t i = 0; i < columns; ++i) {
    if (i > 0) out += '|';
    out += " --- ";
  }
  out += "|\n";
  return out;
}

std::string table_to_markdown(const DataTable& table) {
  std::size_t columns = 0;
  for (const TableRow& row : table) columns = std::max(columns, row.size());
  std::string out;
  if (table.empty()) return out;
  out += markdown_row(columns, table.front());
  out += markdown_rule(columns);
  for (std::size_t r = 1; r < table.size(); ++r) out += markdown_row(columns, table[r]);
  return out;
}

std::string html_table_start(const TableRow& header, const std::filesystem::path& source) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
      escape_html_text(page_title(source)) +
      "</title>\n<style>table{border-collapse:collapse;font-family:system-ui,sans-serif}th,td{border:1px solid "
      "#ccc;padding:4px 10px;text-align:left}th{background:#f3f3f3}</style>\n</head>\n<body>\n<table>\n<thead>\n<tr>";
  for (const CellValue& cell : header) {
    out += "<th>";
    out += escape_html_text(cell_text(cell));
    out += "</th>";
  }
  out += "</tr>\n</thead>\n<tbody>\n";
  return out;
}

// A row shorter than the header is padded to its width, and a longer one keeps its extra cells:
// under a header of 3, rows of 1 and 5 cells come out with 3 and 5.
void append_html_row(std::string& out, const TableRow& row, std::size_t header_width) {
  out += "<tr>";
  const std::size_t width = std::max(header_width, row.size());
  for (std::size_t i = 0; i < width; ++i) {
    out += "<td>";
    out += escape_html_text(cell_text(cell_at(row, i)));
    out += "</td>";
  }
  out += "</tr>\n";
}

std::string table_to_html(const DataTable& table, const std::filesystem::path& source) {
  // An empty table still gives a complete page, with a header row that has no cells.
  static const TableRow kNoRow;
  const TableRow& header = table.empty() ? kNoRow : table.front();
  std::string out = html_table_start(header, source);
  for (std::size_t r = 1; r < table.size(); ++r) append_html_row(out, table[r], header.size());
  out += kHtmlTableEnd;
  return out;
}

std::vector<std::string> json_column_names(const TableRow& header) {
  std::vector<std::string> names;
  std::set<std::string, std::less<>> taken;
  names.reserve(header.size());
  for (std::size_t k = 0; k < header.size(); ++k) {
    const std::string text = cell_text(header[k]);
    std::string stem(base::trim_white_space(text));
    if (stem.empty()) stem = "column_" + std::to_string(k + 1);
    std::string name = stem;
    // `taken` holds the finished names, so a suffixed name is also checked against earlier ones:
    // "a", "a", "a_2" become "a", "a_2", "a_2_2".
    for (std::size_t m = 2; taken.contains(name); ++m) name = stem + "_" + std::to_string(m);
    taken.insert(name);
    names.push_back(std::move(name));
  }
  return names;
}

void append_json_record(std::string& out, const std::vector<std::string>& names, const TableRow& row, bool first) {
  CellValue record = CellValue::object();
  // The names are unique, so the members go in without the object's search for each
  // key, which made a row of n columns cost n².
  auto& members = static_cast<CellValue::object_t::Container&>(*record.get_ptr<CellValue::object_t*>());
  members.reserve(names.size());
  // The names decide the members: a short row gets nulls for the rest, and a cell beyond the last
  // name has no key to go under.
  for (std::size_t c = 0; c < names.size(); ++c) members.emplace_back(names[c], cell_at(row, c));
  // Bytes that are not valid UTF-8 are replaced here; the default handler would throw.
  const std::string text = record.dump(2, ' ', false, CellValue::error_handler_t::replace);
  // The separator goes before each record, so no comma is left after the last.
  out += first ? "\n  " : ",\n  ";
  // The writer escapes line breaks inside strings, so every raw one starts a new line.
  for (const char c : text) {
    out += c;
    if (c == '\n') out += "  ";
  }
}

bool json_lone_row(const DataTable& table) {
  return table.size() == 1 && std::any_of(table[0].begin(), table[0].end(), [](const CellValue& c) { return !c.is_null(); });
}

std::string lone_row_json(const TableRow& row) {
  std::string out = "[";
  // A row of nulls as wide as the real one stands in for the header, so each name falls back to
  // its number: column_1, column_2 and so on.
  append_json_record(out, json_column_names(TableRow(row.size())), row, true);
  out += "\n]";
  return out;
}

std::string table_to_json(const DataTable& table) {
  // Has to come before the size test, which would answer "[]" for the lone row. A single row of
  // nulls does end there.
  if (json_lone_row(table)) return lone_row_json(table[0]);
  if (table.size() < 2) return "[]";
  // One record at a time, so that the cells are not copied into a second whole document.
  const std::vector<std::string> names = json_column_names(table.front());
  std::string out = "[";
  for (std::size_t r = 1; r < table.size(); ++r) append_json_record(out, names, table[r], r == 1);
  out += "\n]";
  return out;
}

}  // namespace qv::convert::richdoc
