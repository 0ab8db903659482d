// Runs the built program on a pseudo-terminal, as in a terminal window:
// the key must not show, the pause must wait for a key, and the terminal
// must be left as it was found, also when the run is broken off.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "app/test_process.h"

namespace {

using std::chrono::milliseconds;

class TerminalRun : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir_.file("input.txt"), "ab  cd\nef\n");
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }

  // Starts the program on the terminal, in the test's folder.
  void launch() {
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(slave_, fd);
      close(master_);
      close(slave_);
      if (chdir(dir_.path().c_str()) != 0) _exit(126);
      execl(VALDRIN_PROGRAM, VALDRIN_PROGRAM, static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  void TearDown() override {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }

  // Reads what the program shows until `text` has appeared; false when it
  // does not within a few seconds.
  bool waitFor(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (screen_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      readFor(milliseconds(50));
    }
    return true;
  }

  void readFor(milliseconds time) {
    pollfd fd = {master_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(time.count())) > 0) {
      char chunk[4096];
      const ssize_t n = read(master_, chunk, sizeof chunk);
      if (n > 0) screen_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  bool running() {
    int status;
    return waitpid(pid_, &status, WNOHANG) == 0;
  }

  // Waits for the program to end and returns its raw wait status.
  int finish() {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the program did not end";
        return -1;
      }
      readFor(milliseconds(20));
    }
    exited_ = true;
    readFor(milliseconds(20));
    return status;
  }

  termios now() const {
    termios settings;
    tcgetattr(slave_, &settings);
    return settings;
  }

  void expectSettingsAsBefore() const {
    const termios after = now();
    EXPECT_EQ(after.c_iflag, before_.c_iflag);
    EXPECT_EQ(after.c_oflag, before_.c_oflag);
    EXPECT_EQ(after.c_cflag, before_.c_cflag);
    EXPECT_EQ(after.c_lflag, before_.c_lflag);
    EXPECT_EQ(std::memcmp(after.c_cc, before_.c_cc, sizeof after.c_cc), 0);
  }

  // Types the key and waits until the program has set the terminal up to
  // read the one key of the pause.
  void runToThePause() {
    ASSERT_TRUE(waitFor("Insira a chave: ")) << screen_;
    type("12345\r");
    ASSERT_TRUE(waitFor("Prima qualquer tecla")) << screen_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((now().c_lflag & ICANON) != 0 && std::chrono::steady_clock::now() < deadline) {
      readFor(milliseconds(10));
    }
  }

  // The program ends by `signalNumber`, and leaves the terminal as it was.
  void expectEndedBy(int signalNumber) {
    const int status = finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
    expectSettingsAsBefore();
  }

  TempDir dir_;
  int master_ = -1;
  int slave_ = -1;
  termios before_{};
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string screen_;
};

TEST_F(TerminalRun, KeyIsHiddenAndThePauseWaitsForAKey) {
  launch();
  ASSERT_TRUE(waitFor("Insira a chave: ")) << screen_;
  EXPECT_EQ(now().c_lflag & ECHO, 0u);
  type("12345\r");
  ASSERT_TRUE(waitFor("Prima qualquer tecla para continuar . . .")) << screen_;
  EXPECT_EQ(screen_.find("12345"), std::string::npos) << screen_;
  // The terminal turns each line feed into CR LF.
  EXPECT_NE(screen_.find("Insira a chave: \r\n\r\nCriptando......concluido.\r\n"),
            std::string::npos)
      << screen_;

  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_TRUE(running()) << "the pause must wait for a key";
  EXPECT_EQ(now().c_lflag & (ICANON | ECHO), 0u);
  const std::size_t shown = screen_.size();
  type("x");
  const int status = finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(screen_.substr(shown), "\r\n") << "the key press must not show";
  EXPECT_EQ(readFile(dir_.file("output.txt")), "\x9D\x9E \x9E\x99 \x99\x9A ");
  expectSettingsAsBefore();
}

TEST_F(TerminalRun, CtrlCAtTheKeyPromptRestoresTheTerminal) {
  launch();
  ASSERT_TRUE(waitFor("Insira a chave: ")) << screen_;
  type("123");
  type("\x03");
  expectEndedBy(SIGINT);
}

TEST_F(TerminalRun, CtrlCDuringThePauseRestoresTheTerminal) {
  launch();
  runToThePause();
  type("\x03");
  expectEndedBy(SIGINT);
}

TEST_F(TerminalRun, TerminationDuringThePauseRestoresTheTerminal) {
  launch();
  runToThePause();
  kill(pid_, SIGTERM);
  expectEndedBy(SIGTERM);
}

// What a terminal shows of `bytes` on one line, where a backspace moves
// the cursor back and later characters overwrite earlier ones.
std::string rendered(const std::string& bytes) {
  std::string line;
  std::size_t cursor = 0;
  for (char c : bytes) {
    if (c == '\b') {
      if (cursor > 0) --cursor;
    } else {
      if (cursor == line.size())
        line.push_back(c);
      else
        line[cursor] = c;
      ++cursor;
    }
  }
  return line;
}

TEST_F(TerminalRun, LongRunShowsProgressAndErasesIt) {
  // A file with holes reads as zero bytes, one long word, without taking
  // room on the disk, and /dev/null takes the output. First a timed run,
  // to size the input for some three seconds on this machine.
  const std::string input = dir_.file("input.txt");
  ASSERT_EQ(unlink(input.c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", dir_.file("output.txt").c_str()), 0);
  const std::uintmax_t probe = std::uintmax_t{256} << 20;
  writeFile(input, "");
  std::filesystem::resize_file(input, probe);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(runProgramIn(dir_.path(), "1\n").status, 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const auto size = static_cast<std::uintmax_t>(static_cast<double>(probe) * 3.0 / seconds);
  std::filesystem::resize_file(input, std::max(size, probe * 2));

  launch();
  ASSERT_TRUE(waitFor("Insira a chave: ")) << screen_;
  type("1\r");
  ASSERT_TRUE(waitFor("%")) << screen_;
  ASSERT_TRUE(waitFor("Prima qualquer tecla", std::chrono::seconds(120))) << screen_;
  const std::size_t from = screen_.find("Criptando");
  const std::size_t to = screen_.find("\r\n", from);
  ASSERT_NE(to, std::string::npos) << screen_;
  const std::string line = screen_.substr(from, to - from);
  EXPECT_NE(line.find('%'), std::string::npos) << line;
  EXPECT_EQ(rendered(line), "Criptando......concluido.") << line;
  type("x");
  const int status = finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
