// Runs the built program on a pseudo-terminal, as in a terminal window:
// the key must not show, the pause must wait for a key, and the terminal
// must be left as it was found, also when the run is broken off.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/testing/proc_testing.h"
#include "app/testing/process_testing.h"
#include "app/testing/stopped_runs_testing.h"
#include "app/testing/terminal_testing.h"
#include "app/testing/texts_testing.h"

namespace {

using std::chrono::milliseconds;

class TerminalRun : public ::testing::Test {
 protected:
  void SetUp() override {
    here_ = dir_.path();
    writeFile(dir_.file("input.txt"), "ab  cd\nef\n");
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }

  // Starts the program on the terminal, in `here_`, as a shell with job
  // control would. With `input`, standard input is opened on that path
  // instead of the terminal; with `closeInput`, it is closed.
  void launch(const std::string& input = "", bool closeInput = false, bool inBackground = false) {
    TerminalLaunch how;
    how.dir = here_;
    how.inputFrom = input;
    how.closeInput = closeInput;
    how.inBackground = inBackground;
    const TerminalSession session = launchOnTerminal(master_, slave_, how);
    pid_ = session.leader;
    program_ = session.program;
  }

  // A run left going by a failed check is ended, so that it cannot hold
  // the test's output open; the terminal is closed.
  void TearDown() override {
    if (pid_ > 0 && !exited_) {
      kill(program_, SIGKILL);
      kill(pid_, SIGKILL);
      int status;
      waitpid(pid_, &status, 0);
    }
    for (int fd : {master_, slave_}) {
      if (fd >= 0) close(fd);
    }
    master_ = -1;
    slave_ = -1;
  }

  // A fresh terminal for another run of the program.
  void startOver() {
    TearDown();
    screen_.clear();
    exited_ = false;
    pid_ = -1;
    program_ = -1;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }

  // Whether the program has stopped, within the wait limit.
  bool stopped() {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (processStateOf(program_) == 'T') return true;
      readFor(milliseconds(10));
    }
    return false;
  }

  // Whether the terminal's local flags `flags` are all off, within the wait
  // limit.
  bool flagsOff(tcflag_t flags) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while ((now().c_lflag & flags) != 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      readFor(milliseconds(10));
    }
    return true;
  }

  // Reads what the program shows until `text` has appeared; false when it
  // does not within `limit`.
  bool waitFor(const std::string& text, std::chrono::seconds limit = kWaitLimit) {
    return waitFor(text, 0, limit);
  }

  // The same for `text` shown after the first `from` bytes.
  bool waitFor(const std::string& text, std::size_t from, std::chrono::seconds limit = kWaitLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (screen_.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      readFor(milliseconds(50));
    }
    return true;
  }

  void readFor(milliseconds time) { readFromTerminal(master_, time, screen_); }

  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  bool running() {
    int status;
    return waitpid(pid_, &status, WNOHANG) == 0;
  }

  // Waits for the program to end, reads all it showed, and returns its raw
  // wait status.
  int finish() {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the program did not end";
        return -1;
      }
      readFor(milliseconds(20));
    }
    exited_ = true;
    // The program's last bytes may still be on their way through the
    // terminal, later on a loaded machine. A mark written at the program's
    // end of it comes through after them, in order.
    const std::string mark = "<end of the run>";
    if (::write(slave_, mark.data(), mark.size()) != static_cast<ssize_t>(mark.size())) {
      ADD_FAILURE() << "the mark could not be written";
      return status;
    }
    if (!waitFor(mark)) {
      ADD_FAILURE() << "the mark did not come through: " << screen_;
      return status;
    }
    screen_.erase(screen_.rfind(mark), mark.size());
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

  // How many bytes typed at the terminal wait to be read, a line not yet
  // ended included.
  int leftToRead() {
    termios raw = now();
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(slave_, TCSANOW, &raw);
    int left = -1;
    ioctl(slave_, FIONREAD, &left);
    return left;
  }

  // Types the key and waits until the program has set the terminal up to
  // read the one key of the pause.
  void runToThePause() {
    ASSERT_TRUE(waitFor("Insira a chave: ")) << screen_;
    type("12345\r");
    ASSERT_TRUE(waitFor("Prima qualquer tecla")) << screen_;
    ASSERT_TRUE(flagsOff(ICANON));
  }

  // Types the key at the prompt shown now, presses a key at the pause, and
  // expects the run to end in order with the result of the key 12345 and
  // the terminal as it was.
  void typeKeyAndExpectTheResult() {
    type("12345\r");
    ASSERT_TRUE(waitFor("Prima qualquer tecla")) << screen_;
    pressKeyAndExpectTheResult();
  }

  // Presses a key at the pause shown now, and expects the run to end in
  // order with the result of the key 12345 and the terminal as it was.
  void pressKeyAndExpectTheResult() {
    type("x");
    const int status = finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readFile(dir_.file("output.txt")), kTwoLinesOut);
    expectSettingsAsBefore();
  }

  // The program ends by `signalNumber`, and leaves the terminal as it was.
  void expectEndedBy(int signalNumber) {
    const int status = finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
    expectSettingsAsBefore();
  }

  TempDir dir_;
  std::string here_;
  int master_ = -1;
  int slave_ = -1;
  termios before_{};
  pid_t pid_ = -1;
  pid_t program_ = -1;
  bool exited_ = false;
  std::string screen_;
};

TEST_F(TerminalRun, KeyIsHiddenAndThePauseWaitsForAKey) {
  launch();
  ASSERT_TRUE(waitFor("Insira a chave: ")) << screen_;
  // The program edits the line itself, but the signal characters still
  // signal and a carriage return still ends the line.
  EXPECT_EQ(now().c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(now().c_lflag & ISIG, 0u);
  EXPECT_EQ(now().c_iflag, before_.c_iflag);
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

TEST_F(TerminalRun, CtrlCAtTheKeyPromptRestoresTheTerminalAndKeepsTheOutput) {
  writeFile(dir_.file("output.txt"), kOldOutput);
  launch();
  ASSERT_TRUE(waitFor("Insira a chave: ")) << screen_;
  type("123");
  type("\x03");
  expectEndedBy(SIGINT);
  EXPECT_EQ(readFile(dir_.file("output.txt")), kOldOutput);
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
  kill(program_, SIGTERM);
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
  auto size =
      std::max(static_cast<std::uintmax_t>(static_cast<double>(probe) * 3.0 / seconds), probe * 2);
  // A probe slowed by other work on the machine can make the input too
  // short for the percentage to come at all; then a longer one is tried.
  std::string line;
  for (int attempt = 0; attempt < 3 && line.find('%') == std::string::npos; ++attempt) {
    if (attempt > 0) {
      size *= 4;
      startOver();
    }
    std::filesystem::resize_file(input, size);
    launch();
    ASSERT_TRUE(waitFor("Insira a chave: ")) << screen_;
    type("1\r");
    // The key typed again once the percentage shows, as by a user who
    // thinks it was not taken: it must not show, nor break the erasing.
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (screen_.find('%') == std::string::npos &&
           screen_.find("Prima qualquer tecla") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      readFor(milliseconds(20));
    }
    if (screen_.find("Prima qualquer tecla") == std::string::npos) type("1\r");
    ASSERT_TRUE(waitFor("Prima qualquer tecla", 2 * kWaitLimit)) << screen_;
    const std::size_t from = screen_.find("Criptando");
    const std::size_t to = screen_.find("\r\n", from);
    ASSERT_NE(to, std::string::npos) << screen_;
    line = screen_.substr(from, to - from);
    EXPECT_EQ(rendered(line), "Criptando......concluido.") << line;
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_TRUE(running()) << "a key typed during the run ended the pause";
    type("x");
    const int status = finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_NE(line.find('%'), std::string::npos) << line;
}

TEST_F(TerminalRun, StoppedRunsWaitForEnterAndLeaveBothFiles) {
  for (const StoppedRun& c : kStoppedRuns) {
    startOver();
    const TempDir dir;
    here_ = dir.path();
    c.setUp(dir);
    const std::string input = readFile(dir.file("input.txt"));
    const std::string output = readFile(dir.file("output.txt"));
    launch();
    if (c.asksForKey) {
      ASSERT_TRUE(waitFor("Insira a chave: ")) << c.name << screen_;
      type("12345\r");
    }
    ASSERT_TRUE(waitFor("Prima ENTER para continuar...")) << c.name << screen_;
    // The error text on a line of its own.
    EXPECT_NE(screen_.find((c.asksForKey ? "...\r\n" : "") + onScreen(c.error(folderAsNamed(dir)))),
              std::string::npos)
        << c.name << screen_;
    // Past what is left of the key's line: the wait waits.
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_TRUE(running()) << c.name;
    type("\r");
    const int status = finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << c.name << status;
    EXPECT_EQ(readFile(dir.file("input.txt")), input) << c.name;
    EXPECT_EQ(readFile(dir.file("output.txt")), output) << c.name;
    expectSettingsAsBefore();
  }
}

TEST_F(TerminalRun, FailedWriteWaitsForEnter) {
  ASSERT_EQ(symlink("/dev/full", dir_.file("output.txt").c_str()), 0);
  launch();
  ASSERT_TRUE(waitFor("Insira a chave: ")) << screen_;
  type("12345\r");
  ASSERT_TRUE(waitFor("Prima ENTER para continuar...")) << screen_;
  EXPECT_NE(screen_.find("Criptando...\r\n" + onScreen(kWriteFailed)), std::string::npos)
      << screen_;
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_TRUE(running());
  type("\r");
  const int status = finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  expectSettingsAsBefore();
}

TEST_F(TerminalRun, KeyReadErrorIsReported) {
  // Standard input a folder, the dialogue on the terminal.
  writeFile(dir_.file("output.txt"), kOldOutput);
  launch(dir_.path());
  ASSERT_TRUE(waitFor("Prima ENTER para continuar...")) << screen_;
  EXPECT_NE(screen_.find("Insira a chave: \r\n" + onScreen(kKeyReadFailed)), std::string::npos)
      << screen_;
  const int status = finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(readFile(dir_.file("output.txt")), kOldOutput);
  expectSettingsAsBefore();
}

TEST_F(TerminalRun, FifoThatNeverSendsLeavesTheOutput) {
  const std::string fifoPath = dir_.file("input.txt");
  ASSERT_EQ(unlink(fifoPath.c_str()), 0);
  ASSERT_EQ(mkfifo(fifoPath.c_str(), 0644), 0);
  // Held open for writing here, so that the program's open returns and its
  // first read waits.
  const int fifo = open(fifoPath.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  writeFile(dir_.file("output.txt"), kOldOutput);
  launch();
  ASSERT_TRUE(waitFor("Insira a chave: ")) << screen_;
  type("12345\r");
  // Shown at once, while the run waits.
  ASSERT_TRUE(waitFor("Criptando...")) << screen_;
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_TRUE(running());
  EXPECT_EQ(readFile(dir_.file("output.txt")), kOldOutput);
  type("\x03");
  expectEndedBy(SIGINT);
  EXPECT_EQ(readFile(dir_.file("output.txt")), kOldOutput);
  // One line says so, after "Criptando..." on a line of its own.
  EXPECT_NE(screen_.find("Criptando...\r\n" + onScreen(kInterruptedKept)), std::string::npos)
      << screen_;
  close(fifo);
}

TEST_F(TerminalRun, CtrlCDuringARunWrittenInPlaceSaysOnlyPartIsThere) {
  // "output.txt" a symbolic link, written through in place; the text comes
  // through a named pipe, a whole write of the output and then no more.
  const std::string fifoPath = dir_.file("input.txt");
  ASSERT_EQ(unlink(fifoPath.c_str()), 0);
  ASSERT_EQ(mkfifo(fifoPath.c_str(), 0644), 0);
  const int fifo = open(fifoPath.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  writeFile(dir_.file("target"), kOldOutput);
  ASSERT_EQ(symlink("target", dir_.file("output.txt").c_str()), 0);
  launch();
  ASSERT_TRUE(waitFor("Insira a chave: ")) << screen_;
  type("12345\r");
  ASSERT_TRUE(waitFor("Criptando...")) << screen_;
  std::string words;
  // More than a write of the largest size (1 MiB, on ext4, xfs, btrfs).
  while (words.size() < 1200000) words += "palavra ";
  ASSERT_EQ(write(fifo, words.data(), words.size()), static_cast<ssize_t>(words.size()));
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (std::filesystem::file_size(dir_.file("target")) <= kOldOutput.size() &&
         std::chrono::steady_clock::now() < deadline) {
    readFor(milliseconds(10));
  }
  ASSERT_GT(std::filesystem::file_size(dir_.file("target")), kOldOutput.size());
  type("\x03");
  expectEndedBy(SIGINT);
  EXPECT_NE(screen_.find("Criptando...\r\n" + onScreen(kInterruptedInPlace)), std::string::npos)
      << screen_;
  close(fifo);
}

TEST_F(TerminalRun, PauseWaitsForAKeyPressedOnceItShows) {
  // Typed with the key, before the pause: a second ENTER, the rest of a
  // pasted text; and typed during the run, while it waits for its text.
  struct Case {
    const char* name;
    const char* withTheKey;
    const char* duringTheRun;
  } cases[] = {
      {"ENTER twice", "12345\r\r", ""},
      {"a pasted key with a second line", "12345\rsegunda linha\r", ""},
      {"a key pressed mid-run", "12345\r", "x"},
      {"the key typed again mid-run", "12345\r", "12345\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    const std::string fifoPath = dir_.file("input.txt");
    unlink(fifoPath.c_str());
    ASSERT_EQ(mkfifo(fifoPath.c_str(), 0644), 0);
    launch();
    // Opened once the launch has forked, so that the pipe is this test's
    // alone to close; the open waits for the program's.
    const int fifo = open(fifoPath.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    ASSERT_TRUE(waitFor("Insira a chave: ")) << screen_;
    type(c.withTheKey);
    ASSERT_TRUE(waitFor("Criptando...")) << screen_;
    type(c.duringTheRun);
    // Whatever the terminal would echo has come by the time the run
    // shows its next text, which follows what was typed.
    readFor(milliseconds(100));
    ASSERT_EQ(write(fifo, kTwoLines.data(), kTwoLines.size()),
              static_cast<ssize_t>(kTwoLines.size()));
    close(fifo);
    ASSERT_TRUE(waitFor("Prima qualquer tecla para continuar . . .")) << screen_;
    EXPECT_NE(screen_.find("Insira a chave: \r\n\r\nCriptando......concluido.\r\n"),
              std::string::npos)
        << "what was typed must not show: " << screen_;
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_TRUE(running()) << "the pause must wait for a key pressed once it shows";
    pressKeyAndExpectTheResult();
    EXPECT_EQ(leftToRead(), 0) << "what was typed ahead is left for the shell";
  }
}

TEST_F(TerminalRun, WarningsByCauseAndKeyAsTheyShow) {
  for (const SeparatorCase& c : kSeparatorCases) {
    SCOPED_TRACE(c.name);
    startOver();
    writeFile(dir_.file("input.txt"), c.text);
    launch();
    ASSERT_TRUE(waitFor("Insira a chave: ")) << screen_;
    type(std::string(c.key) + "\r");
    ASSERT_TRUE(waitFor("Prima qualquer tecla")) << screen_;
    EXPECT_NE(screen_.find("...concluido.\r\n" + onScreen(c.warning ? *c.warning : "") +
                           "Prima qualquer tecla para continuar . . ."),
              std::string::npos)
        << screen_;
    type("x");
    const int status = finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  writeFile(dir_.file("input.txt"), kTwoLines);
  for (const KeyWarningCase& c : kKeyWarningCases) {
    SCOPED_TRACE(c.name);
    startOver();
    launch();
    ASSERT_TRUE(waitFor("Insira a chave: ")) << screen_;
    type(std::string(c.line) + "\r");
    ASSERT_TRUE(waitFor("Prima qualquer tecla")) << screen_;
    EXPECT_NE(screen_.find(onScreen(keyWarningsOf(c, true)) +
                           "Prima qualquer tecla para continuar . . ."),
              std::string::npos)
        << screen_;
    if (keyWarningsOf(c, true).empty()) {
      EXPECT_EQ(screen_.find("chave so contam"), std::string::npos) << screen_;
      EXPECT_EQ(screen_.find("acentos"), std::string::npos) << screen_;
    }
    // No part of the key shows, the first character with the rest or
    // without it.
    for (const std::string& part : {std::string(c.line), std::string(c.line).substr(1)}) {
      if (part.size() >= 3) {
        EXPECT_EQ(screen_.find(part), std::string::npos) << screen_;
      }
    }
    type("x");
    const int status = finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

TEST_F(TerminalRun, EveryEndingSignalRestoresTheTerminal) {
  // SIGXFSZ is ignored during the run: a file too large fails to be
  // written instead.
  const int signals[] = {SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                         SIGPROF, SIGPIPE, SIGXCPU, SIGSYS,  SIGRTMIN};
  for (int signalNumber : signals) {
    for (bool atThePause : {false, true}) {
      startOver();
      launch();
      if (atThePause) {
        runToThePause();
      } else {
        ASSERT_TRUE(waitFor("Insira a chave: ")) << screen_;
        ASSERT_TRUE(flagsOff(ECHO));
      }
      kill(program_, signalNumber);
      SCOPED_TRACE(std::string(strsignal(signalNumber)) + (atThePause ? " at the pause" : ""));
      expectEndedBy(signalNumber);
    }
  }
}

TEST_F(TerminalRun, StopAndContinueAtTheKeyPrompt) {
  // Ctrl-Z, and the two stops of a process that uses the terminal from
  // the background.
  for (const char* stop : {"\x1a", "SIGTTIN", "SIGTTOU"}) {
    SCOPED_TRACE(stop);
    startOver();
    launch();
    ASSERT_TRUE(waitFor("Insira a chave: ")) << screen_;
    ASSERT_TRUE(flagsOff(ECHO));
    if (stop[0] == '\x1a') {
      type(stop);
    } else {
      kill(program_, std::string(stop) == "SIGTTIN" ? SIGTTIN : SIGTTOU);
    }
    ASSERT_TRUE(stopped());
    expectSettingsAsBefore();
    const std::size_t shown = screen_.size();
    kill(program_, SIGCONT);
    EXPECT_TRUE(flagsOff(ICANON | ECHO)) << "the key must be hidden again, its line edited";
    EXPECT_TRUE(waitFor("\r\n" + kKeyPromptAgain, shown)) << "the prompt must be shown again";
    type("12345\r");
    ASSERT_TRUE(waitFor("Prima qualquer tecla")) << screen_;
    EXPECT_EQ(screen_.find("12345"), std::string::npos) << screen_;
    pressKeyAndExpectTheResult();
  }
}

TEST_F(TerminalRun, StopAndContinueAtThePause) {
  launch();
  runToThePause();
  type("\x1a");
  ASSERT_TRUE(stopped());
  expectSettingsAsBefore();
  const std::size_t stoppedAt = screen_.size();
  kill(program_, SIGCONT);
  EXPECT_TRUE(flagsOff(ICANON | ECHO)) << "the pause must take one key again, unseen";
  EXPECT_TRUE(waitFor("\r\nPrima qualquer tecla para continuar . . .", stoppedAt))
      << "the pause prompt must be shown again";
  std::this_thread::sleep_for(milliseconds(100));
  const std::size_t shown = screen_.size();
  type("x");
  const int status = finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(screen_.substr(shown), "\r\n") << "the key press must not show";
  expectSettingsAsBefore();
}

TEST_F(TerminalRun, PauseTakesAKeyPressOfSeveralBytesWhole) {
  // An arrow key, F5 and a letter in UTF-8.
  for (const char* key : {"\x1b[A", "\x1b[15~", "\xc3\xa7"}) {
    startOver();
    launch();
    runToThePause();
    type(key);
    const int status = finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    expectSettingsAsBefore();
    // Nothing of the key is left for the shell to read.
    EXPECT_EQ(leftToRead(), 0) << "bytes of the key press left over";
  }
}

// The largest resident size of the program so far, in KiB, from
// /proc/<pid>/status; -1 when it cannot be read.
long peakResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

TEST_F(TerminalRun, EndlessKeyWaitsWithoutGrowing) {
  // Standard input /dev/zero: byte 0 is a word character, so the key never
  // ends. Read for a second, it must not have grown past a few MiB.
  launch("/dev/zero");
  ASSERT_TRUE(waitFor("Insira a chave: ")) << screen_;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(running());
  const long peak = peakResidentKiB(program_);
  std::printf("peak resident size after a second of an endless key: %ld KiB\n", peak);
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, 64 * 1024);
  kill(program_, SIGTERM);
  expectEndedBy(SIGTERM);
}

TEST_F(TerminalRun, ClosedStandardInputReadsAsEnded) {
  // The dialogue on the terminal, standard input closed: no key was
  // given, so there is no result, and "input.txt" is never read as the key.
  writeFile(dir_.file("output.txt"), kOldOutput);
  launch("", true);
  const int status = finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_NE(screen_.find("Insira a chave: \r\n" + onScreen(kNoKey) + onScreen(kPressEnter)),
            std::string::npos)
      << screen_;
  EXPECT_EQ(readFile(dir_.file("output.txt")), kOldOutput);
  EXPECT_EQ(readFile(dir_.file("input.txt")), kTwoLines);
}

TEST_F(TerminalRun, CtrlDBeforeAKeyGivesNoResultAndWaitsForEnter) {
  // After blank lines too, which the key prompt passes over.
  for (const char* typed : {"\x04", "\r\r\x04"}) {
    startOver();
    writeFile(dir_.file("output.txt"), kOldOutput);
    launch();
    ASSERT_TRUE(waitFor("Insira a chave: ")) << screen_;
    type(typed);
    ASSERT_TRUE(waitFor(onScreen(kPressEnter))) << screen_;
    EXPECT_NE(screen_.find("Insira a chave: \r\n" + onScreen(kNoKey) + onScreen(kPressEnter)),
              std::string::npos)
        << screen_;
    EXPECT_EQ(screen_.find("Criptando"), std::string::npos) << screen_;
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_TRUE(running()) << "the error must wait for ENTER";
    type("\r");
    const int status = finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(readFile(dir_.file("output.txt")), kOldOutput);
    EXPECT_EQ(readFile(dir_.file("input.txt")), kTwoLines);
    expectSettingsAsBefore();
  }
}

TEST_F(TerminalRun, KeyTypedInPartIsGoneAfterAnEndOrAStop) {
  // Signals from elsewhere (kill, a timeout, a session manager), unlike
  // Ctrl-C and Ctrl-Z, leave the terminal's input queue as it is.
  for (int signalNumber : {SIGTERM, SIGHUP, SIGTSTP}) {
    SCOPED_TRACE(strsignal(signalNumber));
    startOver();
    writeFile(dir_.file("output.txt"), kOldOutput);
    launch();
    ASSERT_TRUE(waitFor("Insira a chave: ")) << screen_;
    ASSERT_TRUE(flagsOff(ECHO));
    type("987");
    std::this_thread::sleep_for(milliseconds(100));
    const std::size_t shown = screen_.size();
    kill(program_, signalNumber);
    if (signalNumber != SIGTSTP) {
      expectEndedBy(signalNumber);
      EXPECT_EQ(leftToRead(), 0) << "what was typed of the key is left for the next reader";
      EXPECT_EQ(readFile(dir_.file("output.txt")), kOldOutput);
      continue;
    }
    ASSERT_TRUE(stopped());
    expectSettingsAsBefore();
    EXPECT_EQ(leftToRead(), 0) << "what was typed of the key is left for the shell";
    // leftToRead() changed the settings, as a shell would; put back.
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &before_), 0);
    kill(program_, SIGCONT);
    ASSERT_TRUE(flagsOff(ECHO));
    ASSERT_TRUE(waitFor("\r\n" + kKeyPromptAgain, shown)) << screen_;
    // The whole key again: "987" before it would make another.
    typeKeyAndExpectTheResult();
  }
}

TEST_F(TerminalRun, WhatWasTypedBeforeThePromptIsNotTheKey) {
  // Typed before the program even starts, as when a key is typed ahead or
  // a line pasted: it is discarded when the echo goes off.
  type("999\r");
  launch();
  ASSERT_TRUE(waitFor("Insira a chave: ")) << screen_;
  typeKeyAndExpectTheResult();
}

// Bytes 9 to 13 and the space, which end a word of the key.
bool whiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The first word of `text`, the key that it gives.
std::string firstWord(const std::string& text) {
  std::size_t from = 0;
  while (from < text.size() && whiteSpace(text[from])) ++from;
  std::size_t to = from;
  while (to < text.size() && !whiteSpace(text[to])) ++to;
  return text.substr(from, to - from);
}

// What a program reading a terminal a line at a time, under the
// terminal's own line editing and echo off, reads when `typed` is typed:
// the lines up to the first one that holds a word, or up to the end.
std::string readByTheTerminal(const std::string& typed, bool utf8) {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) giveUp("openpty failed");
  termios settings;
  tcgetattr(slave, &settings);
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  if (utf8) settings.c_iflag |= IUTF8;
  tcsetattr(slave, TCSANOW, &settings);
  if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
    giveUp("write failed");
  }
  std::string lines;
  while (firstWord(lines).empty() && readFromTerminal(slave, milliseconds(200), lines)) {
  }
  close(master);
  close(slave);
  return lines;
}

TEST_F(TerminalRun, KeyLongerThanTheTerminalsLineIsTakenWhole) {
  // Pasted: past the 4095 bytes of a line that the terminal's own line
  // editing keeps, only the last three digits make the number 123; cut
  // there, the number would be 0.
  const std::string key = "9" + std::string(5000, '0') + "123";
  const TempDir piped;
  writeFile(piped.file("input.txt"), kTwoLines);
  ASSERT_EQ(runProgramIn(piped.path(), key + "\n").status, 0);
  const std::string expected = readFile(piped.file("output.txt"));
  ASSERT_EQ(runProgramIn(piped.path(), key.substr(0, 4095) + "\n").status, 0);
  ASSERT_NE(readFile(piped.file("output.txt")), expected) << "the cut must show";

  launch();
  ASSERT_TRUE(waitFor("Insira a chave: ")) << screen_;
  ASSERT_TRUE(flagsOff(ICANON | ECHO));
  type(key + "\r");
  ASSERT_TRUE(waitFor("Prima qualquer tecla")) << screen_;
  EXPECT_EQ(screen_.find("000"), std::string::npos) << "the key must not show";
  type("x");
  const int status = finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(readFile(dir_.file("output.txt")), expected);
  expectSettingsAsBefore();
}

TEST_F(TerminalRun, ErasuresAtThePromptEditTheKeyAsTheTerminalWould) {
  // The terminal's own characters (a new pseudo-terminal's): erase DEL,
  // kill Ctrl-U, word erase Ctrl-W, literal next Ctrl-V, end of file
  // Ctrl-D. Each run must give what the same key piped gives; where the
  // terminal's own line editing has the same character, it must read the
  // same key, as a check of the table.
  struct Editing {
    const char* name;
    std::string typed;
    std::string piped;
    bool asTheTerminal;
    bool utf8;
  };
  const std::string erase = "\x7f";
  const std::string kill = "\x15";
  const std::string wordErase = "\x17";
  const std::string literalNext = "\x16";
  const std::string endOfFile = "\x04";
  const Editing cases[] = {
      {"erase", "9199" + erase + erase + "23\r", "9123\n", true, false},
      {"backspace, where the erase is DEL", "9124\b3\r", "9123\n", false, false},
      {"kill", "9777" + kill + "9123\r", "9123\n", true, false},
      {"word erase, twice", "9777 888" + wordErase + wordErase + "9123\r", "9123\n", true, false},
      {"word erase up to a sign", "91-77" + wordErase + "23\r", "91-23\n", true, false},
      {"literal next", "91" + literalNext + erase + "23\r", "91" + erase + "23\n", true, false},
      {"erase of a UTF-8 character", "9\xc3\xa7" + erase + "123\r", "9123\n", true, true},
      {"end of file after the key", "9123" + endOfFile, "9123", true, false},
      {"lines without a word, then the key and more", "\r  \r 9123 777\r", "9123\n", true, false},
      {"end of file at once", endOfFile, "", true, false},
      {"end of file after a line without a word", "  \r" + endOfFile, "  \n", true, false},
  };
  for (const Editing& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.asTheTerminal) {
      EXPECT_EQ(firstWord(readByTheTerminal(c.typed, c.utf8)), firstWord(c.piped));
    }
    const TempDir piped;
    writeFile(piped.file("input.txt"), kTwoLines);
    writeFile(piped.file("output.txt"), kOldOutput);
    const ProcessResult expected = runProgramIn(piped.path(), c.piped);

    startOver();
    writeFile(dir_.file("output.txt"), kOldOutput);
    if (c.utf8) {
      termios settings = now();
      settings.c_iflag |= IUTF8;
      ASSERT_EQ(tcsetattr(slave_, TCSANOW, &settings), 0);
      before_ = settings;
    }
    launch();
    ASSERT_TRUE(waitFor("Insira a chave: ")) << screen_;
    ASSERT_TRUE(flagsOff(ICANON | ECHO));
    type(c.typed);
    // Whatever wait the run ends in, a key press or ENTER ends it.
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (screen_.find("Prima qualquer tecla") == std::string::npos &&
           screen_.find("Prima ENTER") == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << screen_;
      readFor(milliseconds(20));
    }
    type("\r");
    const int status = finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == expected.status) << status;
    EXPECT_EQ(readFile(dir_.file("output.txt")), readFile(piped.file("output.txt")));
    expectSettingsAsBefore();
  }
}

TEST_F(TerminalRun, PauseOnPipedInputEndsTheLine) {
  // The key from a file, the dialogue on the terminal: the pause returns at
  // once, and what the shell shows next starts on a line of its own.
  for (const char* key : {"12345\n", "12345"}) {
    startOver();
    writeFile(dir_.file("key"), key);
    launch(dir_.file("key"));
    const int status = finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string end = "...concluido.\r\nPrima qualquer tecla para continuar . . .\r\n";
    ASSERT_GE(screen_.size(), end.size()) << screen_;
    EXPECT_EQ(screen_.substr(screen_.size() - end.size()), end) << screen_;
    EXPECT_EQ(readFile(dir_.file("output.txt")), kTwoLinesOut);
  }
}

TEST_F(TerminalRun, WarningComesBetweenTheEndAndThePause) {
  // Key "065" is span 0 and key byte 65, and 'a' ^ 65 is a space.
  writeFile(dir_.file("input.txt"), "ab cd");
  launch();
  ASSERT_TRUE(waitFor("Insira a chave: ")) << screen_;
  type("065\r");
  ASSERT_TRUE(waitFor("Prima qualquer tecla")) << screen_;
  EXPECT_NE(screen_.find("...concluido.\r\n" + onScreen(kNotRestorable) +
                         "Prima qualquer tecla para continuar . . ."),
            std::string::npos)
      << screen_;
  type("x");
  const int status = finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(TerminalRun, RunStartedInTheBackgroundTakesTheKeyOnceInTheForeground) {
  // Started with "&" while the shell edits its line, then "fg": the key
  // is read with the terminal's own settings, where an erasure erases,
  // and the prompt is shown once.
  launch("", false, true);
  ASSERT_TRUE(waitFor("Insira a chave: ")) << screen_;
  ASSERT_TRUE(flagsOff(ECHO | ICANON));
  type("123456" + std::string(1, static_cast<char>(before_.c_cc[VERASE])) + "\r");
  ASSERT_TRUE(waitFor("Prima qualquer tecla")) << screen_;
  EXPECT_EQ(screen_.find("Insira a chave: Insira"), std::string::npos) << screen_;
  EXPECT_EQ(screen_.find("12345"), std::string::npos) << screen_;
  pressKeyAndExpectTheResult();
}

TEST_F(TerminalRun, ContinueFromAnyStopAsksForTheKeyAgain) {
  // A stop that the program cannot see (SIGSTOP), or a continue with no
  // stop: what was typed is thrown away all the same, so the prompt must
  // say that the key is awaited.
  for (bool stopFirst : {true, false}) {
    SCOPED_TRACE(stopFirst ? "SIGSTOP, then SIGCONT" : "SIGCONT alone");
    startOver();
    launch();
    ASSERT_TRUE(waitFor("Insira a chave: ")) << screen_;
    ASSERT_TRUE(flagsOff(ECHO));
    type("999");
    if (stopFirst) {
      kill(program_, SIGSTOP);
      ASSERT_TRUE(stopped());
    }
    const std::size_t shown = screen_.size();
    kill(program_, SIGCONT);
    EXPECT_TRUE(waitFor("\r\n" + kKeyPromptAgain, shown)) << "the prompt must be shown again";
    EXPECT_TRUE(flagsOff(ECHO));
    typeKeyAndExpectTheResult();
  }
}

}  // namespace
