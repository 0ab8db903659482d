// The run's console events on Windows, and the record that their handler
// reads (see app/run_signals.h).

#include "app/run_signals_windows.h"

#include <windows.h>

namespace {

// The record (app/run_signals.h), the only state of the program at file
// scope: the console's handler for its events runs on a thread of its own
// and can reach only static storage, so what it needs lives here, under one
// lock: the console mode to put back, and the new result to remove.
SRWLOCK handlerLock = SRWLOCK_INIT;
HANDLE consoleInput = INVALID_HANDLE_VALUE;
DWORD savedMode = 0;
bool modeChanged = false;
// The open new result, marked to be deleted when it is closed, until it
// has been renamed over "output.txt".
HANDLE pendingResult = INVALID_HANDLE_VALUE;
// Set once an event is ending the process: nothing is committed after it.
bool ending = false;
// What a Ctrl-C tells of "output.txt"; null for nothing.
const char* interruptNotice = nullptr;

// The status of a process that Ctrl-C ended.
constexpr UINT kControlCExit = 0xC000013Au;

void writeToStandardError(const char* text) {
  DWORD written;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, lstrlenA(text), &written, nullptr);
}

BOOL WINAPI cleanUpOnEnd(DWORD event) {
  const RecordLock lock;
  ending = true;
  if (pendingResult != INVALID_HANDLE_VALUE)
    markForDeletion(systemWindowsCalls(), pendingResult, OnLastClose::kDeleted);
  if (modeChanged) {
    SetConsoleMode(consoleInput, savedMode);
    // What was typed of a key and not yet read goes too, so that the next
    // reader of the console never sees it.
    FlushConsoleInputBuffer(consoleInput);
    modeChanged = false;
  }
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    if (interruptNotice != nullptr) {
      writeToStandardError("\r\n");
      writeToStandardError(interruptNotice);
      writeToStandardError("\r\n");
    }
    // At once and with the status that Windows gives, which not every
    // default handler does (Wine's ends with 0, the status of success).
    // The result is marked for deletion: closing its handle removes it.
    TerminateProcess(GetCurrentProcess(), kControlCExit);
  }
  // Not handled here: the default handler still ends the process.
  return FALSE;
}

// Ends a process that met an exception nothing handled at once, before
// Windows Error Reporting is called, so that no report or dump holds the
// key or the text. The new result, marked for deletion, goes as its handle
// is closed.
LONG WINAPI endWithoutReport(EXCEPTION_POINTERS* exception) {
  TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

RecordLock::RecordLock() { AcquireSRWLockExclusive(&handlerLock); }

RecordLock::~RecordLock() { ReleaseSRWLockExclusive(&handlerLock); }

bool markForDeletion(WindowsCalls& calls, HANDLE file, OnLastClose fate) {
  FILE_DISPOSITION_INFO disposition;
  disposition.DeleteFile = fate == OnLastClose::kDeleted ? TRUE : FALSE;
  return calls.setFileInformation(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

void recordChangedConsole(HANDLE input, DWORD mode) {
  const RecordLock lock;
  consoleInput = input;
  savedMode = mode;
  modeChanged = true;
}

void restoreRecordedConsole() {
  const RecordLock lock;
  if (modeChanged) SetConsoleMode(consoleInput, savedMode);
  modeChanged = false;
}

void recordPendingResult(HANDLE file) {
  const RecordLock lock;
  recordPendingResultLocked(file);
}

void recordPendingResultLocked(HANDLE file) { pendingResult = file; }

bool runEndingLocked() { return ending; }

void recordInterruptNotice(const char* notice) {
  const RecordLock lock;
  interruptNotice = notice;
}

RunSignals::RunSignals() {
  SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(endWithoutReport);
  SetConsoleCtrlHandler(cleanUpOnEnd, TRUE);
}

RunSignals::~RunSignals() { SetConsoleCtrlHandler(cleanUpOnEnd, FALSE); }
