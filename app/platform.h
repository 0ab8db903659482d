// What the program needs of the operating system beyond the standard
// library: the terminal, the final pause and the identity of files. Each
// platform has its own implementation file.

#ifndef VALDRIN_APP_PLATFORM_H_
#define VALDRIN_APP_PLATFORM_H_

// Whether standard output goes to an interactive terminal or console.
bool standardOutputIsTerminal();

// When standard input is an interactive terminal or console, stops it from
// echoing what is typed and returns true; otherwise changes nothing and
// returns false. The settings are put back by restoreInputEcho, and also if
// the process is ended by Ctrl-C (or, where there are signals, SIGTERM,
// SIGHUP or SIGQUIT) before that.
bool hideInputEcho();

// Puts back the settings that a successful hideInputEcho changed.
void restoreInputEcho();

// Shows a prompt and waits for one key press, as the system's "pause"
// command does. Returns at once when standard input has ended.
void pauseForKeyPress();

// Whether `a` and `b` both exist and name the same file, through a hard or
// a symbolic link or by the same name.
bool sameFile(const char* a, const char* b);

// Whether text-mode reading of a file stops at its first byte 26 here.
bool textModeEndsAtByte26();

// Whether "/?" on the command line asks for the usage, as it does for the
// system's own commands here.
bool slashQuestionAsksForUsage();

#endif  // VALDRIN_APP_PLATFORM_H_
