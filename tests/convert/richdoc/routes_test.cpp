// Whole conversions through the conversion job, from the source file to the committed
// output beside it.
#include <gtest/gtest.h>

#include "../test_folder.h"
#include "convert/job.h"
#include "sheet_fixtures.h"

namespace qv::convert {
namespace {

using testing::read_file;
using testing::TestFolder;
using testing::write_file;

// One conversion: the source's name and content, the target format, and what to expect. The
// failure tests reuse it with the whole error message in the last field.
struct RouteCase {
  std::string source;
  std::string content;  // empty: copied from the fixtures
  std::string target;
  std::string expected;  // the output's content, or the start of it
};

TEST(TableRoutes, EndToEnd) {
  // The third case shows the rules for JSON: a repeated header becomes id_2, an empty one becomes
  // column_3, 007 keeps its zeros as a string, and 1.0 becomes the number 1. In the Markdown cases
  // the backslash of \\<b> is escaped as well as the bracket. Otherwise the two backslashes would
  // pair up and leave the tag live. A line break inside a cell becomes <br>, because a table row
  // must stay on one line.
  const RouteCase cases[] = {
      {"people.json", R"([{"name":"Ann","age":30}])", "csv", "name,age\nAnn,30\n"},
      {"people.json", R"([{"name":"Ann","tags":["a"]}])", "md", "| name | tags |\n| --- | --- |\n| Ann | [\"a\"] |\n"},
      {"data.csv", "id,id,\n007,1.0,x\n", "json",
       "[\n  {\n    \"id\": \"007\",\n    \"id_2\": 1,\n    \"column_3\": \"x\"\n  }\n]"},
      {"data.csv", "a,b\n1,2\n", "txt", "a\tb\n1\t2\n"},
      {"data.txt", "a\tb\n", "csv", "a,b\n"},
      {"sheet.xlsx", "", "txt", "name\tqty\tprice\twhen\tok\tshare\n"},
      {"sheet.ods", "", "md", "| name | qty | price | when | ok | share |\n"},
      {"sheet.xls", "", "html", "<!DOCTYPE html>\n"},
      {"data.csv", "a,b\n1,2\n", "xlsx", "PK"},
      // HTML in a cell stays text to a Markdown viewer.
      {"page.csv", "<script>alert(1)</script>,\"<img src=x onerror=alert(1)>\"\n\\<b>,\"x\ny\"\n", "md",
       "| \\<script>alert(1)\\</script> | \\<img src=x onerror=alert(1)> |\n| --- | --- |\n| \\\\\\<b> | x<br>y |\n"},
      {"page.json", R"([{"<i>":"<img src=x onerror=alert(1)>"}])", "md",
       "| \\<i> |\n| --- |\n| \\<img src=x onerror=alert(1)> |\n"},
  };
  for (const RouteCase& c : cases) {
    TestFolder dir;
    // Binary workbooks cannot be written inline, so an empty content means that a file of the same
    // name is copied from the tables fixtures.
    if (c.content.empty()) {
      std::filesystem::copy_file(std::filesystem::path(QV_FIXTURES) / "tables" / c.source, dir / c.source);
    } else {
      write_file(dir / c.source, c.content);
    }
    base::Result<ConvertOutput> out = convert_file(dir / c.source, std::nullopt, c.target, std::nullopt);
    // Stops the test on failure, because the path read next exists only in a successful result.
    ASSERT_TRUE(out) << c.source << " to " << c.target << ": " << out.error();
    const std::string written = read_file(out->path);
    // Only the start is compared, which lets the XLSX case check for no more than the PK that
    // opens a ZIP file.
    EXPECT_TRUE(written.starts_with(c.expected)) << c.source << " to " << c.target << ":\n" << written;
  }
}

// Rows written before a later one is refused (more than a buffer's worth here) go
// with the staging file.
std::string rows_then_a_wide_one() {
  // The 4000 good rows come to about 120 KB, all of them valid, so a converter that writes as it
  // reads has output under way when the bad row arrives.
  std::string csv;
  for (int i = 0; i < 4000; ++i) csv += "alpha,beta,\"gamma, delta\"," + std::to_string(i) + "\n";
  // The first cell has no comma before it, so 2001 passes give 2001 columns, one above the limit.
  for (int i = 0; i < 2001; ++i) csv += i == 0 ? "x" : ",x";
  return csv + "\n";
}

TEST(TableRoutes, FailuresLeaveNothingBehind) {
  const std::string wide = rows_then_a_wide_one();
  const std::string too_wide = "Row contains 2001 columns, exceeding the safety limit of 2000 columns.";
  // Cells of only spaces or tabs count as no data, even where the separators make rows. The
  // messages name the route and the source file, so they are compared whole.
  const RouteCase cases[] = {
      {"blank.csv", " , \n\t,\n", "json", "CSV to JSON failed for blank.csv: No data found to convert."},
      {"blank.csv", "\n ,\n\n", "md", "CSV to Markdown failed for blank.csv: No data found to convert."},
      {"blank.csv", " , \n\t,\n", "html", "CSV to HTML failed for blank.csv: No data found to convert."},
      {"empty.json", "[]", "csv", "JSON to CSV failed for empty.json: This JSON has no records to convert."},
      {"wide.csv", wide, "json", "CSV to JSON failed for wide.csv: " + too_wide},
      {"wide.csv", wide, "html", "CSV to HTML failed for wide.csv: " + too_wide},
      {"wide.csv", wide, "md", "CSV to Markdown failed for wide.csv: " + too_wide},
  };
  for (const RouteCase& c : cases) {
    TestFolder dir;
    write_file(dir / c.source, c.content);
    base::Result<ConvertOutput> out = convert_file(dir / c.source, std::nullopt, c.target, std::nullopt);
    ASSERT_FALSE(out) << c.source;
    EXPECT_EQ(out.error(), c.expected);
    // The folder must hold the source and nothing else: neither an output nor a leftover staging
    // file.
    EXPECT_EQ(dir.names(), std::set<std::string>{c.source});
  }
}

// The same bytes are saved under each extension, so the reason must come from the file's content
// and be given before any reader reports a broken package.
TEST(TableRoutes, EncryptedPackagesSayWhyOnEveryRoute) {
  const struct {
    const char* source;
    const char* target;
  } cases[] = {{"book.xlsx", "pdf"}, {"book.xlsx", "csv"}, {"book.xlsx", "json"}, {"book.xlsx", "txt"},
               {"letter.docx", "pdf"}, {"letter.docx", "txt"}, {"deck.pptx", "pdf"}};
  for (const auto& c : cases) {
    TestFolder dir;
    write_file(dir / c.source, richdoc::testing::encrypted_package());
    base::Result<ConvertOutput> out = convert_file(dir / c.source, std::nullopt, c.target, std::nullopt);
    ASSERT_FALSE(out) << c.source << " to " << c.target;
    // Only the phrase shared by all routes is looked for, since the text around it may differ.
    EXPECT_NE(out.error().find("is encrypted or password-protected"), std::string::npos)
        << c.source << " to " << c.target << ": " << out.error();
    EXPECT_EQ(dir.names(), std::set<std::string>{c.source});
  }
  // An older binary workbook under the wrong name is not called encrypted.
  TestFolder dir;
  std::string plain = richdoc::testing::encrypted_package();
  // The 32 bytes at offset 512 are the stream name EncryptedPackage, 16 characters of two bytes.
  // Zeroing them keeps the compound file signature but removes the one sign of encryption. The
  // conversion still fails, for another reason.
  plain.replace(512, 32, std::string(32, '\0'));
  write_file(dir / "old.xlsx", plain);
  base::Result<ConvertOutput> out = convert_file(dir / "old.xlsx", std::nullopt, "csv", std::nullopt);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().find("encrypted"), std::string::npos) << out.error();
}

// The workbook lists a chart sheet first and its data starts at B2, yet the CSV must open with the
// header row and have no empty row or column before it.
TEST(TableRoutes, XlsbThroughTheJob) {
  TestFolder dir;
  write_file(dir / "book.xlsb", richdoc::testing::xlsb_workbook());
  base::Result<ConvertOutput> out = convert_file(dir / "book.xlsb", std::nullopt, "csv", std::nullopt);
  ASSERT_TRUE(out) << out.error();
  EXPECT_TRUE(read_file(out->path).starts_with("name,qty,price,when,ok,share\napple,42,"));
}

}  // namespace
}  // namespace qv::convert
