#include "kestrevane/parser/docx/package/large_stack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kestrevane::parser::docx {
namespace {

// The odd numbers up to `depth`, one 4 KB frame each: far deeper than a default 8 MB
// thread stack allows.
std::size_t deep_sum(std::size_t depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth == 0) return 0;
  // Read after the call: the frame lives through it.
  const std::size_t below = deep_sum(depth - 1);
  return below + static_cast<unsigned char>(frame[0]) % 2;
}

TEST(LargeStack, JobsRunDeepOnEveryCall) {
  for (int round = 0; round < 2; ++round) {
    std::vector<std::size_t> sums(4, 0);
    std::vector<std::function<void()>> jobs;
    for (std::size_t k = 0; k < sums.size(); ++k) jobs.emplace_back([&sums, k] { sums[k] = deep_sum(6000 + k); });
    run_all_with_large_stacks(jobs);
    for (std::size_t k = 0; k < sums.size(); ++k) EXPECT_EQ(sums[k], (6000 + k + 1) / 2);
  }
}

TEST(LargeStack, FirstFailureInOrderComesBackAfterAllJobsEnd) {
  std::atomic<int> finished{0};
  const std::vector<std::function<void()>> jobs = {
      [&finished] { ++finished; },
      [&finished] {
        ++finished;
        throw std::runtime_error("second");
      },
      [&finished] {
        ++finished;
        throw std::logic_error("third");
      },
  };
  try {
    run_all_with_large_stacks(jobs);
    FAIL() << "no failure came back";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "second");
  }
  EXPECT_EQ(finished.load(), 3);
  // A failure leaves nothing behind for the next call.
  int after = 0;
  run_with_large_stack([&after] { after = 1; });
  EXPECT_EQ(after, 1);
}

// The reader's own job starts jobs of its own: they get threads of their own rather than
// wait for the one that waits on them.
TEST(LargeStack, JobsStartedFromAJobFinish) {
  std::vector<int> inner(3, 0);
  run_with_large_stack([&inner] {
    std::vector<std::function<void()>> jobs;
    for (std::size_t k = 0; k < inner.size(); ++k) {
      jobs.emplace_back([&inner, k] {
        run_with_large_stack([&inner, k] { inner[k] = static_cast<int>(k) + 1; });
      });
    }
    run_all_with_large_stacks(jobs);
  });
  EXPECT_EQ(inner, (std::vector<int>{1, 2, 3}));
}

// Jobs over a short part, started from a job on a large stack, run on that job's thread,
// one after the other and each to its end; over a long part, or started from any other
// thread, each gets a thread of its own. Either way a job's stack holds deep recursion.
TEST(LargeStack, ShortPartsRunOnTheCallingJobsStack) {
  struct Case {
    const char* name;
    bool from_a_job;
    std::size_t part_bytes;
    bool on_caller;
  };
  const Case cases[] = {{"short part from a job", true, 1000, true},
                        {"long part from a job", true, std::size_t{4} << 20, false},
                        {"short part from another thread", false, 1000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::thread::id caller;
    std::vector<std::thread::id> ran_on(3);
    std::vector<std::size_t> sums(3, 0);
    std::vector<std::function<void()>> jobs;
    for (std::size_t k = 0; k < 3; ++k) {
      jobs.emplace_back([&ran_on, &sums, k] {
        ran_on[k] = std::this_thread::get_id();
        sums[k] = deep_sum(6000);
        if (k == 1) throw std::runtime_error("second");
      });
    }
    const auto start = [&] {
      caller = std::this_thread::get_id();
      EXPECT_THROW(run_all_with_large_stacks(jobs, c.part_bytes), std::runtime_error);
    };
    if (c.from_a_job) {
      run_with_large_stack(start);
    } else {
      start();
    }
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(sums[k], 3000u);
      EXPECT_EQ(ran_on[k] == caller, c.on_caller) << k;
    }
  }
}

}  // namespace
}  // namespace kestrevane::parser::docx
