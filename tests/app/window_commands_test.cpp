/*
 * Checks how the commands that resize the app window move it, on a window that records its calls
 * and whose bounds can be read back. set_window_expanded switches between a small and a large size
 * about one centre. set_tour_window grows the window for the tour, keeps the bounds it had and
 * puts them back later. Each test gets a new fixture, so kept bounds carry over only within a
 * test.
 */
#include "app/window_commands.h"

#include <gtest/gtest.h>

#include "app_fixture.h"

namespace qv::app {
namespace {

using testing::AppTest;

class WindowCommands : public AppTest {};

TEST_F(WindowCommands, ExpandKeepsTheCentre) {
  auto& w = shell_.window;
  // The window starts 120 wide at (500, 300), centre (560, 360); going back half of 320 gives
  // (400, 200).
  ASSERT_TRUE(set_window_expanded(app_, true));
  EXPECT_EQ(w.position.x, 400);
  EXPECT_EQ(w.position.y, 200);
  EXPECT_EQ(w.size.width, 320u);
  ASSERT_TRUE(set_window_expanded(app_, false));
  EXPECT_EQ(w.position.x, 500);
  EXPECT_EQ(w.position.y, 300);
  EXPECT_EQ(w.size.width, 120u);
}

TEST_F(WindowCommands, ExpandAtScaleOneAndAHalf) {
  auto& w = shell_.window;
  w.scale = 1.5;
  w.size = {180, 180};
  w.position = {600, 300};
  // In logical units the window is 180 / 1.5 = 120 wide at (400, 200), centre (460, 260); less 160
  // that is (300, 100).
  ASSERT_TRUE(set_window_expanded(app_, true));
  ASSERT_EQ(w.calls.size(), 2u);
  EXPECT_EQ(w.calls[0], "logical position 300.000000,100.000000");
  EXPECT_EQ(w.calls[1], "logical size 320.000000x320.000000");
}

TEST_F(WindowCommands, ExpandToleranceAndMinimised) {
  auto& w = shell_.window;
  // One pixel off 320 already counts as expanded; 323 below does not.
  w.size = {321, 319};
  ASSERT_TRUE(set_window_expanded(app_, true));
  EXPECT_TRUE(w.calls.empty());
  w.size = {323, 320};
  ASSERT_TRUE(set_window_expanded(app_, true));
  EXPECT_EQ(w.calls.size(), 2u);

  w.calls.clear();
  w.minimized = true;
  ASSERT_TRUE(set_window_expanded(app_, true));
  EXPECT_TRUE(w.calls.empty());
  ASSERT_TRUE(set_window_expanded(app_, false));
  EXPECT_FALSE(w.calls.empty());

  w.fail_size = true;
  const auto failed = set_window_expanded(app_, false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "window is gone");
}

TEST_F(WindowCommands, TourCentresClampsAndRestores) {
  struct Case {
    const char* name;
    PhysicalPosition start;
    std::uint32_t monitor_width;
    PhysicalPosition expected;
  };
  const std::vector<Case> cases = {
      {"centred", {100, 200}, 1920, {40, 20}},
      {"right edge", {1800, 500}, 1920, {1480, 320}},
      {"narrow monitor", {100, 200}, 400, {0, 20}},
  };
  for (const Case& c : cases) {
    auto& w = shell_.window;
    w.position = c.start;
    w.size = {320, 320};
    // Right edge: centre 1960 less 220 is 1740, cut to 1920 - 440 = 1480. On the 400 wide monitor
    // that limit is -40, so the left edge wins and x is 0.
    w.monitor = Monitor{{0, 0}, {c.monitor_width, 1080}};
    w.calls.clear();
    ASSERT_TRUE(set_tour_window(app_, true)) << c.name;
    ASSERT_EQ(w.calls.size(), 2u) << c.name;
    EXPECT_EQ(w.calls[0], "size 440x680") << c.name;
    EXPECT_EQ(w.position.x, c.expected.x) << c.name;
    EXPECT_EQ(w.position.y, c.expected.y) << c.name;

    // Already tour-sized: nothing; shrunk by the page: the tour size again, first bounds kept.
    w.calls.clear();
    ASSERT_TRUE(set_tour_window(app_, true));
    EXPECT_TRUE(w.calls.empty()) << c.name;
    w.size = {320, 320};
    ASSERT_TRUE(set_tour_window(app_, true));
    EXPECT_EQ(w.calls.size(), 2u) << c.name;

    ASSERT_TRUE(set_tour_window(app_, false));
    EXPECT_EQ(w.position.x, c.start.x) << c.name;
    EXPECT_EQ(w.position.y, c.start.y) << c.name;
    EXPECT_EQ(w.size.width, 320u) << c.name;
    w.calls.clear();
    // The first restore used up the kept bounds, so a second one makes no calls.
    ASSERT_TRUE(set_tour_window(app_, false));
    EXPECT_TRUE(w.calls.empty()) << c.name;
  }
}

TEST_F(WindowCommands, PoisonedTourLockTouchesNothing) {
  // An exception that unwinds past the held lock poisons it; the command must then fail before it
  // touches the window.
  EXPECT_THROW(
      {
        auto lock = app_.tour_bounds().lock();
        throw std::runtime_error("failed inside");
      },
      std::runtime_error);
  const auto result = set_tour_window(app_, true);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "poisoned lock: another task failed inside");
  EXPECT_TRUE(shell_.window.calls.empty());
}

}  // namespace
}  // namespace qv::app
