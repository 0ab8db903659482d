// What the program needs of the operating system beyond the standard
// library: the standard streams, the terminal, the final pause and the two
// files as opened. Each platform has its own implementation file.

#ifndef VALDRIN_APP_PLATFORM_H_
#define VALDRIN_APP_PLATFORM_H_

// Opens the null device in place of each of standard input, output and
// error that is closed when the program starts, so that no file opened
// later takes its place. A closed standard input then reads as ended.
// Call before anything else is opened.
void openClosedStandardStreams();

// Whether standard input comes from an interactive terminal or console.
bool standardInputIsTerminal();

// Whether standard output goes to an interactive terminal or console.
bool standardOutputIsTerminal();

// While it lives, and when standard input is an interactive terminal or
// console, what is typed there is not echoed. The settings are put back
// when it ends, and also before the process is ended by any signal (or
// Ctrl-C) whose default action ends it; where processes can be stopped,
// they are put back before a stop and the echo is hidden again when the
// process continues. Changes nothing when standard input is not one.
class HiddenTyping {
 public:
  HiddenTyping();
  ~HiddenTyping();
  HiddenTyping(const HiddenTyping&) = delete;
  HiddenTyping& operator=(const HiddenTyping&) = delete;

  // Whether the echo was hidden, that is whether standard input is an
  // interactive terminal or console whose settings could be changed.
  bool active() const { return active_; }

 private:
  bool active_;
};

// Shows `prompt` and waits for one key press, as the system's "pause"
// command does; where the system has that command, its own prompt is shown
// instead. At a terminal the key press is taken whole: whatever else that
// key sent is discarded, so nothing of it is left to be read. Returns at
// once when standard input has ended.
void pauseForKeyPress(const char* prompt);

// Opens the file at `path` for reading, in text mode. Returns a descriptor
// of the C runtime, or -1 when it cannot be opened.
int openForReading(const char* path);

// Opens the file at `path` for writing, in text mode, creating it when it
// is missing and leaving what it holds as it is. Returns a descriptor of
// the C runtime, or -1 when it cannot be opened.
int openForWritingUnemptied(const char* path);

// Whether the open descriptors `a` and `b` are one and the same file, as
// the system identifies files (device and inode, or volume and file index),
// whatever names led to them.
bool sameOpenFile(int a, int b);

// Empties the file open for writing at `fd` (a regular file: other kinds,
// such as devices, hold nothing to empty). Returns false when it could not
// be emptied.
bool emptyOpenFile(int fd);

// Whether text-mode reading of a file stops at its first byte 26 here.
bool textModeEndsAtByte26();

// Whether "/?" on the command line asks for the usage, as it does for the
// system's own commands here.
bool slashQuestionAsksForUsage();

#endif  // VALDRIN_APP_PLATFORM_H_
