/*
 * Checks the paper size derived from a locale's territory, in points: 210 mm / 25.4 * 72 gives
 * 595.28. The territory decides, not the language, so fr_CA is Letter. Without a two-letter
 * territory there is no answer.
 */
#include "kestrevane/parser/user_paper.h"

#include <gtest/gtest.h>

namespace kestrevane::parser {
namespace {

TEST(UserPaper, TheLocalesTerritoryNamesThePaper) {
  const std::pair<double, double> a4{595.28, 841.89}, letter{612.0, 792.0};
  const std::pair<const char*, std::optional<std::pair<double, double>>> cases[] = {
      {"de_DE.UTF-8", a4},       {"en_GB", a4},        {"fr_FR@euro", a4},     {"en_US.UTF-8", letter},
      {"fr_CA.UTF-8", letter},   {"es_MX", letter},    {"C", std::nullopt},    {"C.UTF-8", std::nullopt},
      {"POSIX", std::nullopt},   {"", std::nullopt},   {"de", std::nullopt},   {"de_DEU", std::nullopt},
  };
  for (const auto& [locale, paper] : cases) EXPECT_EQ(paper_of_locale(locale), paper) << locale;
}

}  // namespace
}  // namespace kestrevane::parser
