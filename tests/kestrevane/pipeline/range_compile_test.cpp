/*
 * Runs numbered pieces through compile_pieces and checks that the documents come back in piece
 * order, or that the reported error belongs to the lowest failing index. The tests hand it a
 * builder callback that makes the world for one piece or returns an error, and then read page
 * counts, error text or thread ids. One form of the call takes a worker count, the other a
 * PieceWorkers pool kept across calls. The pool is also tested on its own, without any layout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kestrevane/render/range_compile.h"
#include "kestrevane/render/typst_cache.h"
#include "kestrevane/render/typst_fonts.h"
#include "kestrevane/render/typst_world.h"

namespace kestrevane::render {
namespace {

// Piece k lays out k + 1 pages, so the order of the results shows in their page counts.
qv::base::Result<TypstWorld> piece_world(std::size_t piece) {
  std::string markup = "#set page(width: 100pt, height: 100pt)\n";
  // The bound is inclusive and the first pass writes no break: piece 2 gets three lines and two
  // breaks, so three pages.
  for (std::size_t page = 0; page <= piece; ++page) {
    if (page > 0) markup += "#pagebreak()\n";
    markup += "Piece " + std::to_string(piece) + "\n";
  }
  TypstWorld::Builder builder(markup);
  for (const Font& font : bundled_fonts()) builder.add_font(font);
  return std::move(builder).build();
}

struct QueueCase {
  const char* name;
  std::size_t count;
  std::size_t workers;
  std::set<std::size_t> failing;
  const char* expected_error;  // none: every piece comes back, in order
};

class CompilePieces : public ::testing::TestWithParam<QueueCase> {};

TEST_P(CompilePieces, ReturnThePiecesInOrderOrTheFirstFailure) {
  const QueueCase& c = GetParam();
  // Several workers may call this at once; the captured case is only read, so it needs no lock.
  const PieceWorldBuilder build = [&](std::size_t piece) -> qv::base::Result<PieceWorld> {
    if (c.failing.contains(piece)) return qv::base::fail("piece " + std::to_string(piece) + " fails");
    auto world = piece_world(piece);
    if (!world) return std::move(world).take_error();
    return PieceWorld{std::move(*world), LayoutPassSet{}};
  };
  TypstCacheState cache;
  auto documents = compile_pieces(c.count, build, c.workers, false, cache);
  // A failing case ends here, as there are no documents to count. With pieces 2 and 5 failing, the
  // error must be that of piece 2, whichever fails first in time.
  if (c.expected_error != nullptr) {
    ASSERT_FALSE(documents);
    EXPECT_EQ(documents.error(), c.expected_error);
    return;
  }
  ASSERT_TRUE(documents) << documents.error();
  ASSERT_EQ(documents->size(), c.count);
  for (std::size_t k = 0; k < c.count; ++k) EXPECT_EQ((*documents)[k].page_count(), k + 1) << "piece " << k;
  EXPECT_EQ(cache.in_flight(), 0u);
}

// The name becomes the end of the test's name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompilePieces,
    ::testing::Values(QueueCase{"MorePiecesThanWorkers", 7, 3, {}, nullptr},
                      QueueCase{"MoreWorkersThanPieces", 2, 8, {}, nullptr},
                      QueueCase{"NoWorkersAsked", 3, 0, {}, nullptr},
                      QueueCase{"FirstFailureInOrder", 7, 3, {2, 5}, "piece 2 fails"},
                      QueueCase{"FailureOfTheLastPiece", 5, 2, {4}, "piece 4 fails"}),
    [](const auto& test) { return std::string(test.param.name); });

// A conversion's parts compile one after another on the same kept threads.
TEST(CompilePiecesOnKeptWorkers, SuccessiveCallsRunOnTheSameThreads) {
  PieceWorkers workers(3);
  std::mutex mutex;
  std::set<std::thread::id> threads;
  const PieceWorldBuilder build = [&](std::size_t piece) -> qv::base::Result<PieceWorld> {
    {
      // Workers insert concurrently and std::set does no locking. The block releases the lock
      // before the world is built, so the builds can still overlap.
      const std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
    }
    auto world = piece_world(piece);
    if (!world) return std::move(world).take_error();
    return PieceWorld{std::move(*world), LayoutPassSet{}};
  };
  TypstCacheState cache;
  for (const std::size_t count : {5u, 1u, 4u}) {
    auto documents = compile_pieces(count, build, workers, false, cache);
    ASSERT_TRUE(documents) << documents.error();
    ASSERT_EQ(documents->size(), count);
    for (std::size_t k = 0; k < count; ++k) EXPECT_EQ((*documents)[k].page_count(), k + 1);
  }
  // An upper bound rather than an equality, since one quick worker may take several pieces before
  // another gets any.
  EXPECT_LE(threads.size(), workers.size());
  EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
}

TEST(PieceWorkers, EveryRunCallsEachWorkerOnce) {
  for (const std::size_t count : {0u, 1u, 4u}) {
    PieceWorkers workers(count);
    // Asking for zero workers still gives a pool of one.
    ASSERT_EQ(workers.size(), std::max<std::size_t>(count, 1));
    for (int run = 0; run < 3; ++run) {
      // New counters for each run, so a count of 1 belongs to that run alone. They are read right
      // after run returns, which therefore has to wait for all its workers.
      std::vector<std::atomic<int>> calls(workers.size());
      workers.run([&](std::size_t worker) { ++calls.at(worker); });
      for (std::size_t k = 0; k < calls.size(); ++k) EXPECT_EQ(calls[k], 1) << "worker " << k << ", run " << run;
    }
  }
}

}  // namespace
}  // namespace kestrevane::render
