/*
 * Checks the search that returns the first text from a cursor on that is a series name and moves
 * the cursor past it, so repeated calls find later matches.
 */
#include <gtest/gtest.h>

#include "kestrevane/parser/chart/chart_series_names.h"

namespace kestrevane::parser {
namespace {

TEST(SeriesNames, FirstMatchLeavesTheCursorAfterIt) {
  std::vector<model::ChartSeries> series(2);
  series[0].name = "North";
  const std::vector<std::string> texts = {"x", "North", "y", "North"};
  std::size_t cursor = 0;
  EXPECT_EQ(chart::find_first_name_in_series(texts, cursor, series), "North");
  EXPECT_EQ(cursor, 2u);
  EXPECT_EQ(chart::find_first_name_in_series(texts, cursor, series), "North");
  EXPECT_EQ(chart::find_first_name_in_series(texts, cursor, series), std::nullopt);
}

}  // namespace
}  // namespace kestrevane::parser
