// Delimited text to Markdown, HTML and JSON a row at a time gives what the table writers
// give for the whole table.
#include "convert/richdoc/tables/delimited_stream.h"

#include <gtest/gtest.h>

#include "../test_folder.h"
#include "convert/richdoc/tables/table_readers.h"
#include "convert/richdoc/tables/table_writers.h"

namespace qv::convert::richdoc {
namespace {

using convert::testing::read_file;
using convert::testing::TestFolder;
using convert::testing::write_file;

std::string whole_table_text(const DataTable& table, const std::filesystem::path& source, std::string_view target) {
  if (target == "md") return table_to_markdown(table);
  if (target == "html") return table_to_html(table, source);
  return table_to_json(table);
}

// Past the writer's buffer, so the output reaches the file in several writes.
std::string long_csv() {
  std::string csv = "id,name,,name\n";
  for (int i = 0; i < 3000; ++i) {
    csv += std::to_string(i) + ",\"x, \"\"y\"\"\"," + (i % 7 == 0 ? "" : "0" + std::to_string(i)) + ",<b>|\\\n";
  }
  return csv;
}

TEST(DelimitedStream, SameTextAsTheWholeTableWriters) {
  struct Case {
    std::string text;
    char delimiter;
  };
  const Case cases[] = {
      {"a,b,c\n1,2\n3,4,5,6\n", ','},              // ragged rows, wider than the header
      {"x\n", ','},                               // a header and no data rows
      {" ,name,name\n1.0,+4,\"two\nlines\"\n", ','},  // blank and repeated names, a line break
      {"k\tv\n\xFF\tt\xC3\xA9\n", '\t'},            // bytes that are not UTF-8
      {"\n\n,,\n,7\n", ','},                      // blank lines and a value only in the last row
      {long_csv(), ','},
  };
  for (const Case& c : cases) {
    TestFolder dir;
    const auto source = dir / (c.delimiter == ',' ? "sales.2024.csv" : "sales.txt");
    write_file(source, c.text);
    base::Result<DataTable> table = read_delimited_table(source, c.delimiter);
    ASSERT_TRUE(table) << table.error();
    for (const std::string_view target : {"md", "html", "json"}) {
      const auto staging = dir / "out";
      write_file(staging, "");
      ASSERT_TRUE(stream_delimited_table(source, staging, c.delimiter, target)) << target << ": " << c.text;
      EXPECT_EQ(read_file(staging), whole_table_text(*table, source, target)) << target << ": " << c.text;
    }
  }
}

}  // namespace
}  // namespace qv::convert::richdoc
