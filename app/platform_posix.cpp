// The platform layer on Linux and the other POSIX systems.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif
#include <termios.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include "app/platform.h"

namespace {

// A signal handler can reach only static storage, so what the handlers
// need lives here: the terminal settings to put back and to apply again,
// the prompt to show again after a continue, whether what was typed has
// been discarded since the line being read began, the name of a new result
// to remove, and the actions to reinstate.
termios savedSettings;
termios changedSettings;
volatile std::sig_atomic_t settingsChanged = 0;
const char* volatile promptAgain = nullptr;
volatile std::sig_atomic_t typedDiscarded = 0;
char pendingResult[PATH_MAX];
volatile std::sig_atomic_t resultPending = 0;

// Every signal that can be caught and whose default action ends the
// process: the terminal is put back and a new result removed before it
// does.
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

// Blocks every signal that a handler here acts on, so that what the
// handlers read is changed as one step; `before` is the mask to put back.
void blockHandledSignals(sigset_t& before) {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
}

void unblockSignals(const sigset_t& before) { sigprocmask(SIG_SETMASK, &before, nullptr); }

// Saves the settings of the terminal on standard input, then clears
// `localFlags` in them, which include ICANON; a read returns once
// `leastBytes` bytes have come, or at once when it is 0.
// With `discardTyped`, what was typed and not yet read is dropped.
bool changeTerminal(tcflag_t localFlags, cc_t leastBytes, bool discardTyped, const char* prompt) {
  if (!isatty(STDIN_FILENO)) return false;
  // Read from the background, the settings would be those of whoever has
  // the terminal (a shell's line editor, without line editing), and the
  // key typed under them once brought back would keep its erasures. The
  // drain stops the process, as any change of the terminal from the
  // background does, until it is in the foreground.
  if (!inForeground()) tcdrain(STDIN_FILENO);
  termios changed;
  if (tcgetattr(STDIN_FILENO, &changed) != 0) return false;
  sigset_t before;
  blockHandledSignals(before);
  savedSettings = changed;
  changed.c_lflag &= ~localFlags;
  changed.c_cc[VMIN] = leastBytes;
  changed.c_cc[VTIME] = 0;
  changedSettings = changed;
  promptAgain = prompt;
  typedDiscarded = 0;
  settingsChanged = 1;
  unblockSignals(before);
  tcsetattr(STDIN_FILENO, discardTyped ? TCSAFLUSH : TCSANOW, &changed);
  return true;
}

void restoreTerminal() {
  sigset_t before;
  blockHandledSignals(before);
  tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
  settingsChanged = 0;
  promptAgain = nullptr;
  unblockSignals(before);
}

// What a byte typed does to the line being read, under the settings
// `typing` of the terminal, in the order of precedence that the terminal's
// own line editing gives them.
enum class TypedAction {
  kCharacter,
  kErase,
  kWordErase,
  kKill,
  kLiteralNext,
  kEndOfLine,
  kEndOfFile
};

TypedAction actionOf(const termios& typing, unsigned char c) {
  const auto is = [&typing, c](int index) {
    return typing.c_cc[index] != _POSIX_VDISABLE && c == typing.c_cc[index];
  };
  const bool extended = (typing.c_lflag & IEXTEN) != 0;
  if (is(VERASE)) return TypedAction::kErase;
  if (is(VKILL)) return TypedAction::kKill;
  if (extended && is(VWERASE)) return TypedAction::kWordErase;
  if (extended && is(VLNEXT)) return TypedAction::kLiteralNext;
  // A carriage return has become a line feed already where the terminal
  // turns one into the other (ICRNL).
  if (c == '\n') return TypedAction::kEndOfLine;
  if (is(VEOF)) return TypedAction::kEndOfFile;
  if (is(VEOL) || (extended && is(VEOL2))) return TypedAction::kEndOfLine;
  // Whichever of the two the terminal's erase is not, the other is what a
  // backspace key sends elsewhere; in a key, either is far more likely an
  // erasure than a character meant.
  if (c == '\b' || c == 0x7F) return TypedAction::kErase;
  return TypedAction::kCharacter;
}

bool readsUtf8(const termios& typing) {
#ifdef IUTF8
  return (typing.c_iflag & IUTF8) != 0;
#else
  static_cast<void>(typing);
  return false;
#endif
}

bool continuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// Where the last character of `line` starts: its last byte, or with
// `utf8`, the first byte of its last UTF-8 character. False when there is
// none, or when `line` starts in the middle of a character, which the
// terminal never erases in part.
bool lastCharacterStart(const TypedLine& line, bool utf8, std::size_t& start) {
  if (line.size() == 0) return false;
  start = line.size() - 1;
  if (!utf8) return true;
  while (start > 0 && continuationByte(line.data()[start])) --start;
  return !continuationByte(line.data()[start]);
}

void eraseCharacter(TypedLine& line, bool utf8) {
  std::size_t start;
  if (lastCharacterStart(line, utf8, start)) line.shorten(start);
}

// What a word erase takes as part of a word: letters, digits, the
// underscore, and any character beyond ASCII.
bool wordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         c >= 0x80;
}

// Erases back over what ends the line until a word has been erased: the
// characters after the last word, then the word.
void eraseWord(TypedLine& line, bool utf8) {
  bool inWord = false;
  std::size_t start;
  while (lastCharacterStart(line, utf8, start)) {
    if (wordByte(line.data()[start])) {
      inWord = true;
    } else if (inWord) {
      break;
    }
    line.shorten(start);
  }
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

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool sameAsDescriptor(int fd, const FileBuffer& file) {
  struct stat first;
  struct stat second;
  return fstat(fd, &first) == 0 && fstat(file.descriptor(), &second) == 0 &&
         sameFile(first, second);
}

// The folder that holds `path`, as a name to open.
std::string folderOf(const char* path) {
  const char* const slash = std::strrchr(path, '/');
  if (slash == nullptr) return ".";
  if (slash == path) return "/";
  return std::string(path, slash);
}

// A name beside `path` for its new result, which says what it is and, with
// the process number and `attempt`, cannot be one that another run uses.
std::string pendingNameFor(const char* path, unsigned attempt) {
  std::string name = std::string(path) + ".valdrin-" + std::to_string(getpid());
  if (attempt > 0) name += "-" + std::to_string(attempt);
  return name + ".incompleto";
}

// Registers `name` for the ending signals to remove; empty unregisters it.
// Call with the handled signals blocked.
void setPendingResult(const std::string& name) {
  resultPending = 0;
  if (name.empty() || name.size() >= sizeof pendingResult) return;
  std::memcpy(pendingResult, name.c_str(), name.size() + 1);
  resultPending = 1;
}

// Gives `name` to the file `fd` under a fresh pending name beside `path`:
// an unnamed file is linked under it, otherwise a new file is created
// there with `mode` (less the umask). Registered for the ending signals as
// it comes to exist. Returns the descriptor of a created file, the one of a
// linked file, or -1.
int makePendingName(const char* path, int unnamed, std::string& name, mode_t mode = 0600) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = pendingNameFor(path, attempt);
    if (candidate.size() >= sizeof pendingResult) return -1;
    sigset_t before;
    blockHandledSignals(before);
    int result = -1;
    if (unnamed >= 0) {
      const std::string self = "/proc/self/fd/" + std::to_string(unnamed);
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        result = unnamed;
      }
    } else {
      result = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    }
    const int error = errno;
    if (result >= 0) setPendingResult(candidate);
    unblockSignals(before);
    if (result >= 0) {
      name = candidate;
      return result;
    }
    if (error != EEXIST) {
      errno = error;
      return -1;
    }
  }
  return -1;
}

// Removes the pending name, with `file` still open; a file system that
// refuses to remove an open file (ntfs-3g on a full disk) gets another try
// once `file` is closed.
void removePendingName(std::string& name, std::unique_ptr<FileBuffer>& file) {
  if (name.empty()) return;
  sigset_t before;
  blockHandledSignals(before);
  if (unlink(name.c_str()) != 0 && errno != ENOENT && file) {
    file.reset();
    unlink(name.c_str());
  }
  setPendingResult(std::string());
  unblockSignals(before);
  name.clear();
}

// Whether the error of making a file means that the folder takes none
// (rather than that the disk is full or failing).
bool folderTakesNoNewFile(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Whether the error of an unnamed file means only that the system or the
// file system has no such files.
bool unnamedFilesUnsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

bool flushToDisk(int fd) {
  while (fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// The folder that holds `path`, open to be flushed; -1 when it cannot be.
int openFolderOf(const char* path) {
  return open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Whether unnamed files can be linked here, through /proc.
bool unnamedFilesLinkable() {
#ifdef O_TMPFILE
  return access("/proc/self/fd", X_OK) == 0;
#else
  return false;
#endif
}

// An unnamed new file in the folder of `path`, with `mode` less the umask;
// -1 with errno set when none could be made.
int openUnnamedBeside(const char* path, mode_t mode) {
#ifdef O_TMPFILE
  return open(folderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
#else
  static_cast<void>(path);
  static_cast<void>(mode);
  errno = EOPNOTSUPP;
  return -1;
#endif
}

// Whether the folder of `path` takes a new file, found by making one and
// removing it at once: kNone, kNoNewFile, or kFailed when the system
// failed.
OpenFailure probeNewFile(const char* path) {
  if (unnamedFilesLinkable()) {
    const int fd = openUnnamedBeside(path, 0600);
    if (fd >= 0) {
      close(fd);
      return OpenFailure::kNone;
    }
    if (folderTakesNoNewFile(errno)) return OpenFailure::kNoNewFile;
    if (!unnamedFilesUnsupported(errno)) return OpenFailure::kFailed;
  }
  std::string name;
  std::unique_ptr<FileBuffer> made;
  const int fd = makePendingName(path, -1, name);
  if (fd < 0) return folderTakesNoNewFile(errno) ? OpenFailure::kNoNewFile : OpenFailure::kFailed;
  made = std::make_unique<FileBuffer>(fd, true);
  removePendingName(name, made);
  return OpenFailure::kNone;
}

ResultFile inPlace(std::unique_ptr<FileBuffer> output) {
  ResultFile result;
  struct stat status;
  if (fstat(output->descriptor(), &status) != 0) return result;
  // Other kinds, such as devices and pipes, hold nothing to empty.
  if (S_ISREG(status.st_mode) && ftruncate(output->descriptor(), 0) != 0) return result;
  result.words = std::move(output);
  return result;
}

// Whether a new file can take what the old one has, as found by trying.
enum class Kept {
  kYes,
  kNo,      // the file system cannot give it to the new file
  kFailed,  // the system failed
};

// Whether the error of giving a new file an owner, a mode or an attribute
// means that it cannot be given here (rather than that the call failed).
bool cannotBeGiven(int error) {
  return error == EPERM || error == EACCES || error == ENOSYS || error == EOPNOTSUPP ||
#if defined(ENOTSUP) && ENOTSUP != EOPNOTSUPP
         error == ENOTSUP ||
#endif
         error == EROFS;
}

// Gives the new file `fd` the owner and group of `old`. What counts is what
// the new file shows afterwards: a file system without owners of its own
// shows the same owner for both, whatever the call answers.
Kept keepOwner(int fd, const struct stat& old) {
  struct stat made;
  if (fstat(fd, &made) != 0) return Kept::kFailed;
  if (made.st_uid == old.st_uid && made.st_gid == old.st_gid) return Kept::kYes;
  if (fchown(fd, old.st_uid, old.st_gid) != 0 && !cannotBeGiven(errno)) return Kept::kFailed;
  if (fstat(fd, &made) != 0) return Kept::kFailed;
  return made.st_uid == old.st_uid && made.st_gid == old.st_gid ? Kept::kYes : Kept::kNo;
}

// Gives the new file `fd` the permission bits of `old`, by what it shows
// afterwards: where the file system has no permission bits of its own,
// the bits it shows count, and only bits that the old file does not show
// would expose the result. Fewer keep it as private as before.
Kept keepMode(int fd, const struct stat& old) {
  const mode_t wanted = old.st_mode & 07777;
  if (fchmod(fd, wanted) != 0 && !cannotBeGiven(errno)) return Kept::kFailed;
  struct stat made;
  if (fstat(fd, &made) != 0) return Kept::kFailed;
  return ((made.st_mode & 07777) & ~wanted) == 0 ? Kept::kYes : Kept::kNo;
}

#if defined(__linux__)
// The names of the extended attributes of `fd`, each ended by a 0; none
// where the file system has none. False with errno set when they could not
// be read.
bool attributeNames(int fd, std::vector<char>& names) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    const ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) {
      names.clear();
      return errno == EOPNOTSUPP;
    }
    names.resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    const ssize_t got = flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return true;
    }
    // Grown since it was measured.
    if (errno != ERANGE) return false;
  }
  return false;
}

// The value of the attribute `name` of `fd`; false with errno set when it
// could not be read (ENODATA: it is gone).
bool attributeValue(int fd, const char* name, std::vector<char>& value) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    const ssize_t size = fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    const ssize_t got = fgetxattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

bool listed(const std::vector<char>& names, const char* name) {
  for (std::size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
    if (std::strcmp(&names[at], name) == 0) return true;
  }
  return false;
}

Kept failedAs(int error) { return cannotBeGiven(error) ? Kept::kNo : Kept::kFailed; }

// Gives the new file `to` exactly the extended attributes of `from`, its
// access list (system.posix_acl_access) among them: what the folder gave
// the new file and `from` lacks goes, so that a folder's default access
// list does not widen it.
Kept keepAttributes(int from, int to) {
  std::vector<char> wanted;
  std::vector<char> present;
  if (!attributeNames(from, wanted)) return failedAs(errno);
  if (!attributeNames(to, present)) return failedAs(errno);
  for (std::size_t at = 0; at < present.size(); at += std::strlen(&present[at]) + 1) {
    const char* const name = &present[at];
    if (!listed(wanted, name) && fremovexattr(to, name) != 0 && errno != ENODATA) {
      return failedAs(errno);
    }
  }
  std::vector<char> value;
  std::vector<char> given;
  for (std::size_t at = 0; at < wanted.size(); at += std::strlen(&wanted[at]) + 1) {
    const char* const name = &wanted[at];
    if (!attributeValue(from, name, value)) {
      if (errno == ENODATA) continue;
      return failedAs(errno);
    }
    if (listed(present, name) && attributeValue(to, name, given) && given == value) continue;
    if (fsetxattr(to, name, value.data(), value.size(), 0) != 0) return failedAs(errno);
  }
  return Kept::kYes;
}
#else
Kept keepAttributes(int, int) { return Kept::kYes; }
#endif

}  // namespace

RunSignals::RunSignals() {
  sigset_t before;
  blockHandledSignals(before);
  for (int signalNumber : kEndingSignals) replaceAction(signalNumber, cleanUpAndEnd);
#ifdef SIGRTMIN
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
    replaceAction(signalNumber, cleanUpAndEnd);
  }
#endif
  for (int signalNumber : kStopSignals) replaceAction(signalNumber, restoreAndStop);
  replaceAction(SIGCONT, hideAgain);
  unblockSignals(before);
}

// The handlers stay in place: the run returns just after, and with no
// terminal changed and no result pending they do what the signals' own
// actions do.
RunSignals::~RunSignals() = default;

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

// The terminal's line editing is off as well as its echo: it would cut a
// line at its own limit (4095 bytes on Linux), so readLine edits the line
// instead, under no limit. The signal characters still signal. A read
// returns at once, so that readLine never waits in one.
HiddenTyping::HiddenTyping(const char* promptAgainAfterStop)
    : active_(changeTerminal(ICANON | ECHO, 0, true, promptAgainAfterStop)), editsLines_(active_) {}

HiddenTyping::~HiddenTyping() {
  if (active_) restoreTerminal();
}

LineRead HiddenTyping::readLine(TypedLine& line) {
  line.shorten(0);
  if (!editsLines_) return LineRead::kFailed;
  // The handlers run only while the read waits in pselect, so that a
  // byte read is always known to have come before a discard or after it.
  sigset_t before;
  blockHandledSignals(before);
  const termios typing = savedSettings;
  typedDiscarded = 0;
  bool literal = false;
  LineRead result = LineRead::kLine;
  for (;;) {
    if (typedDiscarded) {
      typedDiscarded = 0;
      line.shorten(0);
      literal = false;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(STDIN_FILENO, &readable);
    if (pselect(STDIN_FILENO + 1, &readable, nullptr, nullptr, nullptr, &before) < 0) {
      if (errno == EINTR) continue;
      result = LineRead::kFailed;
      break;
    }
    unsigned char c;
    // One byte at a time, so that what follows the line's end stays for
    // the next reader, as under the terminal's own line editing.
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EIO && !inForeground()) {
      // Put in the background meanwhile: with the signals blocked, the read
      // fails where it would have stopped the process. The stop is made
      // here, and the line starts again once it is brought back.
      unblockSignals(before);
      raise(SIGTTIN);
      blockHandledSignals(before);
      if (inForeground()) continue;
    }
    if (n < 0) {
      result = LineRead::kFailed;
      break;
    }
    if (n == 0) {
      // Nothing after all: what was there went between the wait and the
      // read (a signal character empties the queue, its signal waiting for
      // the next wait), or the terminal has hung up, when it answers no
      // more. A read that waited for a byte could wait here for ever, its
      // signals blocked.
      termios now;
      if (tcgetattr(STDIN_FILENO, &now) == 0) continue;
      result = LineRead::kEnded;
      break;
    }
    if (literal) {
      line.append(c);
      literal = false;
      continue;
    }
    const TypedAction action = actionOf(typing, c);
    if (action == TypedAction::kEndOfFile) {
      result = line.size() == 0 ? LineRead::kEnded : LineRead::kLine;
      break;
    }
    if (action == TypedAction::kEndOfLine) break;
    if (action == TypedAction::kLiteralNext) literal = true;
    if (action == TypedAction::kErase) eraseCharacter(line, readsUtf8(typing));
    if (action == TypedAction::kWordErase) eraseWord(line, readsUtf8(typing));
    if (action == TypedAction::kKill) line.shorten(0);
    if (action == TypedAction::kCharacter) line.append(c);
  }
  unblockSignals(before);
  return result;
}

void pauseForKeyPress(const char* prompt) {
  std::cout << prompt << std::flush;
  if (changeTerminal(ICANON | ECHO, 1, false, prompt)) {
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
    // The key press that a terminal would have echoed did not come: the
    // line is ended here, so that what comes next starts on a line of its
    // own.
    if (standardOutputIsTerminal()) std::cout << std::endl;
  }
}

std::ptrdiff_t readSomeOf(int descriptor, char* to, std::size_t length) {
  ssize_t n;
  while ((n = read(descriptor, to, length)) < 0 && errno == EINTR) {
  }
  return n;
}

std::ptrdiff_t writeSomeOf(int descriptor, const char* from, std::size_t length) {
  ssize_t n;
  while ((n = write(descriptor, from, length)) < 0 && errno == EINTR) {
  }
  return n;
}

void closeDescriptor(int descriptor) { close(descriptor); }

OpenedFile openForReading(const char* path) {
  OpenedFile opened;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    opened.failure = errno == ENOENT ? OpenFailure::kMissing : OpenFailure::kUnreadable;
    return opened;
  }
  struct stat status;
  if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    opened.failure = S_ISDIR(status.st_mode) ? OpenFailure::kFolder : OpenFailure::kUnreadable;
    close(fd);
    return opened;
  }
  opened.file = std::make_unique<FileBuffer>(fd, false);
  return opened;
}

OpenedFile openForWritingUnemptied(const char* path) {
  OpenedFile opened;
  // Without waiting: a named pipe with no reader would hold the run before
  // it has shown anything.
  const int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
      close(fd);
      opened.failure = OpenFailure::kFailed;
      return opened;
    }
    opened.file = std::make_unique<FileBuffer>(fd, true);
    return opened;
  }
  const int error = errno;
  struct stat status;
  switch (error) {
    case ENOENT:
      // A symbolic link that leads nowhere: nothing to replace, and no
      // folder to make the file in that the name would lead to.
      if (lstat(path, &status) == 0) {
        opened.failure = OpenFailure::kMissing;
      } else {
        opened.failure = probeNewFile(path);
      }
      break;
    case ELOOP:
      opened.failure = OpenFailure::kMissing;
      break;
    case EISDIR:
      opened.failure = OpenFailure::kFolder;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      opened.failure = OpenFailure::kWriteProtected;
      break;
    case ENXIO:
      opened.failure = stat(path, &status) == 0 && S_ISFIFO(status.st_mode) ? OpenFailure::kNoReader
                                                                            : OpenFailure::kFailed;
      break;
    default:
      opened.failure = OpenFailure::kFailed;
  }
  return opened;
}

std::string currentFolder() {
  std::vector<char> path(PATH_MAX);
  while (getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE || path.size() > (1u << 20)) return ".";
    path.resize(path.size() * 2);
  }
  return path.data();
}

bool sameOpenFile(const FileBuffer& a, const FileBuffer& b) {
  return sameAsDescriptor(a.descriptor(), b);
}

bool nameLeadsTo(const char* path, const FileBuffer& file) {
  struct stat named;
  struct stat opened;
  return stat(path, &named) == 0 && fstat(file.descriptor(), &opened) == 0 &&
         sameFile(named, opened);
}

StreamsOnFiles standardStreamsOn(const FileBuffer* a, const FileBuffer* b) {
  StreamsOnFiles on;
  struct stat output;
  struct stat error;
  const bool outputKnown = fstat(STDOUT_FILENO, &output) == 0;
  const bool errorKnown = fstat(STDERR_FILENO, &error) == 0;
  for (const FileBuffer* file : {a, b}) {
    struct stat status;
    if (file == nullptr || fstat(file->descriptor(), &status) != 0) continue;
    if (outputKnown && sameFile(output, status)) on.output = true;
    if (errorKnown && sameFile(error, status)) on.error = true;
  }
  return on;
}

bool sizeOfOpenFile(const FileBuffer& file, std::uint64_t& size) {
  struct stat status;
  if (fstat(file.descriptor(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  size = static_cast<std::uint64_t>(status.st_size);
  return true;
}

ResultFile startResult(const char* path, std::unique_ptr<FileBuffer> output,
                       const FileBuffer& model) {
  struct stat opened {};
  if (output) {
    struct stat named;
    if (fstat(output->descriptor(), &opened) != 0) return ResultFile();
    // A file that has lost the name is no longer "output.txt": written in
    // place, the result would land in a copy saved aside.
    if (!nameLeadsTo(path, *output)) return ResultFile();
    // Replacing the name would change what "output.txt" is: a link would
    // lose its target, other names would keep the old text, a device or a
    // pipe would become a file.
    if (!S_ISREG(opened.st_mode) || opened.st_nlink > 1 || lstat(path, &named) != 0 ||
        S_ISLNK(named.st_mode) || !sameFile(opened, named)) {
      return inPlace(std::move(output));
    }
  }

  // The rename lasts only once the folder is flushed, which needs the
  // folder open; one that may not be read (a drop box) gets the result in
  // place, where the file's own flush makes it last. Any other failure to
  // open it (too many open files, an input or output error) says nothing
  // about the folder.
  // With no old file there is nothing to write in place: in a drop box
  // the new file is flushed again once it has the name.
  const int folder = openFolderOf(path);
  if (folder < 0 && (errno != EACCES || output)) {
    if (errno == EACCES) return inPlace(std::move(output));
    return ResultFile();
  }
  if (folder >= 0) close(folder);

  // With no old file, as a file made by the program: no more permission
  // than "input.txt" has.
  mode_t mode = 0600;
  if (!output) {
    struct stat status;
    if (fstat(model.descriptor(), &status) != 0) return ResultFile();
    mode = status.st_mode & 0666;
  }
  ResultFile result;
  result.isNew = true;
  int fd = -1;
  // Unnamed until it is whole, so that a run killed outright leaves
  // nothing; it can be linked only through /proc.
  if (unnamedFilesLinkable()) {
    fd = openUnnamedBeside(path, mode);
    if (fd < 0 && !unnamedFilesUnsupported(errno) && !folderTakesNoNewFile(errno)) {
      return ResultFile();
    }
  }
  if (fd < 0) fd = makePendingName(path, -1, result.pendingName, mode);
  if (fd < 0) {
    if (folderTakesNoNewFile(errno) && output) return inPlace(std::move(output));
    return ResultFile();
  }
  result.words = std::make_unique<FileBuffer>(fd, true);
  if (!output) return result;

  // The new file is what "output.txt" was, but for its bytes; one that
  // cannot be given its owner, attributes or mode would not be, and one
  // that the system failed to give them is not started.
  Kept kept = keepOwner(fd, opened);
  if (kept == Kept::kYes) kept = keepAttributes(output->descriptor(), fd);
  if (kept == Kept::kYes) kept = keepMode(fd, opened);
  if (kept != Kept::kYes) {
    discardResult(result);
    if (kept == Kept::kNo) return inPlace(std::move(output));
    return ResultFile();
  }
  result.replaced = std::move(output);
  return result;
}

CommitOutcome commitResult(ResultFile& result, const char* path) {
  if (!result.words) return CommitOutcome::kFailed;
  const int fd = result.words->descriptor();
  if (!result.isNew) {
    // In place: a device or a pipe has no disk to flush to.
    struct stat status;
    const bool done = result.words->flushAll() && fstat(fd, &status) == 0 &&
                      (!S_ISREG(status.st_mode) || flushToDisk(fd));
    return done ? CommitOutcome::kDone : CommitOutcome::kFailed;
  }
  if (!result.words->flushAll() || !flushToDisk(fd)) {
    discardResult(result);
    return CommitOutcome::kFailed;
  }
  if (result.pendingName.empty() && makePendingName(path, fd, result.pendingName) < 0) {
    discardResult(result);
    return CommitOutcome::kFailed;
  }
  // Opened before the rename, so that a failure here still leaves
  // "output.txt" as it was; only a new "output.txt" goes into a drop box.
  const int folder = openFolderOf(path);
  const bool dropBox = folder < 0 && errno == EACCES && !result.replaced;
  if ((folder < 0 && !dropBox) || rename(result.pendingName.c_str(), path) != 0) {
    if (folder >= 0) close(folder);
    discardResult(result);
    return CommitOutcome::kFailed;
  }
  {
    sigset_t before;
    blockHandledSignals(before);
    setPendingResult(std::string());
    unblockSignals(before);
  }
  result.pendingName.clear();
  result.replaced.reset();
  // The rename lasts only once the folder is on the disk too; a file
  // system that cannot flush a folder has nothing to flush (EINVAL).
  if (dropBox) return flushToDisk(fd) ? CommitOutcome::kDone : CommitOutcome::kNotConfirmed;
  const bool flushed = flushToDisk(folder) || errno == EINVAL;
  close(folder);
  return flushed ? CommitOutcome::kDone : CommitOutcome::kNotConfirmed;
}

void discardResult(ResultFile& result) {
  if (!result.isNew) return;
  removePendingName(result.pendingName, result.words);
  result.words.reset();
  result.replaced.reset();
}

bool slashQuestionAsksForUsage() { return false; }

#ifdef __linux__
namespace {

// What each file system gains from, as measured (whole runs in pairs,
// 256 MiB inputs): reserving the room of a large result at once spares
// ext4 finding room for it piece by piece as the writeback goes (xfs and
// btrfs gained nothing from it); starting the writeback as the result is
// made keeps the disk busy while the program works, so that the flush
// before the rename has little left to wait for (ext4 and xfs gained;
// btrfs did not). A file system in memory (tmpfs) gains from neither, and
// pays for the reservation.
struct FileSystemGain {
  decltype(statfs::f_type) type;
  bool reserve;
  bool writeback;
};
constexpr FileSystemGain kFileSystemGains[] = {
    {EXT4_SUPER_MAGIC, true, true},
    {XFS_SUPER_MAGIC, false, true},
};

// Results smaller than this are written at once anyway: nothing is
// reserved for them.
constexpr std::uint64_t kLeastReserved = 1 << 20;
// The writeback is started after each this many bytes.
constexpr std::uint64_t kWritebackStep = 8 << 20;

}  // namespace

ResultWriting prepareResultWriting(const ResultFile& result, std::uint64_t expectedSize) {
  ResultWriting writing;
  if (!result.words || !result.replaced) return writing;
  const int fd = result.words->descriptor();
  struct statfs system;
  if (fstatfs(fd, &system) != 0) return writing;
  for (const FileSystemGain& gain : kFileSystemGains) {
    if (system.f_type != gain.type) continue;
    if (gain.writeback) writing.writebackStep = kWritebackStep;
    // Kept to the file's size, so that it never shows room that holds
    // nothing; a file system out of room, or that cannot reserve it, is
    // written as without it.
    writing.roomReserved =
        gain.reserve && expectedSize >= kLeastReserved &&
        expectedSize <= static_cast<std::uint64_t>(INT64_MAX) &&
        fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(expectedSize)) == 0;
  }
  return writing;
}

void startWriteback(const FileBuffer& file, std::uint64_t offset, std::uint64_t length) {
  // SYNC_FILE_RANGE_WRITE alone starts the writeback and waits for none
  // of it; what it does not do the flush before the commit does.
  sync_file_range(file.descriptor(), static_cast<off_t>(offset), static_cast<off_t>(length),
                  SYNC_FILE_RANGE_WRITE);
}

void releaseUnusedRoom(const FileBuffer& file) {
  // Cut to its own size, the file gives back the room past its end (a
  // reservation failed part-way leaves some too).
  struct stat status;
  if (fstat(file.descriptor(), &status) == 0) {
    while (ftruncate(file.descriptor(), status.st_size) != 0 && errno == EINTR) {
    }
  }
}
#else
// Elsewhere the result is written as it comes.
ResultWriting prepareResultWriting(const ResultFile&, std::uint64_t) { return ResultWriting(); }

void startWriteback(const FileBuffer&, std::uint64_t, std::uint64_t) {}

void releaseUnusedRoom(const FileBuffer&) {}
#endif
