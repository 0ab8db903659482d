// How much of the input is done, shown on a terminal during long runs.

#ifndef VALDRIN_APP_PROGRESS_H_
#define VALDRIN_APP_PROGRESS_H_

#include <chrono>
#include <cstdint>
#include <iosfwd>

using ProgressClock = std::chrono::steady_clock;

// The state of the percentage shown after "Criptando...".
struct ProgressDisplay {
  // Where the percentage goes; nothing is shown while it is null.
  std::ostream* out = nullptr;
  // The size of the input in bytes; more than 0 when `out` is set.
  std::uint64_t total = 0;
  ProgressClock::time_point start;
  ProgressClock::time_point lastShown;
  // The percentage on the screen, or -1 when none is.
  int shownPercent = -1;
};

// A display that writes to `out` for an input of `total` bytes (more than
// 0), starting at `now`.
ProgressDisplay startProgress(std::ostream& out, std::uint64_t total,
                              ProgressClock::time_point now);

// Shows that `done` bytes of the input are done, once a second has passed
// since the start and then no more than four times a second, and only when
// the percentage has changed. Each percentage takes four characters and
// replaces the one before it.
void showProgress(ProgressDisplay& display, std::uint64_t done, ProgressClock::time_point now);

// Erases the percentage, if one is shown, leaving the cursor where it was
// before the first one.
void endProgress(ProgressDisplay& display);

#endif  // VALDRIN_APP_PROGRESS_H_
