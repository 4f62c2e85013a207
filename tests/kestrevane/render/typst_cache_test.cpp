#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "kestrevane/render/typst_cache.h"

namespace kestrevane::render {
namespace {

int g_evictions = 0;
void count_eviction() { ++g_evictions; }

class TypstCache : public ::testing::Test {
 protected:
  void SetUp() override { g_evictions = 0; }
  // Runs one whole compilation; returns whether it emptied the caches.
  bool compile_once() {
    const int before = g_evictions;
    { const CompilationGuard guard = state_.enter(); }
    return g_evictions > before;
  }
  TypstCacheState state_{&count_eviction};
};

TEST_F(TypstCache, EmptiesEverySixtyFourFinishedCompilations) {
  std::vector<int> emptied_at;
  for (int n = 1; n <= 200; ++n) {
    if (compile_once()) emptied_at.push_back(n);
  }
  EXPECT_EQ(emptied_at, (std::vector<int>{65, 129, 193}));
  EXPECT_EQ(state_.in_flight(), 0u);
  EXPECT_EQ(state_.finished(), 200u - 193u + 1u);
}

TEST_F(TypstCache, WaitsUntilNothingIsInFlight) {
  for (int n = 0; n < 64; ++n) compile_once();
  std::optional<CompilationGuard> running(state_.enter());  // the 65th: empties
  EXPECT_EQ(g_evictions, 1);
  for (int n = 0; n < 70; ++n) EXPECT_FALSE(compile_once());  // overlapping the running one
  EXPECT_EQ(state_.in_flight(), 1u);
  running.reset();
  EXPECT_TRUE(compile_once());
  EXPECT_EQ(g_evictions, 2);
}

// Before export the caches are emptied at once, but never under a compilation that is
// still laying out; the count towards the next emptying starts over.
TEST_F(TypstCache, EmptiesNowOnlyWhenIdle) {
  for (int n = 0; n < 10; ++n) compile_once();
  {
    const CompilationGuard running = state_.enter();
    EXPECT_FALSE(state_.evict_when_idle());
    EXPECT_EQ(g_evictions, 0);
  }
  EXPECT_TRUE(state_.evict_when_idle());
  EXPECT_EQ(g_evictions, 1);
  EXPECT_EQ(state_.finished(), 0u);
  std::vector<int> emptied_at;
  for (int n = 1; n <= 65; ++n) {
    if (compile_once()) emptied_at.push_back(n);
  }
  EXPECT_EQ(emptied_at, (std::vector<int>{65}));
}

}  // namespace
}  // namespace kestrevane::render
