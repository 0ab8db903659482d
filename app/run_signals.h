// The signals (or console events) that end or stop a run, and the one
// record of what a run has to undo before it ends that way.
//
// That record is the only state of the program at file scope: a handler
// runs at any point of the run (on POSIX systems inside any call; on
// Windows on a thread of its own), so what it needs cannot be handed to it
// and lives in static storage in app/run_signals_posix.cpp or
// app/run_signals_windows.cpp. It holds the terminal or console settings
// that HiddenTyping and pauseForKeyPress changed (app/console.h), to be
// put back, and the new result that startResult made and has not yet
// committed (app/result_file.h), to be removed. Nothing else reads or
// writes it: the console and the result file change it only through the
// calls below, each of which changes it as one step that no handler sees
// half done.

#ifndef VALDRIN_APP_RUN_SIGNALS_H_
#define VALDRIN_APP_RUN_SIGNALS_H_

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <termios.h>
#endif

// While it lives, every signal (or console event) whose default action
// ends the process, and which can be caught, first puts back a terminal or
// console that HiddenTyping or pauseForKeyPress changed, discarding what
// was typed at it and not yet read, and removes a new result started by
// startResult and not yet committed; it then ends the process as it would
// have. Where processes can be stopped, a stop puts the terminal back the
// same way first, and the continue that follows changes it again. Signals
// that the process was started with ignored stay ignored. One at a time,
// created before the files are opened and living until the run returns.
// Each handler is put in once, and left in place when it ends: with no
// terminal changed and no result pending, a handler then does only what
// its signal's own action does.
class RunSignals {
 public:
  RunSignals();
  ~RunSignals();
  RunSignals(const RunSignals&) = delete;
  RunSignals& operator=(const RunSignals&) = delete;
};

#ifdef _WIN32
// While it lives, the console's handler waits, so that the record and what
// it stands for change together: the settings and the console, the pending
// result and the file.
class RecordLock {
 public:
  RecordLock();
  ~RecordLock();
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;
};

// Records that the mode of the console `input` was `savedMode` and is now
// changed, to be put back, and what was typed discarded, by a handler.
void recordChangedConsole(HANDLE input, DWORD savedMode);

// Puts the mode recorded back, where it has not been already, and forgets
// it.
void restoreRecordedConsole();

// Marks the open file `file` to be deleted once its last handle is closed,
// or takes the mark back. The mark holds however the process ends, killed
// outright included: the system closes the handles of a process that ends.
bool markForDeletion(HANDLE file, bool deleted);

// Records `file`, the new result, to be marked for deletion by a handler;
// INVALID_HANDLE_VALUE forgets it. Takes the lock itself; the Locked form
// is for a caller that holds a RecordLock.
void recordPendingResult(HANDLE file);
void recordPendingResultLocked(HANDLE file);

// Whether a handler is ending the process, after which nothing is
// committed. Only under a RecordLock.
bool runEndingLocked();
#else
// Blocks every signal that a handler acts on, so that what the handlers
// read changes as one step; `before` is the mask to put back with
// unblockSignals.
void blockHandledSignals(sigset_t& before);
void unblockSignals(const sigset_t& before);

// Records the settings of the terminal on standard input as `saved`
// before the change and `changed` after it, and `promptAgain` to be shown
// again after a continue: a stop puts `saved` back and a continue in the
// foreground applies `changed` again, each discarding what was typed.
// Call with the handled signals blocked.
void recordChangedTerminal(const termios& saved, const termios& changed, const char* promptAgain);

// Puts the settings recorded as saved back on the terminal and forgets
// them; blocks the handled signals itself.
void restoreRecordedTerminal();

// The settings recorded as saved, which the line typed is edited under.
const termios& recordedTerminalSettings();

// Whether what was typed has been discarded by a stop or a continue since
// this was last asked (or since recordChangedTerminal). Call with the
// handled signals blocked.
bool typedDiscardedSinceAsked();

// Whether `name` is short enough to be recorded as the pending result.
bool pendingResultNameFits(const std::string& name);

// Records `name` as the new result for an ending signal to remove; empty
// forgets it. Call with the handled signals blocked.
void recordPendingResult(const std::string& name);
#endif

#endif  // VALDRIN_APP_RUN_SIGNALS_H_
