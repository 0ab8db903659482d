// The platform layer on Windows.

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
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

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

void openClosedStandardStreams() {
  const DWORD kinds[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  FILE* const streams[] = {stdin, stdout, stderr};
  for (int fd = 0; fd < 3; ++fd) {
    const HANDLE handle = GetStdHandle(kinds[fd]);
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr &&
        GetFileType(handle) != FILE_TYPE_UNKNOWN) {
      continue;
    }
    // A process started without this handle: the null device takes its
    // descriptor, so that the stream reads as ended, or takes what is
    // written, instead of failing.
    const int opened = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (opened < 0) continue;
    if (opened != fd) {
      _dup2(opened, fd);
      _close(opened);
    }
#ifndef _UCRT
    // The C runtime leaves such a stream without a descriptor, and a
    // reopen by name fails on it; it is given the one just made.
    if (_fileno(streams[fd]) < 0) streams[fd]->_file = fd;
#endif
    std::clearerr(streams[fd]);
    SetStdHandle(kinds[fd], handleOf(fd));
  }
}

bool standardInputIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool standardOutputIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

HiddenTyping::HiddenTyping() : active_(false) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  if (!GetConsoleMode(input, &mode)) return;
  consoleInput = input;
  savedMode = mode;
  InterlockedExchange(&modeChanged, 1);
  SetConsoleCtrlHandler(restoreOnBreak, TRUE);
  SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  active_ = true;
}

HiddenTyping::~HiddenTyping() {
  if (!active_) return;
  if (InterlockedCompareExchange(&modeChanged, 0, 1) == 1) SetConsoleMode(consoleInput, savedMode);
  SetConsoleCtrlHandler(restoreOnBreak, FALSE);
}

void pauseForKeyPress(const char*) {
  std::cout << std::flush;
  // The command interpreter's own prompt and wait; if it cannot be
  // started, the run simply goes on.
  std::system("pause");
}

int openForReading(const char* path) { return _open(path, _O_RDONLY | _O_TEXT); }

int openForWritingUnemptied(const char* path) {
  return _open(path, _O_WRONLY | _O_CREAT | _O_TEXT, _S_IREAD | _S_IWRITE);
}

bool sameOpenFile(int a, int b) {
  BY_HANDLE_FILE_INFORMATION one;
  BY_HANDLE_FILE_INFORMATION other;
  return GetFileInformationByHandle(handleOf(a), &one) &&
         GetFileInformationByHandle(handleOf(b), &other) &&
         one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
         one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

bool emptyOpenFile(int fd) {
  if (GetFileType(handleOf(fd)) != FILE_TYPE_DISK) return true;
  return _chsize(fd, 0) == 0;
}

bool textModeEndsAtByte26() { return true; }

bool slashQuestionAsksForUsage() { return true; }
