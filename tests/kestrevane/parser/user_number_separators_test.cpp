/*
 * Checks which decimal and grouping separators follow from a locale name, and which environment
 * variable supplies that name. The first test is a pure table lookup; the second changes the
 * process environment and has to put it back.
 */
#include "kestrevane/parser/user_number_separators.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace kestrevane::parser {
namespace {

TEST(UserNumberSeparators, TheLocaleNamesTheSeparators) {
  const model::NumberSeparators point{".", ","}, german{",", "."}, spaced{",", "\u00A0"}, swiss{".", "\u2019"};
  // The territory can override the language: es_MX differs from es_ES, and de_CH from de_DE.
  // Encoding and @ suffixes do not matter, a bare de still works, and an unknown locale falls back
  // to the point.
  const std::pair<const char*, model::NumberSeparators> cases[] = {
      {"de_DE.UTF-8", german}, {"de_AT", german},       {"it_IT@euro", german}, {"pt_BR.UTF-8", german},
      {"fr_FR.UTF-8", spaced}, {"sv_SE", spaced},       {"pt_PT", spaced},      {"de_CH.UTF-8", swiss},
      {"en_US.UTF-8", point},  {"en_GB", point},        {"es_MX", point},       {"es_ES", german},
      {"C", point},            {"C.UTF-8", point},      {"POSIX", point},       {"", point},
      {"de", german},          {"xx_YY", point},
  };
  for (const auto& [locale, separators] : cases) EXPECT_EQ(number_separators_of_locale(locale), separators) << locale;
}

// LC_ALL before LC_NUMERIC before LANG, the first one set and not empty.
TEST(UserNumberSeparators, TheFirstLocaleVariableSetCounts) {
  const char* names[] = {"LC_ALL", "LC_NUMERIC", "LANG"};
  // Copies are taken because setenv may invalidate the pointer that getenv returned. The flag
  // keeps a variable that was unset apart from one that was set but empty.
  std::string kept[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* value = std::getenv(names[i]);
    had[i] = value != nullptr;
    if (value) kept[i] = value;
  }
  setenv("LC_ALL", "", 1);
  setenv("LC_NUMERIC", "de_DE.UTF-8", 1);
  setenv("LANG", "en_US.UTF-8", 1);
  EXPECT_EQ(user_number_separators().decimal, ",");
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(user_number_separators().decimal, ".");
  // The environment is shared by the whole process, so later tests would see these values. EXPECT
  // rather than ASSERT above lets a failed check still reach this loop.
  for (int i = 0; i < 3; ++i) {
    if (had[i]) {
      setenv(names[i], kept[i].c_str(), 1);
    } else {
      unsetenv(names[i]);
    }
  }
}

}  // namespace
}  // namespace kestrevane::parser
