/*
 * Checks that CSS length text becomes points only when the whole string parses, and that a list of
 * lengths is accepted all or nothing.
 */
#include <gtest/gtest.h>

#include "kestrevane/parser/docx/html/css_length.h"

namespace kestrevane::parser {
namespace {

TEST(CssLength, Table) {
  const struct {
    const char* text;
    std::optional<double> points;
  } cases[] = {
      {"12pt", 12}, {"16px", 12}, {"1in", 72}, {"2.54cm", 72}, {"10mm", 28.34645669291339},
      {"12", 12}, {" 3pt ", 3}, {"-2pt", -2}, {"12em", std::nullopt}, {"12 pt", std::nullopt},
      {"pt", std::nullopt}, {"infpt", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = docx::html::parse_length_points(c.text);
    // Ends the test on a mismatch, so `*c.points` below is read only when both sides hold a value.
    ASSERT_EQ(got.has_value(), c.points.has_value()) << c.text;
    if (got) {
      EXPECT_NEAR(*got, *c.points, 1e-9) << c.text;
    }
  }
  EXPECT_EQ(docx::html::collect_lengths("1pt 2pt  3pt"), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(docx::html::collect_lengths("1pt\tauto"), std::nullopt);
}

}  // namespace
}  // namespace kestrevane::parser
