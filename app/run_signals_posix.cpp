// The run's signals on Linux and the other POSIX systems, and the record
// that their handlers read (see app/run_signals.h).

#include "app/run_signals_posix.h"

#include <signal.h>
#if defined(__linux__)
#include <sys/prctl.h>
#else
#include <sys/resource.h>
#endif
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

namespace {

// The record (app/run_signals.h), the only state of the program at file
// scope: a signal handler can reach only static storage, so what the
// handlers need lives here: the terminal settings to put back and to apply
// again, the prompt to show again after a continue, whether what was typed
// has been discarded since the line being read began, and the name of a
// new result to remove.
termios savedSettings;
termios changedSettings;
volatile std::sig_atomic_t settingsChanged = 0;
const char* volatile promptAgain = nullptr;
volatile std::sig_atomic_t typedDiscarded = 0;
char pendingResult[PATH_MAX];
volatile std::sig_atomic_t resultPending = 0;
const char* volatile interruptNotice = nullptr;

// Every signal that can be caught and whose default action ends the
// process: the terminal is put back and a new result removed before it
// does. SIGXFSZ is not among them: the run ignores it.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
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

void writeAllFromHandler(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    length -= static_cast<std::size_t>(n);
  }
}

// The handlers are C functions for the system to call, but of this file
// only.
extern "C" {

static void cleanUpAndEnd(int signalNumber) {
  if (resultPending) unlink(pendingResult);
  // What was typed of a key and not yet read goes with the changed
  // settings, so that the next reader of the terminal never sees it.
  if (settingsChanged) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedSettings);
  const char* const notice = interruptNotice;
  if (signalNumber == SIGINT && notice != nullptr) {
    // After the percentage or the prompt, on a line of its own.
    writeAllFromHandler(STDERR_FILENO, "\n", 1);
    writeAllFromHandler(STDERR_FILENO, notice, std::strlen(notice));
    writeAllFromHandler(STDERR_FILENO, "\n", 1);
  }
  // Raised again under the default action, the signal ends the process as
  // it would have without this handler, once this handler returns.
  setAction(signalNumber, SIG_DFL, nullptr);
  raise(signalNumber);
}

static void restoreAndStop(int signalNumber) {
  const int savedErrno = errno;
  if (settingsChanged) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedSettings);
    typedDiscarded = 1;
  }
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
  // Here the process has stopped and been continued; the SIGCONT handler
  // runs once this one returns.
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(signalNumber, &ours, nullptr);
  errno = savedErrno;
}

static void hideAgain(int) {
  const int savedErrno = errno;
  // Only in the foreground: continued in the background, the terminal is
  // the shell's until the process is brought back, with another SIGCONT.
  if (settingsChanged && inForeground()) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &changedSettings);
    typedDiscarded = 1;
    // What was typed before is gone, whether the stop came through the
    // handler above or not (SIGSTOP, or a continue with no stop): the
    // prompt asks again.
    const char* const prompt = promptAgain;
    if (prompt != nullptr) {
      writeAllFromHandler(STDOUT_FILENO, "\n", 1);
      writeAllFromHandler(STDOUT_FILENO, prompt, std::strlen(prompt));
    }
  }
  errno = savedErrno;
}

}  // extern "C"

// Puts `handler` in for `signalNumber` in one call, but for a signal that
// the process was started with ignored (nohup), which is ignored again.
// Call with the signals blocked, so that such a signal, arriving meanwhile,
// waits, and is then discarded as the action is set back to ignore it.
void replaceAction(int signalNumber, void (*handler)(int)) {
  struct sigaction previous {};
  setAction(signalNumber, handler, &previous);
  if (previous.sa_handler == SIG_IGN) sigaction(signalNumber, &previous, nullptr);
}

}  // namespace

bool inForeground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

void blockAllSignals(sigset_t& before) {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
}

void unblockSignals(const sigset_t& before) { sigprocmask(SIG_SETMASK, &before, nullptr); }

void recordChangedTerminal(const termios& saved, const termios& changed, const char* prompt) {
  savedSettings = saved;
  changedSettings = changed;
  promptAgain = prompt;
  typedDiscarded = 0;
  settingsChanged = 1;
}

void restoreRecordedTerminal() {
  const SignalsBlocked blocked;
  tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
  settingsChanged = 0;
  promptAgain = nullptr;
}

void recordPromptAgain(const char* prompt) {
  const SignalsBlocked blocked;
  promptAgain = prompt;
}

void recordInterruptNotice(const char* notice) { interruptNotice = notice; }

const termios& recordedTerminalSettings() { return savedSettings; }

bool typedDiscardedSinceAsked() {
  const bool discarded = typedDiscarded != 0;
  typedDiscarded = 0;
  return discarded;
}

bool pendingResultNameFits(const std::string& name) { return name.size() < sizeof pendingResult; }

void recordPendingResult(const std::string& name) {
  resultPending = 0;
  if (name.empty() || !pendingResultNameFits(name)) return;
  std::memcpy(pendingResult, name.c_str(), name.size() + 1);
  resultPending = 1;
}

RunSignals::RunSignals() {
  // The key and the text are in the process's memory: no signal may leave
  // them in a core file. Linux also holds this where cores go to a
  // handler, which the size limit does not bind.
#if defined(__linux__)
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#else
  const struct rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
#endif
  const SignalsBlocked blocked;
  // A write past the file size limit then fails (EFBIG), which the run
  // reports, rather than ending the process with a file cut short.
  signal(SIGXFSZ, SIG_IGN);
  for (int signalNumber : kEndingSignals) replaceAction(signalNumber, cleanUpAndEnd);
#ifdef SIGRTMIN
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
    replaceAction(signalNumber, cleanUpAndEnd);
  }
#endif
  for (int signalNumber : kStopSignals) replaceAction(signalNumber, restoreAndStop);
  replaceAction(SIGCONT, hideAgain);
}

// The handlers stay in place: the run returns just after, and with no
// terminal changed and no result pending they do what the signals' own
// actions do.
RunSignals::~RunSignals() = default;
