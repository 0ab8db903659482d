// The calls through which the console and the result file change the
// record of app/run_signals.h on Windows; for the Windows files of the
// platform layer only.

#ifndef VALDRIN_APP_RUN_SIGNALS_WINDOWS_H_
#define VALDRIN_APP_RUN_SIGNALS_WINDOWS_H_

#include <windows.h>

#include "app/run_signals.h"
#include "app/windows_calls.h"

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

// What becomes of a file once its last handle is closed.
enum class OnLastClose { kKept, kDeleted };

// Marks the open file `file` to be deleted once its last handle is closed
// (kDeleted), or takes the mark back (kKept), with `calls` (a handler's
// with the system's own). The mark holds however the
// process ends, killed outright included: the system closes the handles of
// a process that ends.
bool markForDeletion(WindowsCalls& calls, HANDLE file, OnLastClose fate);

// Records `file`, the new result, to be marked for deletion by a handler;
// INVALID_HANDLE_VALUE forgets it. Takes the lock itself; the Locked form
// is for a caller that holds a RecordLock.
void recordPendingResult(HANDLE file);
void recordPendingResultLocked(HANDLE file);

// Whether a handler is ending the process, after which nothing is
// committed. Only under a RecordLock.
bool runEndingLocked();

#endif  // VALDRIN_APP_RUN_SIGNALS_WINDOWS_H_
