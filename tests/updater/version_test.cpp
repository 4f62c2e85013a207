/*
 * Checks version parsing and ordering with tables of texts. Each pair is compared both ways round,
 * and the refused list holds near misses such as a leading zero, an empty part and a number one
 * past the 64-bit limit.
 */
#include "updater/version.h"

#include <gtest/gtest.h>

namespace qv::updater {
namespace {

struct Order {
  const char* a;
  const char* b;
  int sign;
};

TEST(UpdaterVersion, OrdersByPrecedence) {
  const Order cases[] = {
      {"0.2.5", "0.3.0", -1},           {"0.10.0", "0.9.9", 1},
      {"1.0.0-rc.1", "1.0.0", -1},      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.beta", "1.0.0-beta", -1}, {"1.0.0-2", "1.0.0-10", -1},
      {"1.0.0-10", "1.0.0-a", -1},      {"1.0.0+build.1", "1.0.0+build.2", 0},
      {"0.2.5", "0.2.5", 0},            {"18446744073709551615.0.0", "1.0.0", 1},
  };
  for (const auto& c : cases) {
    const auto a = parse_version(c.a);
    const auto b = parse_version(c.b);
    ASSERT_TRUE(a && b) << c.a << " / " << c.b;
    const int got = compare_versions(*a, *b);
    // Brings the result down to -1, 0 or 1, since only its sign counts: 5 gives 1 - 0 = 1.
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
    // Swapping the arguments must turn the sign round.
    EXPECT_EQ(-compare_versions(*b, *a) > 0, got > 0) << c.a << " vs " << c.b;
  }
}

TEST(UpdaterVersion, RefusesWhatIsNotAVersion) {
  for (const char* text : {"", "1.2", "1.2.3.4", "01.2.3", "v1.2.3", "1.2.3-", "1.2.3-01", "1.2.3+", "1.2.x",
                           "18446744073709551616.0.0", "1.2.3-a..b"}) {
    EXPECT_FALSE(parse_version(text)) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace qv::updater
