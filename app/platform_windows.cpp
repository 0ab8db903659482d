// The platform layer on Windows.

#include <windows.h>

#include <cstdlib>
#include <iostream>

#include "app/platform.h"

namespace {

// The console's handler for Ctrl-C runs on a thread of its own and can
// reach only static storage, so the mode to put back lives here while the
// echo is off.
HANDLE consoleInput = INVALID_HANDLE_VALUE;
DWORD savedMode = 0;
volatile LONG modeChanged = 0;

BOOL WINAPI restoreOnBreak(DWORD) {
  if (InterlockedCompareExchange(&modeChanged, 0, 1) == 1) SetConsoleMode(consoleInput, savedMode);
  // Not handled here: the default handler still ends the process.
  return FALSE;
}

// A handle to the file at `path` for reading its identity only, or
// INVALID_HANDLE_VALUE.
HANDLE openForIdentity(const char* path) {
  return CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

bool standardOutputIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool hideInputEcho() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  if (!GetConsoleMode(input, &mode)) return false;
  consoleInput = input;
  savedMode = mode;
  InterlockedExchange(&modeChanged, 1);
  SetConsoleCtrlHandler(restoreOnBreak, TRUE);
  SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  return true;
}

void restoreInputEcho() {
  if (InterlockedCompareExchange(&modeChanged, 0, 1) == 1) SetConsoleMode(consoleInput, savedMode);
  SetConsoleCtrlHandler(restoreOnBreak, FALSE);
}

void pauseForKeyPress() {
  std::cout << std::flush;
  // The command interpreter's own prompt and wait; if it cannot be
  // started, the run simply goes on.
  std::system("pause");
}

bool sameFile(const char* a, const char* b) {
  const HANDLE first = openForIdentity(a);
  if (first == INVALID_HANDLE_VALUE) return false;
  const HANDLE second = openForIdentity(b);
  bool same = false;
  if (second != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION one;
    BY_HANDLE_FILE_INFORMATION other;
    same = GetFileInformationByHandle(first, &one) && GetFileInformationByHandle(second, &other) &&
           one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
    CloseHandle(second);
  }
  CloseHandle(first);
  return same;
}

bool textModeEndsAtByte26() { return true; }

bool slashQuestionAsksForUsage() { return true; }
