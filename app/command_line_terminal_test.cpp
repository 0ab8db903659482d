// The answers to the command line at a terminal: the same texts and
// statuses as with pipes, no file touched, and the terminal left alone.

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/testing/process_testing.h"
#include "app/testing/terminal_testing.h"

namespace {

struct TerminalResult {
  std::string screen;  // everything shown, with the terminal's CR LF line ends
  int status = -1;
  termios settings{};  // the terminal's settings after the run
};

// Runs the program with `argument` on a fresh pseudo-terminal in `dir`,
// with a key typed ahead, and reads what it shows until it has ended.
TerminalResult runAtTerminal(const std::string& dir, const std::string& argument, termios& before) {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) giveUp("openpty failed");
  tcgetattr(slave, &before);
  // Typed ahead: a program that went on to the dialogue would take it. The
  // terminal echoes it on its own time; it is read off before the start,
  // or the echo could come between the program's lines.
  const char typed[] = "12345\r\r";
  if (write(master, typed, sizeof typed - 1) < 0) giveUp("write to the terminal failed");
  std::string echo;
  const auto echoBy = std::chrono::steady_clock::now() + kWaitLimit;
  while (echo.find("12345\r\n\r\n") == std::string::npos) {
    if (std::chrono::steady_clock::now() > echoBy) giveUp("the terminal did not echo: " + echo);
    readFromTerminal(master, std::chrono::milliseconds(100), echo);
  }
  TerminalLaunch how;
  how.dir = dir;
  how.arguments = {argument};
  const TerminalSession session = launchOnTerminal(master, slave, how);
  TerminalResult result;
  int status = 0;
  // Far past what the answer takes even on a slow, shared machine; a
  // program that waits for a key instead is ended and shows as a failure.
  const auto endBy = std::chrono::steady_clock::now() + kWaitLimit;
  while (waitpid(session.leader, &status, WNOHANG) != session.leader) {
    if (std::chrono::steady_clock::now() > endBy) {
      kill(session.program, SIGKILL);
      kill(session.leader, SIGKILL);
      waitpid(session.leader, &status, 0);
      status = -1;
      break;
    }
    readFromTerminal(master, std::chrono::milliseconds(100), result.screen);
  }
  result.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  tcgetattr(slave, &result.settings);
  // With the terminal's other end closed, reads take what is still on its
  // way and then fail: nothing the program showed is missed.
  close(slave);
  while (readFromTerminal(master, std::chrono::seconds(10), result.screen)) {
  }
  close(master);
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
    EXPECT_NE(result.screen.find(c.shown), std::string::npos)
        << c.argument << ": " << result.screen;
    EXPECT_EQ(result.screen.find("Insira a chave"), std::string::npos) << c.argument;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.argument;
    EXPECT_EQ(result.settings.c_lflag, before.c_lflag) << c.argument;
    EXPECT_EQ(result.settings.c_iflag, before.c_iflag) << c.argument;
  }
}

}  // namespace
