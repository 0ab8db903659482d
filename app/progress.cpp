#include "app/progress.h"

#include <cstdio>
#include <ostream>

namespace {

constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kUpdateEvery = std::chrono::milliseconds(250);
constexpr char kBackOverPercent[] = "\b\b\b\b";

}  // namespace

ProgressDisplay startProgress(std::ostream& out, std::uint64_t total,
                              ProgressClock::time_point now) {
  ProgressDisplay display;
  display.out = &out;
  display.total = total;
  display.start = now;
  return display;
}

void showProgress(ProgressDisplay& display, std::uint64_t done, ProgressClock::time_point now) {
  if (display.out == nullptr || now - display.start < kQuietStart) return;
  if (display.shownPercent >= 0 && now - display.lastShown < kUpdateEvery) return;
  // Text mode may read fewer bytes than the file holds, or a growing file
  // more; the figure stays between 0 and 100 either way.
  // In floating point, so that no size of file can overflow it.
  const auto percent =
      static_cast<unsigned>(done >= display.total ? 100.0
                                                  : 100.0 * static_cast<double>(done) /
                                                        static_cast<double>(display.total));
  if (static_cast<int>(percent) == display.shownPercent) return;
  char text[8];
  std::snprintf(text, sizeof text, "%3u%%", percent);
  if (display.shownPercent >= 0) *display.out << kBackOverPercent;
  *display.out << text << std::flush;
  display.shownPercent = static_cast<int>(percent);
  display.lastShown = now;
}

void endProgress(ProgressDisplay& display) {
  if (display.out == nullptr || display.shownPercent < 0) return;
  *display.out << kBackOverPercent << "    " << kBackOverPercent << std::flush;
  display.shownPercent = -1;
}
