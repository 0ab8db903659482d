// The console on Windows: the standard streams and the console itself.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "app/console.h"
#include "app/files_windows.h"
#include "app/run_signals_windows.h"

void clearReadStandardInput() {
#if !defined(_UCRT)
  // The buffer of msvcrt.dll's stdin: its read part runs from its base to
  // the next byte to read.
  char* const base = stdin->_base;
  char* const next = stdin->_ptr;
  if (base != nullptr && next > base) std::memset(base, 0, static_cast<std::size_t>(next - base));
#endif
}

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

// The list holds every process attached to the console: this one alone
// when the system opened the window for it.
bool consoleIsProgramsOwn() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

void discardTypedAhead() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  if (GetConsoleMode(input, &mode)) FlushConsoleInputBuffer(input);
}

// A console has no stop and continue, so the prompt is never shown again.
HiddenTyping::HiddenTyping(const char*) : active_(false) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  if (!GetConsoleMode(input, &mode)) return;
  recordChangedConsole(input, mode);
  // What was typed before the prompt is no part of the key.
  FlushConsoleInputBuffer(input);
  SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  active_ = true;
  hiding_ = true;
}

HiddenTyping::~HiddenTyping() { end(); }

void HiddenTyping::keyTaken() {}

void HiddenTyping::end() {
  if (hiding_) restoreRecordedConsole();
  hiding_ = false;
}

// The console edits the line itself, under ReadConsole, through the C
// runtime's standard input.
LineRead HiddenTyping::readLine(TypedLine& line) {
  line.shorten(0);
  return LineRead::kFailed;
}

void pauseForKeyPress(const char*) {
  std::cout << std::flush;
  // Keys pressed ahead (a second ENTER after the key, the rest of a pasted
  // text, a key pressed during the run) must not end the wait unread.
  discardTypedAhead();
  // The command interpreter's own prompt and wait; if it cannot be
  // started, the run simply goes on.
  std::system("pause");
}

bool slashQuestionAsksForUsage() { return true; }
