// The writers that turn a DataTable into a target file. The CSV and XLSX writers write
// the output themselves; the others return text for one write. Text is UTF-8 with LF.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/xml_escape.h"
#include "convert/richdoc/tables/data_table.h"

namespace qv::convert::richdoc {

// Every row as one record, the header first; short rows stay short.
base::Result<void> table_to_csv(const DataTable& table, const std::filesystem::path& path, char delimiter);

// A pipe table as wide as the longest row.
std::string table_to_markdown(const DataTable& table);
std::string markdown_row(std::size_t columns, const TableRow& row);

// A whole page titled by the source file's name without its last extension.
std::string table_to_html(const DataTable& table, const std::filesystem::path& source);
// "&", "<", ">" and the double quote as entities; the apostrophe stays.
inline std::string escape_html_text(std::string_view text) { return base::escape_xml(text, {.quote = true}); }

// Trimmed header texts, "column_K" for blank ones, "_2", "_3", ... against repeats.
std::vector<std::string> json_column_names(const TableRow& header);
// A pretty array of one object per data row, two blanks per level. A table of one row
// that holds a value has no header: that row is the one record, its columns named
// "column_K" (`kLoneRowNote` tells the user).
std::string table_to_json(const DataTable& table);
bool json_lone_row(const DataTable& table);
std::string lone_row_json(const TableRow& row);
inline constexpr std::string_view kLoneRowNote =
    "The table has a single row: it was kept as a record, its columns named column_1, column_2 and so on";

// The pieces of the Markdown, HTML and JSON texts above, for writers that go a row at a
// time and never hold the table: joined in order they are those texts.
std::string markdown_rule(std::size_t columns);
// The page up to the first data row.
std::string html_table_start(const TableRow& header, const std::filesystem::path& source);
void append_html_row(std::string& out, const TableRow& row, std::size_t header_width);
inline constexpr std::string_view kHtmlTableEnd = "</tbody>\n</table>\n</body>\n</html>\n";
// One data row as the array's element; "[" before the first and "\n]" after the last
// (or "[]" for none) are the caller's.
void append_json_record(std::string& out, const std::vector<std::string>& names, const TableRow& row, bool first);

// One sheet "Sheet1": nulls blank, booleans and numbers typed, everything else text.
base::Result<void> table_to_xlsx(const DataTable& table, const std::filesystem::path& path);

}  // namespace qv::convert::richdoc
