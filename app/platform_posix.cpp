// The platform layer on Linux and the other POSIX systems.

#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <iterator>

#include "app/platform.h"

namespace {

// A signal handler can reach only static storage, so the terminal settings
// to put back, and the handlers to reinstate, live here while the terminal
// is changed.
termios savedSettings;
volatile std::sig_atomic_t settingsChanged = 0;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previousActions[std::size(kEndingSignals)];

extern "C" void restoreAndEnd(int signalNumber) {
  if (settingsChanged) tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
  // Raised again under the default action, the signal ends the process as
  // it would have without this handler.
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// Saves the settings of the terminal on standard input, then clears
// `localFlags` in them. With `singleByte`, a read returns after one byte.
bool changeTerminal(tcflag_t localFlags, bool singleByte) {
  if (!isatty(STDIN_FILENO)) return false;
  termios changed;
  if (tcgetattr(STDIN_FILENO, &changed) != 0) return false;
  savedSettings = changed;
  settingsChanged = 1;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    struct sigaction action {};
    action.sa_handler = restoreAndEnd;
    sigemptyset(&action.sa_mask);
    sigaction(kEndingSignals[i], nullptr, &previousActions[i]);
    // A signal that the caller chose to ignore (nohup) stays ignored.
    if (previousActions[i].sa_handler != SIG_IGN) {
      sigaction(kEndingSignals[i], &action, nullptr);
    }
  }
  changed.c_lflag &= ~localFlags;
  if (singleByte) {
    changed.c_cc[VMIN] = 1;
    changed.c_cc[VTIME] = 0;
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &changed);
  return true;
}

void restoreTerminal() {
  tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
  settingsChanged = 0;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaction(kEndingSignals[i], &previousActions[i], nullptr);
  }
}

}  // namespace

bool standardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool hideInputEcho() { return changeTerminal(ECHO, false); }

void restoreInputEcho() { restoreTerminal(); }

void pauseForKeyPress() {
  std::cout << "Prima qualquer tecla para continuar . . ." << std::flush;
  if (changeTerminal(ICANON | ECHO, true)) {
    // Straight from the terminal, not through std::cin, which may still
    // hold the rest of the line that the key was typed on.
    unsigned char key;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    restoreTerminal();
    std::cout << std::endl;
  } else {
    std::cin.get();
  }
}

bool sameFile(const char* a, const char* b) {
  struct stat first;
  struct stat second;
  return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool textModeEndsAtByte26() { return false; }

bool slashQuestionAsksForUsage() { return false; }
