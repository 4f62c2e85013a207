/*
 * Checks how conversions are counted and how the counts order the targets offered. Counts are kept
 * in a JSON file under keys such as `png>pdf`; recording loads the file, raises one count and
 * writes it back. For ordering, the counts of one source are attached to a table of targets, which
 * is then sorted.
 */
#include "app/usage_stats.h"

#include <gtest/gtest.h>

#include "app/listing.h"
#include "app_fixture.h"

namespace qv::app {
namespace {

using testing::AppTest;
using testing::read_file;
using testing::write_file;

TEST(UsageStatsReading, Cases) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<UsageStats> expected;
  };
  // Counts are 32-bit: 4294967295 is read and one more is refused. Only plain integers pass, so
  // 1e2 is invalid although it equals 100. A repeated key is allowed here, unlike in the settings,
  // and the later value wins. Any bad count discards the whole text.
  const std::vector<Case> cases = {
      {"empty object", "{}", UsageStats{}},
      {"counts", R"({"png>pdf":7,"jpg>png":0})", UsageStats{{"png>pdf", 7}, {"jpg>png", 0}}},
      {"largest count", R"({"a>b":4294967295})", UsageStats{{"a>b", 4294967295u}}},
      {"later duplicate wins", R"({"a>b":1,"a>b":5})", UsageStats{{"a>b", 5}}},
      {"whitespace", " \n{ \"a>b\" : 2 }\t", UsageStats{{"a>b", 2}}},
      {"too large", R"({"a>b":4294967296})", std::nullopt},
      {"negative", R"({"a>b":-1})", std::nullopt},
      {"fraction", R"({"a>b":2.5})", std::nullopt},
      {"exponent", R"({"a>b":1e2})", std::nullopt},
      {"number as text", R"({"a>b":"3"})", std::nullopt},
      {"one bad member spoils all", R"({"a>b":1,"c>d":null})", std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBF{}", std::nullopt},
      {"trailing comma", R"({"a>b":1,})", std::nullopt},
      {"comment", R"({"a>b":1}//)", std::nullopt},
      {"text after", R"({"a>b":1}x)", std::nullopt},
      {"array", "[]", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_usage_stats(c.text), c.expected) << c.name;
}

class UsageStatsFile : public AppTest {};

TEST_F(UsageStatsFile, CountsAPairAndKeepsTheOthers) {
  record_conversion("png", "pdf");
  EXPECT_EQ(read_file(data_file("stats.json")), R"({"png>pdf":1})");
  // The second pair stands for an entry this call has no use for; it must survive the rewrite
  // while the first goes from 7 to 8.
  write_file(data_file("stats.json"), R"({"png>pdf":7,"zz>a":3})");
  record_conversion("png", "pdf");
  EXPECT_EQ(read_file(data_file("stats.json")), R"({"png>pdf":8,"zz>a":3})");
}

TEST_F(UsageStatsFile, InvalidFileStartsAfresh) {
  // The one negative count makes the file invalid, so the 7 is lost as well and the next recording
  // writes a file with a single pair.
  write_file(data_file("stats.json"), R"({"png>pdf":7,"bad":-1})");
  EXPECT_TRUE(load_usage_stats().empty());
  record_conversion("jpg", "png");
  EXPECT_EQ(read_file(data_file("stats.json")), R"({"jpg>png":1})");
}

TEST_F(UsageStatsFile, CountStopsAtTheLargestValue) {
  // Already at the 32-bit maximum, where one more would wrap to 0 and send the favourite target to
  // the back.
  write_file(data_file("stats.json"), R"({"png>jpg":4294967295})");
  record_conversion("png", "jpg");
  EXPECT_EQ(read_file(data_file("stats.json")), R"({"png>jpg":4294967295})");
}

TEST(TargetOrder, AvailableFirstThenByUses) {
  using convert::Target;
  // The unavailable gif sits in the middle, so it reaches the end only if the sort moves it.
  const std::vector<Target> table = {
      {"png", "PNG", "image", true},  {"jpg", "JPG", "image", true}, {"webp", "WebP", "image", true},
      {"gif", "GIF", "image", false}, {"bmp", "BMP", "image", true}, {"tiff", "TIFF", "image", true},
  };
  struct Case {
    const char* name;
    UsageStats stats;
    std::vector<std::string_view> order;
  };
  // Availability outweighs use: with 99 uses gif still comes last, while a single use puts jpg
  // first. Equal counts keep the table order, so bmp stays ahead of tiff whatever the order of the
  // counts.
  const std::vector<Case> cases = {
      {"no counts: table order, unavailable last", {}, {"png", "jpg", "webp", "bmp", "tiff", "gif"}},
      {"most used first", {{"jpg>png", 3}, {"jpg>webp", 5}}, {"webp", "png", "jpg", "bmp", "tiff", "gif"}},
      {"ties keep table order", {{"jpg>tiff", 2}, {"jpg>bmp", 2}}, {"bmp", "tiff", "png", "jpg", "webp", "gif"}},
      {"unavailable stays behind", {{"jpg>gif", 99}, {"jpg>jpg", 1}}, {"jpg", "png", "webp", "bmp", "tiff", "gif"}},
      {"counts of another source ignored", {{"png>webp", 9}}, {"png", "jpg", "webp", "bmp", "tiff", "gif"}},
  };
  for (const Case& c : cases) {
    // The source selects the counts: for jpg the key `jpg>webp` applies to webp and `png>webp`
    // does not. The counts have to be attached before the sort can use them.
    auto counted = attach_usage_counts(table, "jpg", c.stats);
    order_targets(counted);
    std::vector<std::string_view> order;
    for (const CountedTarget& t : counted) order.push_back(t.target.ext);
    EXPECT_EQ(order, c.order) << c.name;
  }
}

}  // namespace
}  // namespace qv::app
