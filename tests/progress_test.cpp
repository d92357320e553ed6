// The progress line, drawn against a clock the test moves.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "service/progress.hpp"

using namespace std::chrono_literals;
using trajectory::progress_line;
using trajectory::progress_text;

namespace {

// A clock that stands still until the test moves it, and what the line writes.
struct terminal {
  std::chrono::steady_clock::time_point now{};
  std::vector<std::string> written;

  progress_line line(std::int64_t total, bool shown = true) {
    return {total, "launches", shown, [this] { return now; },
            [this](std::string_view text) { written.emplace_back(text); }};
  }
};

}  // namespace

TEST(ProgressText, SaysDoneTotalRateAndTimeLeft) {
  struct row {
    std::int64_t done, total;
    std::chrono::milliseconds elapsed;
    std::string text;
  };
  const row rows[] = {
      {0, 1000, 1500ms, "trajectory: 0 of 1000 launches"},  // no rate yet
      {250, 1000, 2s, "trajectory: 250 of 1000 launches, 125/s, 0:06 left"},
      {3, 10, 1s, "trajectory: 3 of 10 launches, 3.0/s, 0:02 left"},
      {2, 3, 3s, "trajectory: 2 of 3 launches, 0.7/s, 0:02 left"},  // 1/(2/3) = 1.5 s, rounded up
      {1000, 1000, 4s, "trajectory: 1000 of 1000 launches, 250/s, 0:00 left"},
      {100, 1000000, 1s, "trajectory: 100 of 1000000 launches, 100/s, 2:46:39 left"},
      {10, 10000000, 2s, "trajectory: 10 of 10000000 launches, 5.0/s, 555:33:18 left"},
      {1, 10000000, 100s, "trajectory: 1 of 10000000 launches, 0.0/s"},  // a billion seconds says nothing
  };
  for (const row& r : rows) {
    EXPECT_EQ(progress_text(r.done, r.total, "launches", r.elapsed), r.text) << r.done << " of " << r.total;
  }
}

TEST(ProgressLine, WaitsASecondDrawsTenTimesASecondAtMostAndErasesItself) {
  terminal t;
  {
    progress_line line = t.line(1000);
    t.now += 900ms;
    line.update(100);
    EXPECT_TRUE(t.written.empty()) << "drawn before a second";
    t.now += 100ms;
    line.update(110);
    ASSERT_EQ(t.written.size(), 1u);
    EXPECT_EQ(t.written[0], "\rtrajectory: 110 of 1000 launches, 110/s, 0:08 left\x1b[K");
    t.now += 99ms;
    line.update(120);
    EXPECT_EQ(t.written.size(), 1u) << "redrawn within a tenth of a second";
    t.now += 1ms;
    line.update(130);
    EXPECT_EQ(t.written.size(), 2u);
    // Erased for a line of its own, and drawn again no sooner than a tenth of a second on.
    line.erase();
    EXPECT_EQ(t.written.back(), "\r\x1b[K");
    line.erase();
    EXPECT_EQ(t.written.size(), 3u) << "erased twice";
    line.update(140);
    EXPECT_EQ(t.written.size(), 3u);
    t.now += 100ms;
    line.update(150);
    EXPECT_EQ(t.written.size(), 4u);
  }
  EXPECT_EQ(t.written.size(), 5u);
  EXPECT_EQ(t.written.back(), "\r\x1b[K") << "left on the terminal at the end";
}

TEST(ProgressLine, ShortOrUnshownWorkWritesNothing) {
  terminal t;
  {
    progress_line short_work = t.line(10);
    t.now += 999ms;
    short_work.update(10);
    short_work.erase();
  }
  {
    progress_line unshown = t.line(10, false);
    t.now += 10s;
    unshown.update(5);
  }
  EXPECT_TRUE(t.written.empty());
}
