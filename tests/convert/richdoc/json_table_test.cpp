/*
 * Checks how JSON text becomes a table of rows, what is refused on the way, and how the finished
 * table is written as Markdown and HTML. The table tests put the text in a file and read it from
 * there, so byte order marks and the UTF-8 check are covered along with the parsing. Whole tables
 * are compared as compact JSON, which tells a null cell from an empty one and a number from its
 * text. One test calls the parser directly and holds it to the result of the JSON library. The
 * limits on nesting, records and columns are crossed with generated input.
 */
#include <gtest/gtest.h>

#include "../test_folder.h"
#include "convert/richdoc/tables/table_readers.h"
#include "convert/richdoc/tables/table_writers.h"

namespace qv::convert::richdoc {
namespace {

using convert::testing::TestFolder;
using convert::testing::write_file;

// The folder exists for this one call, so the tests share no files.
base::Result<DataTable> read_json_text(const std::string& text) {
  TestFolder dir;
  write_file(dir / "in.json", text);
  return read_json_table(dir / "in.json");
}

// The table as compact JSON rows, for comparing whole tables at a glance.
std::string rows_of(const DataTable& table) {
  // Made as an array from the start: a default value is null, and an empty table would then print
  // as null instead of [].
  CellValue rows = CellValue::array();
  for (const TableRow& row : table) {
    CellValue r = CellValue::array();
    for (const CellValue& cell : row) r.push_back(cell);
    rows.push_back(r);
  }
  return rows.dump();
}

TEST(JsonTable, RecordsBecomeRows) {
  struct Case {
    std::string json;
    std::string rows;
  };
  // For records the first row is the header: keys in the order first met, with null where a record
  // lacks one. A lone list inside an object is unwrapped if it holds records, while [1,2] stays a
  // cell as JSON text. Nested objects become dotted names, an empty one the text {}. Arrays of
  // arrays get no header, and a bare value goes under the column value. When a nested and a
  // literal a.b collide, the first value, 1, stays.
  const Case cases[] = {
      {R"([{"x":1},{"y":2}])", R"([["x","y"],[1,null],[null,2]])"},
      {R"({"items":[{"a":1},{"a":2}]})", R"([["a"],[1],[2]])"},
      {R"({"a":1,"b":[1,2]})", R"([["a","b"],[1,"[1,2]"]])"},
      {R"([{"a":{"b":1,"c":{}}}])", R"([["a.b","a.c"],[1,"{}"]])"},
      {R"([[1,2],[3]])", R"([[1,2],[3]])"},
      {R"([[1,[2,{"k":3}]]])", R"([[1,[2,{"k":3}]]])"},
      {R"([1,{"a":2}])", R"([["value","a"],[1,null],[null,2]])"},
      {"42", R"([["value"],[42]])"},
      {"{}", R"([[""],["{}"]])"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF[{\"k\":\"v\"}]", R"([["k"],["v"]])"},
      {R"([{"a":{"b":1},"a.b":2}])", R"([["a.b"],[1]])"},
  };
  for (const Case& c : cases) {
    base::Result<DataTable> table = read_json_text(c.json);
    ASSERT_TRUE(table) << c.json << ": " << table.error();
    EXPECT_EQ(rows_of(*table), c.rows) << c.json;
  }
}

TEST(JsonTable, Refusals) {
  struct Case {
    std::string json;
    std::string message;
  };
  // An empty list is refused on its own and inside an object alike. The last case has a byte that
  // cannot occur in UTF-8, and it is reported as an encoding problem, not as bad JSON.
  const Case cases[] = {
      {"[]", "This JSON has no records to convert."},
      {R"({"rows":[]})", "This JSON has no records to convert."},
      {"\xFF[]", "The file is not valid UTF-8 text."},
  };
  for (const Case& c : cases) {
    base::Result<DataTable> table = read_json_text(c.json);
    ASSERT_FALSE(table) << c.json;
    EXPECT_EQ(table.error(), c.message);
  }
  base::Result<DataTable> broken = read_json_text("[1,");
  ASSERT_FALSE(broken);
  // The text has three characters. The parser misses something at the end, so the error points one
  // column past the last.
  EXPECT_EQ(broken.error(), "Not valid JSON: line 1, column 4.");
}

TEST(JsonTable, DeepFlatteningStopsAtDepthTwentyOne) {
  std::string json = R"({"v":1})";
  // Wraps the innermost object 22 times, one level more than flattening follows.
  for (int i = 0; i < 22; ++i) json = R"({"k":)" + json + "}";
  base::Result<DataTable> table = read_json_text(json);
  ASSERT_TRUE(table) << table.error();
  std::string key = "k";
  // Adds 20 parts to the first, so the column name has 21.
  for (int i = 1; i < 21; ++i) key += ".k";
  EXPECT_EQ((*table)[0][0], key);
  // The 22nd k is not turned into a name: what remains below the 21st is kept as JSON text in the
  // cell, so no data is lost.
  EXPECT_EQ((*table)[1][0], R"({"k":{"v":1}})");
}

TEST(JsonTable, NestingPastTheLimitIsRefusedBeforeParsing) {
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  base::Result<DataTable> table = read_json_text(deep);
  ASSERT_FALSE(table);
  EXPECT_EQ(table.error(), "JSON nests deeper than 256 levels, exceeding the safety limit.");
  // Brackets inside strings are text, not nesting.
  EXPECT_TRUE(read_json_text(R"([{"a":")" + std::string(1000, '[') + R"("}])"));
  // Exactly 256 levels still pass, so the limit is inclusive.
  EXPECT_TRUE(read_json_text(std::string(256, '[') + std::string(256, ']')));
}

TEST(JsonTable, RecordAndColumnLimits) {
  std::string many = "[";
  // The loop includes its upper bound, which makes 200,001 records, one over the limit.
  for (int i = 0; i <= 200'000; ++i) many += i == 0 ? "1" : ",1";
  many += "]";
  base::Result<DataTable> table = read_json_text(many);
  ASSERT_FALSE(table);
  EXPECT_EQ(table.error(), "JSON contains 200001 records, exceeding the safety limit of 200000 records.");

  std::string wide = "{";
  // Again one too many: c0 to c2000 are 2,001 keys of a single record, and each would be a column.
  for (int i = 0; i <= 2000; ++i) wide += (i == 0 ? "\"c" : ",\"c") + std::to_string(i) + "\":1";
  wide += "}";
  table = read_json_text(wide);
  ASSERT_FALSE(table);
  EXPECT_EQ(table.error(), "JSON generates more than 2000 distinct columns, exceeding the safety limit.");
}

// The same value, members in the same order, as the library's own parser builds.
TEST(JsonText, ParsesAsTheLibraryDoes) {
  // The 40 members use just 30 names, so k0 to k9 come twice, and the closing part names k3 a
  // third time with a nested object that repeats a key too.
  std::string wide = "{";
  for (int i = 0; i < 40; ++i) wide += "\"k" + std::to_string(i % 30) + "\":" + std::to_string(i) + ",";
  wide += R"("k3":{"x":[1,{"x":2,"x":3}]}})";
  // Repeated keys at several depths, the largest unsigned 64-bit integer, which a signed type
  // could not hold, an escape, and white space around the value.
  const std::string cases[] = {
      R"({"b":1,"a":2,"b":3})",
      R"([{"z":null,"y":true},[],{},"s\u00e9\n",-5,18446744073709551615,1.5e300])",
      R"({"a":{"a":{"a":1,"a":[2]}}})",
      wide,
      " [1, 2 ]\n",
  };
  for (const std::string& text : cases) {
    base::Result<CellValue> ours = parse_json_text(text);
    ASSERT_TRUE(ours) << text << ": " << ours.error();
    const CellValue theirs = CellValue::parse(text);
    EXPECT_EQ(*ours, theirs) << text;
    // The printed form is compared as well because the library calls 1 and 1.0 equal, while their
    // printed forms differ.
    EXPECT_EQ(ours->dump(), theirs.dump()) << text;
  }
  base::Result<CellValue> trailing = parse_json_text("[1] 2");
  ASSERT_FALSE(trailing);
  // The value ends after the bracket, so the error points at the 2 in column 5.
  EXPECT_EQ(trailing.error(), "Not valid JSON: line 1, column 5.");
}

// An object of a great many keys is a cell of an array record: it is read whole, each
// key found through the index (a walk over the members made this n²).
TEST(JsonTable, AnObjectOfManyKeysIsReadWhole) {
  constexpr int kKeys = 100'000;
  // The object sits inside an array record, so it stays one cell. As a record it would be
  // flattened and run into the column limit.
  std::string json = "[[{";
  for (int i = 0; i < kKeys; ++i) json += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  json += R"("k7":"last"}]])";
  base::Result<DataTable> table = read_json_text(json);
  ASSERT_TRUE(table) << table.error();
  const CellValue& object = (*table)[0][0];
  // The repeated k7 adds no member.
  ASSERT_EQ(object.size(), std::size_t{kKeys});
  EXPECT_EQ(object.begin().key(), "k0");
  // The repeated key also keeps its first position, so the last member is still k99999 and not k7.
  EXPECT_EQ((--object.end()).key(), "k" + std::to_string(kKeys - 1));
  EXPECT_EQ(object.at("k7"), "last");
}

TEST(JsonTable, FlattenedRecordsAsMarkdownAndHtml) {
  base::Result<DataTable> table =
      read_json_text(R"([{"user":{"name":"Ann|B","tags":["x"]},"n":1.5},{"user":{"name":"<b>\"C\"</b>"},"ok":true}])");
  ASSERT_TRUE(table) << table.error();
  // The bar is escaped because it would end the cell, and the angle bracket because Markdown lets
  // HTML through. Quotes stay as they are, and a missing value is an empty cell.
  EXPECT_EQ(table_to_markdown(*table),
            "| user.name | user.tags | n | ok |\n"
            "| --- | --- | --- | --- |\n"
            "| Ann\\|B | [\"x\"] | 1.5 |  |\n"
            "| \\<b>\"C\"\\</b> |  |  | true |\n");
  const std::string html = table_to_html(*table, "/data/people.v2.json");
  // The title is the file name without its folder and last extension, so the .v2 stays.
  EXPECT_NE(html.find("<title>people.v2</title>"), std::string::npos);
  EXPECT_NE(html.find("<tr><th>user.name</th><th>user.tags</th><th>n</th><th>ok</th></tr>\n"), std::string::npos);
  // HTML has its own escapes: the bar is plain text here, while quotes and angle brackets become
  // entities.
  EXPECT_NE(html.find("<tr><td>Ann|B</td><td>[&quot;x&quot;]</td><td>1.5</td><td></td></tr>\n"), std::string::npos);
  EXPECT_NE(html.find("<tr><td>&lt;b&gt;&quot;C&quot;&lt;/b&gt;</td><td></td><td></td><td>true</td></tr>\n"),
            std::string::npos);
}

}  // namespace
}  // namespace qv::convert::richdoc
