// The answers to the command line at a terminal: the same texts and
// statuses as with pipes, no file touched, and the terminal left alone.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/process_testing.h"
#include "app/terminal_testing.h"

namespace {

struct TerminalResult {
  std::string screen;  // everything shown, with the terminal's CR LF line ends
  int status = -1;
  termios settings{};  // the terminal's settings after the run
};

// Runs the program with `argument` on a fresh pseudo-terminal in `dir`,
// types a key at it, and reads what it shows until it has ended.
TerminalResult runAtTerminal(const std::string& dir, const std::string& argument, termios& before) {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) giveUp("openpty failed");
  tcgetattr(slave, &before);
  TerminalLaunch how;
  how.dir = dir;
  how.arguments = {argument};
  const pid_t pid = launchOnTerminal(master, slave, how).leader;
  // Typed ahead: a program that went on to the dialogue would take it.
  const char typed[] = "12345\r\r";
  if (write(master, typed, sizeof typed - 1) < 0) giveUp("write to the terminal failed");
  TerminalResult result;
  int status = 0;
  for (;;) {
    pollfd fd = {master, POLLIN, 0};
    if (poll(&fd, 1, 100) > 0) {
      char chunk[4096];
      const ssize_t n = read(master, chunk, sizeof chunk);
      if (n > 0) result.screen.append(chunk, static_cast<std::size_t>(n));
    }
    if (waitpid(pid, &status, WNOHANG) == pid) break;
  }
  for (pollfd fd = {master, POLLIN, 0}; poll(&fd, 1, 50) > 0;) {
    char chunk[4096];
    const ssize_t n = read(master, chunk, sizeof chunk);
    if (n <= 0) break;
    result.screen.append(chunk, static_cast<std::size_t>(n));
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  tcgetattr(slave, &result.settings);
  close(master);
  close(slave);
  return result;
}

TEST(CommandLineAtTerminal, AnswersWithoutTouchingFilesOrTheTerminal) {
  struct Case {
    std::string argument;
    int status;
    std::string shown;  // what the terminal must show
  };
  const Case cases[] = {
      {"--version", 0, "Valdrin " VALDRIN_VERSION "\r\nCopyright (c) 2026 the Valdrin developers"},
      {"-h", 0, "Uso: valdrin [-h | --help | -V | --version]\r\n"},
      {"--bogus", 2,
       "valdrin: argumento desconhecido / unknown argument: \"--bogus\"\r\n"
       "Veja / see: valdrin --help\r\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    termios before{};
    const TerminalResult result = runAtTerminal(dir.path(), c.argument, before);
    EXPECT_EQ(result.status, c.status) << c.argument;
    // The typed key is echoed by the terminal itself, since nothing read it.
    EXPECT_NE(result.screen.find(c.shown), std::string::npos)
        << c.argument << ": " << result.screen;
    EXPECT_EQ(result.screen.find("Insira a chave"), std::string::npos) << c.argument;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.argument;
    EXPECT_EQ(result.settings.c_lflag, before.c_lflag) << c.argument;
    EXPECT_EQ(result.settings.c_iflag, before.c_iflag) << c.argument;
  }
}

}  // namespace
