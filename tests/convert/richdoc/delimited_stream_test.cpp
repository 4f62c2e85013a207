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
  for (int i = 0; i < 1200; ++i) {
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
      // One run, and runs of a few records on three threads read through a small window.
      for (const StreamChunking chunking : {StreamChunking{}, StreamChunking{64, 3, 100}}) {
        const auto staging = dir / "out";
        write_file(staging, "");
        ASSERT_TRUE(stream_delimited_table(source, staging, c.delimiter, target, chunking)) << target << ": " << c.text;
        EXPECT_EQ(read_file(staging), whole_table_text(*table, source, target)) << target << ": " << c.text;
      }
    }
  }
}

// Whichever run holds it, the first refused record in file order decides, and what was
// written before it goes.
TEST(DelimitedStream, RefusalsInLaterRuns) {
  std::string wide;
  for (int i = 0; i < 2001; ++i) wide += i == 0 ? "w" : ",w";
  std::string rows;
  for (int i = 0; i < 500; ++i) rows += "a,\"b\nc\"," + std::to_string(i) + "\n";
  struct Case {
    std::string text;
    std::string message;
    std::vector<std::string_view> targets = {"md", "html", "json"};
  };
  const std::string too_wide = "Row contains 2001 columns, exceeding the safety limit of 2000 columns.";
  const std::string too_long = "File exceeds the maximum allowed limit of 200000 rows.";
  std::string ones;
  for (int i = 0; i < 200'000; ++i) ones += "1\n";
  const Case cases[] = {
      {rows + wide + "\n" + rows, too_wide},
      {"\n , \n" + std::string(3000, '\n') + ",,\n", "No data found to convert."},
      // The 200,001st record is checked for its width before it is counted.
      {ones + wide + "\n", too_wide, {"md", "json"}},
      {ones + "1\n" + wide + "\n", too_long, {"md"}},
      {ones + "1\n", too_long, {"md"}},
  };
  for (const Case& c : cases) {
    for (const std::string_view target : c.targets) {
      TestFolder dir;
      write_file(dir / "in.csv", c.text);
      write_file(dir / "out", "");
      base::Result<StreamedTable> r = stream_delimited_table(dir / "in.csv", dir / "out", ',', target, {2048, 2, 4096});
      ASSERT_FALSE(r) << target;
      EXPECT_EQ(r.error(), c.message) << target;
      EXPECT_EQ(read_file(dir / "out"), "") << target;
    }
  }
}

}  // namespace
}  // namespace qv::convert::richdoc
