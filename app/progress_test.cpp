/*
 * Feeds the progress display chosen time points instead of waiting, and compares the exact
 * characters it leaves in a string stream, backspaces included.
 */
#include "app/progress.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using std::chrono::milliseconds;

TEST(Progress, QuietForTheFirstSecondThenThrottled) {
  std::ostringstream out;
  const ProgressClock::time_point start{};
  ProgressDisplay display = startProgress(out, 1000, start);
  showProgress(display, 100, start + milliseconds(500));
  showProgress(display, 200, start + milliseconds(999));
  EXPECT_EQ(out.str(), "");
  // Exactly one second is no longer quiet, and with nothing shown yet the throttle does not apply.
  showProgress(display, 420, start + milliseconds(1000));
  EXPECT_EQ(out.str(), " 42%");
  // Too soon after the last one.
  showProgress(display, 500, start + milliseconds(1100));
  EXPECT_EQ(out.str(), " 42%");
  // Same percentage: nothing new to show.
  showProgress(display, 429, start + milliseconds(1400));
  // 429 of 1000 is 42.9, cut to 42.
  EXPECT_EQ(out.str(), " 42%");
  // The 250 ms count from the last percentage written, at 1000 ms, since calls that show nothing
  // leave `lastShown` alone.
  showProgress(display, 1000, start + milliseconds(1500));
  EXPECT_EQ(out.str(), " 42%\b\b\b\b100%");
  endProgress(display);
  EXPECT_EQ(out.str(), " 42%\b\b\b\b100%\b\b\b\b    \b\b\b\b");
}

TEST(Progress, ShowsNothingWhenOff) {
  ProgressDisplay off;
  // An hour on, the quiet second is over, so the null `out` alone must silence this.
  showProgress(off, 10, ProgressClock::now() + std::chrono::hours(1));
  endProgress(off);
  EXPECT_EQ(off.shownPercent, -1);

  // A short run ends before anything is shown, and leaves nothing to erase.
  std::ostringstream out;
  const ProgressClock::time_point start{};
  ProgressDisplay quick = startProgress(out, 10, start);
  showProgress(quick, 10, start + milliseconds(10));
  endProgress(quick);
  EXPECT_EQ(out.str(), "");
}

TEST(Progress, StaysWithinAHundred) {
  std::ostringstream out;
  const ProgressClock::time_point start{};
  ProgressDisplay display = startProgress(out, 1000, start);
  showProgress(display, 5000, start + std::chrono::seconds(2));
  EXPECT_EQ(out.str(), "100%");
  ProgressDisplay huge = startProgress(out, std::uint64_t{1} << 62, start);
  out.str("");
  // 100 times 2^61 would overflow 64 bits; worked out as a double it gives 50.
  showProgress(huge, std::uint64_t{1} << 61, start + std::chrono::seconds(2));
  EXPECT_EQ(out.str(), " 50%");
}

}  // namespace
