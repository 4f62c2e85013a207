/*
 * Small tables are turned into CSV, Markdown, HTML and JSON, and the whole output is compared with
 * literal text, so any change of spacing or escaping shows up. The writers treat uneven rows
 * differently: CSV keeps their lengths, Markdown pads to the longest row, HTML pads to the header,
 * and JSON fills with null or drops the surplus.
 */
#include <gtest/gtest.h>

#include "../test_folder.h"
#include "convert/richdoc/tables/table_writers.h"

namespace qv::convert::richdoc {
namespace {

using convert::testing::read_file;
using convert::testing::TestFolder;
using convert::testing::write_file;

// Fixes the type as a 64-bit integer before the cell is made, so a bare literal can't pick another
// kind of number.
CellValue n(std::int64_t v) { return CellValue(v); }

TEST(TableToCsv, QuotesOnlyWhatMustBeQuotedAndKeepsRowLengths) {
  TestFolder dir;
  // Old content must be replaced, not added to.
  write_file(dir / "out.csv", "stale");
  const DataTable table = {{"a,b", "say \"hi\"", "two\nlines"}, {"tab\there", CellValue(), n(3)}, {CellValue(1.5)}};
  ASSERT_TRUE(table_to_csv(table, dir / "out.csv", ','));
  EXPECT_EQ(read_file(dir / "out.csv"), "\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\"\ntab\there,,3\n1.5\n");
  // Quoting follows the separator in use: "a,b" loses its quotes here, while "tab\there" gains
  // them.
  ASSERT_TRUE(table_to_csv(table, dir / "out.csv", '\t'));
  EXPECT_EQ(read_file(dir / "out.csv"), "a,b\t\"say \"\"hi\"\"\"\t\"two\nlines\"\n\"tab\there\"\t\t3\n1.5\n");
}

TEST(TableToMarkdown, EscapesAndPadsToTheLongestRow) {
  // The second row has four cells, so the header and the empty row are filled up to four. CR LF
  // and LF both become one <br>, but a lone CR is left alone.
  const DataTable table = {{"h1", "h2"}, {"a|b", "c\\d", "e\r\nf\ng", "h\ri"}, {}};
  EXPECT_EQ(table_to_markdown(table),
            "| h1 | h2 |  |  |\n"
            "| --- | --- | --- | --- |\n"
            "| a\\|b | c\\\\d | e<br>f<br>g | h\ri |\n"
            "|  |  |  |  |\n");
}

TEST(TableToHtml, WholePageEscapedAndPadded) {
  // The header sets the width at two: the short row gains a cell, and the longer one keeps its
  // third without widening the header. The title is the path's file name without its extension,
  // escaped.
  const DataTable table = {{"<b>", "x"}, {"1"}, {"a", "b", "c & d"}};
  EXPECT_EQ(table_to_html(table, "/tmp/<b>.csv"),
            "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>&lt;b&gt;</title>\n"
            "<style>table{border-collapse:collapse;font-family:system-ui,sans-serif}th,td{border:1px solid #ccc;"
            "padding:4px 10px;text-align:left}th{background:#f3f3f3}</style>\n</head>\n<body>\n<table>\n<thead>\n"
            "<tr><th>&lt;b&gt;</th><th>x</th></tr>\n</thead>\n<tbody>\n"
            "<tr><td>1</td><td></td></tr>\n"
            "<tr><td>a</td><td>b</td><td>c &amp; d</td></tr>\n"
            "</tbody>\n</table>\n</body>\n</html>\n");
  EXPECT_NE(table_to_html(table, "").find("<title>table</title>"), std::string::npos);
  EXPECT_EQ(escape_html_text("&<>\"'"), "&amp;&lt;&gt;&quot;'");
}

TEST(JsonColumnNames, BlankAndRepeatedHeaders) {
  EXPECT_EQ(json_column_names({CellValue(), "name", " name "}),
            (std::vector<std::string>{"column_1", "name", "name_2"}));
  // The suffix counts up until the name is free. The last header is "id_2", already given to the
  // second column, so it becomes "id_2_2".
  EXPECT_EQ(json_column_names({"id", "id", "id", "id_2"}), (std::vector<std::string>{"id", "id_2", "id_3", "id_2_2"}));
  EXPECT_EQ(json_column_names({n(7), true}), (std::vector<std::string>{"7", "true"}));
}

TEST(TableToJson, PrettyRecordsKeepTheCellTypes) {
  // The header has two names, so "dropped" has no key and is left out. The text "007" keeps its
  // quotes and zeros.
  const DataTable table = {{"id", "code"}, {n(1), "007", "dropped"}, {n(2)}};
  EXPECT_EQ(table_to_json(table),
            "[\n  {\n    \"id\": 1,\n    \"code\": \"007\"\n  },\n  {\n    \"id\": 2,\n    \"code\": null\n  }\n]");
  // A lone row is data, not a header over nothing.
  EXPECT_EQ(table_to_json({{"only", n(2)}}), "[\n  {\n    \"column_1\": \"only\",\n    \"column_2\": 2\n  }\n]");
  // A lone row with nothing in it makes no record.
  EXPECT_EQ(table_to_json({{CellValue(), CellValue()}}), "[]");
  const DataTable nested = {{"v"}, {CellValue::parse(R"([1,{"a":{}}])")}};
  EXPECT_EQ(table_to_json(nested), "[\n  {\n    \"v\": [\n      1,\n      {\n        \"a\": {}\n      }\n    ]\n  }\n]");
}

}  // namespace
}  // namespace qv::convert::richdoc
