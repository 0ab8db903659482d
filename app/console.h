// The console of a run: the standard streams, the typing of the key with
// its echo hidden, the final pause, and how the system's own commands read
// their command line. One implementation file per platform
// (app/console_posix.cpp, app/console_windows.cpp); what a signal must put
// back of the terminal is kept in the record of app/run_signals.h.

#ifndef VALDRIN_APP_CONSOLE_H_
#define VALDRIN_APP_CONSOLE_H_

#include "app/typed_line.h"

// Opens the null device in place of each of standard input, output and
// error that is closed when the program starts, so that no file opened
// later takes its place. A closed standard input then reads as ended.
// Call before anything else is opened.
void openClosedStandardStreams();

// Sets to zero the bytes that the C library's buffer of standard input
// holds and that have been read from it (a key, once it has been taken in),
// leaving those not yet read as they are.
void clearReadStandardInput();

// Whether standard input comes from an interactive terminal or console.
bool standardInputIsTerminal();

// Whether standard output goes to an interactive terminal or console.
bool standardOutputIsTerminal();

// Whether the console belongs to this process alone: a window that the
// system opened for it (started by a double-click, or by a file dropped on
// it), which closes as soon as the process ends. False at a console that
// another program (a command interpreter) shares, and where the system
// opens no such window.
bool consoleIsProgramsOwn();

// At an interactive terminal or console, discards what was typed there and
// not yet read, so that the next wait waits for a key pressed after it.
// Changes nothing elsewhere.
void discardTypedAhead();

// How a read of a typed line ended.
enum class LineRead {
  kLine,    // the line was ended (by ENTER, or by the end-of-file key after text)
  kEnded,   // the input ended first: the end-of-file key at the start of a line, or a hangup
  kFailed,  // the read failed
};

// While it lives, and when standard input is an interactive terminal or
// console, what is typed there is not echoed; what was typed before it and
// not yet read is discarded first, so that no part of it is taken as the
// key. The settings are put back when it ends or at end() (and, while a
// RunSignals lives, before the process is ended or stopped by a signal).
// After each continue in the foreground (from any stop, SIGSTOP included,
// or from none), what was typed is discarded, the echo is hidden again and,
// until keyTaken(), `promptAgain` is shown on a new line. Changes nothing
// when standard input is not one.
class HiddenTyping {
 public:
  explicit HiddenTyping(const char* promptAgain);
  ~HiddenTyping();
  HiddenTyping(const HiddenTyping&) = delete;
  HiddenTyping& operator=(const HiddenTyping&) = delete;

  // Whether the echo was hidden, that is whether standard input is an
  // interactive terminal or console whose settings could be changed.
  bool active() const { return active_; }

  // Whether the lines typed are to be read with readLine, which edits them
  // itself, so that the system's limit on the length of a line does not
  // cut them (a terminal, whose line editing is off while this lives).
  // When false, standard input is read as a stream, the system editing
  // the lines of a console.
  bool editsLines() const { return editsLines_; }

  // Only where editsLines(): reads the next line typed into `line` (which
  // it empties first), without its end, edited as the terminal would have
  // done with its own characters: erase (and backspace and DEL besides),
  // kill, and where the terminal has its extensions on, word erase and
  // literal next; a character erased is a whole UTF-8 character where the
  // terminal reads UTF-8. What was typed of the line is dropped when the
  // process is continued after a stop. Nothing is echoed; the bytes after
  // the line's end stay unread.
  LineRead readLine(TypedLine& line);

  // Once the key has been read: what is typed from now on is still not
  // echoed (a key typed again during a long run shows nowhere, and leaves
  // the percentage whole), but a continue no longer shows the prompt.
  void keyTaken();

  // Puts the settings back now, as the end of its life would; what was
  // typed and not yet read stays. Does nothing the second time.
  void end();

 private:
  bool active_;
  bool editsLines_ = false;
  bool hiding_ = false;
};

// Shows `prompt` and waits for one key press, as the system's "pause"
// command does; where the system has that command, its own prompt is shown
// instead. At a terminal or console what was typed before it is discarded
// first, so that only a key pressed once the prompt shows ends the wait,
// and the key press is taken whole: whatever else that key sent is
// discarded, so nothing of it is left to be read. When standard
// input is not a terminal, one character is read (returning at once at its
// end), and a standard output that is a terminal then ends its line.
void pauseForKeyPress(const char* prompt);

// Whether "/?" on the command line asks for the usage, as it does for the
// system's own commands here.
bool slashQuestionAsksForUsage();

#endif  // VALDRIN_APP_CONSOLE_H_
