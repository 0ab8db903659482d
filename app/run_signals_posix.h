// The calls through which the console and the result file change the
// record of app/run_signals.h on POSIX systems; for the POSIX files of the
// platform layer only.

#ifndef VALDRIN_APP_RUN_SIGNALS_POSIX_H_
#define VALDRIN_APP_RUN_SIGNALS_POSIX_H_

#include <signal.h>
#include <termios.h>

#include <string>

#include "app/run_signals.h"

// Whether this process is in the foreground of the terminal on standard
// input. Safe in a signal handler.
bool inForeground();

// Blocks every signal (those that a handler acts on among them), so that
// what the handlers read changes as one step; `before` is the mask to put
// back with unblockSignals.
void blockAllSignals(sigset_t& before);
void unblockSignals(const sigset_t& before);

// Every signal blocked while it lives (blockAllSignals), for a change of
// the record that must be one step for the handlers.
class SignalsBlocked {
 public:
  SignalsBlocked() { blockAllSignals(before_); }
  ~SignalsBlocked() { unblockSignals(before_); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t before_;
};

// Records the settings of the terminal on standard input as `saved`
// before the change and `changed` after it, and `promptAgain` to be shown
// again after a continue: a stop puts `saved` back and a continue in the
// foreground applies `changed` again, each discarding what was typed.
// Call with the signals blocked.
void recordChangedTerminal(const termios& saved, const termios& changed, const char* promptAgain);

// Sets the prompt to be shown again after a continue; null for none.
// Blocks the signals itself.
void recordPromptAgain(const char* promptAgain);

// Puts the settings recorded as saved back on the terminal and forgets
// them; blocks the signals itself.
void restoreRecordedTerminal();

// The settings recorded as saved, which the line typed is edited under.
const termios& recordedTerminalSettings();

// Whether what was typed has been discarded by a stop or a continue since
// this was last asked (or since recordChangedTerminal). Call with the
// signals blocked.
bool typedDiscardedSinceAsked();

// Whether `name` is short enough to be recorded as the pending result.
bool pendingResultNameFits(const std::string& name);

// Records `name` as the new result for an ending signal to remove; empty
// forgets it. Call with the signals blocked.
void recordPendingResult(const std::string& name);

#endif  // VALDRIN_APP_RUN_SIGNALS_POSIX_H_
