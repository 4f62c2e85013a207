/*
 * Checks three uses of delimited text on small files in temporary folders: splitting it into
 * records, reading it as a table of typed cells, and rewriting it with the other delimiter.
 * CsvReader yields plain strings, one record per call, until it reports the end. The table types
 * its cells and limits rows and columns, while the rewriting keeps each field's text and changes
 * only delimiters and quoting.
 */
#include <gtest/gtest.h>

#include "../test_folder.h"
#include "convert/converters.h"
#include "convert/richdoc/tables/csv_reader.h"
#include "convert/richdoc/tables/table_readers.h"

namespace qv::convert::richdoc {
namespace {

using convert::testing::read_file;
using convert::testing::TestFolder;
using convert::testing::write_file;
using Records = std::vector<std::vector<std::string>>;

// Collects the records until next gives false at the end or fails. The same vector is handed to
// each call, so its contents are copied into the result before the next one.
Records read_records(const std::filesystem::path& file, char delimiter) {
  base::Result<CsvReader> reader = CsvReader::open(file, delimiter);
  EXPECT_TRUE(reader) << reader.error();
  Records out;
  std::vector<std::string> fields;
  for (;;) {
    base::Result<bool> more = reader->next(fields);
    EXPECT_TRUE(more) << more.error();
    if (!more || !*more) break;
    out.push_back(fields);
  }
  return out;
}

TEST(CsvReader, RecordsOfTheFile) {
  struct Case {
    std::string name;
    std::string text;
    Records expected;
  };
  // A quote has meaning only at the start of a field: a"b keeps its quote, while "c"d opens
  // quoted, closes after c and takes the d on, giving cd. Inside quotes a doubled quote stands for
  // one, and line ends are data. A delimiter before the line end leaves an empty last field, so
  // "z," has two fields.
  const Case cases[] = {
      {"ragged rows", "a,b,c\nd\ne,f,g,h,i\n", {{"a", "b", "c"}, {"d"}, {"e", "f", "g", "h", "i"}}},
      {"byte order mark", "\xEF\xBB\xBFid,name\n1,x\n", {{"id", "name"}, {"1", "x"}}},
      {"quoted newline and quotes", "\"line 1\nline 2\",\"say \"\"hi\"\"\"\r\nz,\n",
       {{"line 1\nline 2", "say \"hi\""}, {"z", ""}}},
      {"CR line ends, no final line end", "a\rb,c", {{"a"}, {"b", "c"}}},
      {"blank lines are no records", "a\n\n\r\nb\n", {{"a"}, {"b"}}},
      {"untrimmed fields", " a , b \n", {{" a ", " b "}}},
      {"quote inside an unquoted field", "a\"b,\"c\"d\n", {{"a\"b", "cd"}}},
      {"unterminated quote runs to the end", "\"abc\ndef", {{"abc\ndef"}}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) {
    TestFolder dir;
    write_file(dir / "in.csv", c.text);
    EXPECT_EQ(read_records(dir / "in.csv", ','), c.expected) << c.name;
  }
}

TEST(CsvReader, TabDelimiterLeavesCommasAlone) {
  TestFolder dir;
  write_file(dir / "in.txt", "a,b\tc\n");
  EXPECT_EQ(read_records(dir / "in.txt", '\t'), (Records{{"a,b", "c"}}));
}

TEST(CsvReader, MissingFileGivesTheSystemText) {
  base::Result<CsvReader> reader = CsvReader::open("/nonexistent/x.csv", ',');
  ASSERT_FALSE(reader);
  // The message is the system's text alone, without the path.
  EXPECT_EQ(reader.error(), "No such file or directory");
}

TEST(DelimitedTable, TypedCellsAndRaggedRows) {
  TestFolder dir;
  write_file(dir / "in.csv", "\xEF\xBB\xBFid,code,note\n1,007,\"a,\nb\"\n2\n");
  base::Result<DataTable> table = read_delimited_table(dir / "in.csv", ',');
  ASSERT_TRUE(table) << table.error();
  ASSERT_EQ(table->size(), 3U);
  EXPECT_EQ((*table)[0][0], "id");
  // The number is typed, but 007 stays a string, and the line feed inside quotes does not end the
  // row.
  EXPECT_EQ((*table)[1], (TableRow{CellValue(std::uint64_t{1}), "007", "a,\nb"}));
  // A short row keeps its own length and is not padded to the width of the first.
  EXPECT_EQ((*table)[2].size(), 1U);
}

TEST(DelimitedTable, RowAndColumnLimits) {
  TestFolder dir;
  std::string wide(2000, ',');  // 2,001 fields
  // The wide row comes second, so the column limit has to be checked beyond the first row.
  write_file(dir / "wide.csv", "a\n" + wide + "\n");
  base::Result<DataTable> table = read_delimited_table(dir / "wide.csv", ',');
  ASSERT_FALSE(table);
  EXPECT_EQ(table.error(), "Row contains 2001 columns, exceeding the safety limit of 2000 columns.");

  std::string rows;
  // Exactly 200,000 rows are accepted, and a single row more is refused.
  for (int i = 0; i < 200'000; ++i) rows += "1\n";
  write_file(dir / "max.csv", rows);
  EXPECT_TRUE(read_delimited_table(dir / "max.csv", ','));
  write_file(dir / "over.csv", rows + "1\n");
  table = read_delimited_table(dir / "over.csv", ',');
  ASSERT_FALSE(table);
  EXPECT_EQ(table.error(), "File exceeds the maximum allowed limit of 200000 rows.");
}

TEST(DelimitedTable, InvalidUtf8BecomesReplacementCharacters) {
  TestFolder dir;
  write_file(dir / "in.csv", "caf\xE9\n");
  base::Result<DataTable> table = read_delimited_table(dir / "in.csv", ',');
  ASSERT_TRUE(table);
  // In UTF-8 the byte 0xE9 opens a three-byte sequence, which the line feed does not continue. It
  // becomes one U+FFFD, and the line feed still ends the record.
  EXPECT_EQ((*table)[0][0], "caf\xEF\xBF\xBD");
}

TEST(ConvertDelimitedText, RedelimitsWithoutRetyping) {
  TestFolder dir;
  write_file(dir / "in.csv", "\"a,b\",007,3.0\nx\ty,\"q\"\"\",,z\n");
  // Leftover text in the target shows that the file is replaced and not appended to.
  write_file(dir / "out.txt", "old content that must go");
  ASSERT_TRUE(convert_delimited_text(dir / "in.csv", dir / "out.txt", "csv"));
  // Quotes follow the new delimiter: a,b loses them because a comma means nothing in tabbed text,
  // and the field with a tab gains them. A field with a quote stays quoted with its quote doubled,
  // and 007 and 3.0 are unchanged because nothing is typed.
  EXPECT_EQ(read_file(dir / "out.txt"), "a,b\t007\t3.0\n\"x\ty\"\t\"q\"\"\"\t\tz\n");

  write_file(dir / "back.csv", "");
  ASSERT_TRUE(convert_delimited_text(dir / "out.txt", dir / "back.csv", "txt"));
  // The last argument names the kind of the source, so "txt" reads tabs and writes commas. The way
  // back gives the first file byte for byte.
  EXPECT_EQ(read_file(dir / "back.csv"), "\"a,b\",007,3.0\nx\ty,\"q\"\"\",,z\n");
}

TEST(ConvertDelimitedText, EmptySourceGivesEmptyOutput) {
  TestFolder dir;
  write_file(dir / "in.csv", "");
  write_file(dir / "out.txt", "");
  ASSERT_TRUE(convert_delimited_text(dir / "in.csv", dir / "out.txt", "csv"));
  // No records means no output at all, not even a line end.
  EXPECT_EQ(read_file(dir / "out.txt"), "");
}

}  // namespace
}  // namespace qv::convert::richdoc
