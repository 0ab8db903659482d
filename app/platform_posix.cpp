// The platform layer on Linux and the other POSIX systems.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>

#include "app/platform.h"

namespace {

// A signal handler can reach only static storage, so the terminal settings
// to put back and to apply again, and the actions to reinstate, live here
// while the terminal is changed.
termios savedSettings;
termios changedSettings;
volatile std::sig_atomic_t settingsChanged = 0;

// Every signal that can be caught and whose default action ends the
// process: the terminal is put back before it does.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};
// The signals that stop the process: the terminal is put back before the
// stop. SIGCONT, which continues it, applies the changed settings again.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

struct sigaction previousActions[NSIG];
bool replaced[NSIG];

bool inForeground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

void setAction(int signalNumber, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  // Everything else waits while a handler runs; that also lets tcsetattr
  // work from the background, where SIGTTOU would otherwise stop it.
  sigfillset(&action.sa_mask);
  // A read of the key through the C library must go on after a stop, not
  // fail.
  action.sa_flags = SA_RESTART;
  sigaction(signalNumber, &action, previous);
}

extern "C" void restoreAndEnd(int signalNumber) {
  if (settingsChanged) tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
  // Raised again under the default action, the signal ends the process as
  // it would have without this handler, once this handler returns.
  setAction(signalNumber, SIG_DFL, nullptr);
  raise(signalNumber);
}

extern "C" void restoreAndStop(int signalNumber) {
  const int savedErrno = errno;
  if (settingsChanged) tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
  // The stop itself is the default action of the same signal, so that the
  // shell sees the stop it expects (and an orphaned process group, which
  // is not stopped, simply goes on).
  struct sigaction ours;
  setAction(signalNumber, SIG_DFL, &ours);
  raise(signalNumber);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signalNumber);
  sigset_t before;
  sigprocmask(SIG_UNBLOCK, &just, &before);
  // Here the process has stopped and been continued.
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(signalNumber, &ours, nullptr);
  if (settingsChanged && inForeground()) tcsetattr(STDIN_FILENO, TCSANOW, &changedSettings);
  errno = savedErrno;
}

extern "C" void hideAgain(int) {
  const int savedErrno = errno;
  // Only in the foreground: continued in the background, the terminal is
  // the shell's until the process is brought back.
  if (settingsChanged && inForeground()) tcsetattr(STDIN_FILENO, TCSANOW, &changedSettings);
  errno = savedErrno;
}

void replaceAction(int signalNumber, void (*handler)(int)) {
  sigaction(signalNumber, nullptr, &previousActions[signalNumber]);
  // A signal that the caller chose to ignore (nohup) stays ignored.
  replaced[signalNumber] = previousActions[signalNumber].sa_handler != SIG_IGN;
  if (replaced[signalNumber]) setAction(signalNumber, handler, nullptr);
}

void replaceActions() {
  for (int signalNumber : kEndingSignals) replaceAction(signalNumber, restoreAndEnd);
#ifdef SIGRTMIN
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
    replaceAction(signalNumber, restoreAndEnd);
  }
#endif
  for (int signalNumber : kStopSignals) replaceAction(signalNumber, restoreAndStop);
  replaceAction(SIGCONT, hideAgain);
}

void reinstateActions() {
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    if (replaced[signalNumber]) sigaction(signalNumber, &previousActions[signalNumber], nullptr);
    replaced[signalNumber] = false;
  }
}

// Saves the settings of the terminal on standard input, then clears
// `localFlags` in them. With `singleByte`, a read returns after one byte.
bool changeTerminal(tcflag_t localFlags, bool singleByte) {
  if (!isatty(STDIN_FILENO)) return false;
  termios changed;
  if (tcgetattr(STDIN_FILENO, &changed) != 0) return false;
  savedSettings = changed;
  changed.c_lflag &= ~localFlags;
  if (singleByte) {
    changed.c_cc[VMIN] = 1;
    changed.c_cc[VTIME] = 0;
  }
  changedSettings = changed;
  settingsChanged = 1;
  replaceActions();
  tcsetattr(STDIN_FILENO, TCSANOW, &changed);
  return true;
}

void restoreTerminal() {
  tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
  settingsChanged = 0;
  reinstateActions();
}

// Reads and drops whatever else the key just pressed sends: the bytes of
// one key press (an arrow key, a function key, a letter in UTF-8) come
// together, so what has not come within a moment belongs to no key press.
void discardRestOfKeyPress() {
  pollfd input = {STDIN_FILENO, POLLIN, 0};
  unsigned char rest[64];
  while (poll(&input, 1, 50) > 0 && read(STDIN_FILENO, rest, sizeof rest) > 0) {
  }
  tcflush(STDIN_FILENO, TCIFLUSH);
}

}  // namespace

void openClosedStandardStreams() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor, which is `fd` itself, as the ones below
    // it are open by now.
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

bool standardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool standardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

HiddenTyping::HiddenTyping() : active_(changeTerminal(ECHO, false)) {}

HiddenTyping::~HiddenTyping() {
  if (active_) restoreTerminal();
}

void pauseForKeyPress(const char* prompt) {
  std::cout << prompt << std::flush;
  if (changeTerminal(ICANON | ECHO, true)) {
    // Straight from the terminal, not through std::cin, which may still
    // hold the rest of the line that the key was typed on.
    unsigned char key;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    discardRestOfKeyPress();
    restoreTerminal();
    std::cout << std::endl;
  } else {
    std::cin.get();
  }
}

int openForReading(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }

int openForWritingUnemptied(const char* path) {
  return open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
}

bool sameOpenFile(int a, int b) {
  struct stat first;
  struct stat second;
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool emptyOpenFile(int fd) {
  struct stat file;
  if (fstat(fd, &file) != 0) return false;
  return !S_ISREG(file.st_mode) || ftruncate(fd, 0) == 0;
}

bool textModeEndsAtByte26() { return false; }

bool slashQuestionAsksForUsage() { return false; }
