// The console on Linux and the other POSIX systems: the standard streams
// and the terminal.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "app/console.h"
#include "app/run_signals_posix.h"

namespace {

// Saves the settings of the terminal on standard input, then clears
// `localFlags` in them, which include ICANON; a read returns once
// `leastBytes` bytes have come, or at once when it is 0.
// What was typed and not yet read is dropped.
bool changeTerminal(tcflag_t localFlags, cc_t leastBytes, const char* prompt) {
  if (!isatty(STDIN_FILENO)) return false;
  // Read from the background, the settings would be those of whoever has
  // the terminal (a shell's line editor, without line editing), and the
  // key typed under them once brought back would keep its erasures. The
  // drain stops the process, as any change of the terminal from the
  // background does, until it is in the foreground.
  if (!inForeground()) tcdrain(STDIN_FILENO);
  termios changed;
  if (tcgetattr(STDIN_FILENO, &changed) != 0) return false;
  const termios saved = changed;
  changed.c_lflag &= ~localFlags;
  changed.c_cc[VMIN] = leastBytes;
  changed.c_cc[VTIME] = 0;
  {
    const SignalsBlocked blocked;
    recordChangedTerminal(saved, changed, prompt);
  }
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &changed);
  return true;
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

}  // namespace

void clearReadStandardInput() {
#if defined(__GLIBC__)
  // The buffer is the C library's own; its read part runs from its base to
  // the next byte to read.
  char* const base = stdin->_IO_read_base;
  char* const next = stdin->_IO_read_ptr;
  if (base != nullptr && next > base) std::memset(base, 0, static_cast<std::size_t>(next - base));
#endif
}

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

// A terminal here outlives the program: it is the window's, or the shell's.
bool consoleIsProgramsOwn() { return false; }

void discardTypedAhead() {
  if (isatty(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
}

// The terminal's line editing is off as well as its echo: it would cut a
// line at its own limit (4095 bytes on Linux), so readLine edits the line
// instead, under no limit. The signal characters still signal. A read
// returns at once, so that readLine never waits in one.
HiddenTyping::HiddenTyping(const char* promptAgain)
    : active_(changeTerminal(ICANON | ECHO, 0, promptAgain)),
      editsLines_(active_),
      hiding_(active_) {}

HiddenTyping::~HiddenTyping() { end(); }

// The settings stay as they are: with its line editing off, the terminal
// keeps what is typed for the pause to discard, and it still signals.
void HiddenTyping::keyTaken() {
  if (hiding_) recordPromptAgain(nullptr);
}

void HiddenTyping::end() {
  if (hiding_) restoreRecordedTerminal();
  hiding_ = false;
}

LineRead HiddenTyping::readLine(TypedLine& line) {
  line.shorten(0);
  if (!editsLines_) return LineRead::kFailed;
  // The handlers run only while the read waits in pselect, so that a
  // byte read is always known to have come before a discard or after it.
  sigset_t before;
  blockAllSignals(before);
  const termios typing = recordedTerminalSettings();
  typedDiscardedSinceAsked();
  bool literal = false;
  LineRead result = LineRead::kLine;
  for (;;) {
    if (typedDiscardedSinceAsked()) {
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
      blockAllSignals(before);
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
  // Keys pressed ahead (a second ENTER after the key, the rest of a pasted
  // text, a key pressed during the run) must not end the wait unread; they
  // are discarded before the prompt shows, so that a key pressed as soon
  // as it is seen counts.
  if (changeTerminal(ICANON | ECHO, 1, prompt)) {
    std::cout << prompt << std::flush;
    // Straight from the terminal, not through std::cin, which may still
    // hold the rest of the line that the key was typed on.
    unsigned char key;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    discardRestOfKeyPress();
    restoreRecordedTerminal();
    std::cout << std::endl;
  } else {
    std::cout << prompt << std::flush;
    std::cin.get();
    // The key press that a terminal would have echoed did not come: the
    // line is ended here, so that what comes next starts on a line of its
    // own.
    if (standardOutputIsTerminal()) std::cout << std::endl;
  }
}

bool slashQuestionAsksForUsage() { return false; }
