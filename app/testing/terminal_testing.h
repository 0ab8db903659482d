// Helpers for the tests that run the built program on a pseudo-terminal.

#ifndef VALDRIN_APP_TESTING_TERMINAL_TESTING_H_
#define VALDRIN_APP_TESTING_TERMINAL_TESTING_H_

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// What a terminal shows of `text`: each line feed turned into CR LF.
std::string onScreen(const std::string& text);

// Appends to `screen` what one read of `end`, either end of a
// pseudo-terminal, gives within `wait`; false when nothing came (or the
// other end is closed and everything sent has been read).
bool readFromTerminal(int end, std::chrono::milliseconds wait, std::string& screen);

// How the program is started on the terminal.
struct TerminalLaunch {
  // The folder it runs in.
  std::string dir;
  // What follows the program's name on its command line.
  std::vector<std::string> arguments;
  // When not empty, standard input is opened on this path instead of the
  // terminal.
  std::string inputFrom;
  // Whether standard input is closed instead.
  bool closeInput = false;
  // Whether it starts in the background, as after "&", while the terminal
  // is in the settings of a shell's line editor (no ICANON, no ECHO); the
  // first time it stops, the settings found at the launch are put back and
  // it is brought to the foreground and continued, as "fg" does.
  bool inBackground = false;
};

// The processes of a launch.
struct TerminalSession {
  // The first process of the session, in the place of a shell: it ends as
  // the program ends, with its status, or by the same signal.
  pid_t leader = -1;
  // The program itself.
  pid_t program = -1;
};

// Starts the program on the pseudo-terminal of `master` and `slave` as a
// shell with job control would: in a process group of its own in the
// foreground, under a session leader, so that a stop reaches it, with no
// signal ignored and no core dump.
TerminalSession launchOnTerminal(int master, int slave, const TerminalLaunch& launch);

#endif  // VALDRIN_APP_TESTING_TERMINAL_TESTING_H_
