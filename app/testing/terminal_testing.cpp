/*
 * Starts the built program on a pseudo-terminal through two forks: the first child leads a new
 * session, and its own child becomes the program. The leader reports the program's process id over
 * a pipe, then waits and ends as the program did. The other functions read what the terminal gives
 * and turn a text into its form on screen.
 */
#include "app/testing/terminal_testing.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "app/testing/process_testing.h"

std::string onScreen(const std::string& text) {
  std::string shown;
  for (char c : text) shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return shown;
}

bool readFromTerminal(int end, std::chrono::milliseconds wait, std::string& screen) {
  pollfd fd = {end, POLLIN, 0};
  if (poll(&fd, 1, static_cast<int>(wait.count())) <= 0) return false;
  char chunk[4096];
  const ssize_t n = read(end, chunk, sizeof chunk);
  // With the other end closed, read gives 0 or fails (EIO on a Linux master); both count as
  // nothing more.
  if (n <= 0) return false;
  screen.append(chunk, static_cast<std::size_t>(n));
  return true;
}

TerminalSession launchOnTerminal(int master, int slave, const TerminalLaunch& launch) {
  // Made before the fork: the children only call what is safe there.
  std::vector<char*> argv{const_cast<char*>(VALDRIN_PROGRAM)};
  for (const std::string& argument : launch.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  int report[2];
  if (pipe(report) != 0) giveUp("pipe failed");
  TerminalSession session;
  session.leader = fork();
  if (session.leader < 0) giveUp("fork failed");
  if (session.leader == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // As the program would find them after a shell: no signal ignored.
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) signal(signalNumber, SIG_DFL);
    termios found;
    tcgetattr(slave, &found);
    if (launch.inBackground) {
      termios lineEditor = found;
      lineEditor.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
      tcsetattr(slave, TCSANOW, &lineEditor);
    }
    const pid_t program = fork();
    if (program == 0) {
      setpgid(0, 0);
      // Calling tcsetpgrp from a background group raises SIGTTOU, which would stop the process
      // here. The default is put back because an ignored signal stays ignored across execv.
      signal(SIGTTOU, SIG_IGN);
      if (!launch.inBackground) tcsetpgrp(slave, getpid());
      signal(SIGTTOU, SIG_DFL);
      for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(slave, fd);
      if (!launch.inputFrom.empty()) {
        const int from = open(launch.inputFrom.c_str(), O_RDONLY);
        dup2(from, STDIN_FILENO);
        close(from);
      }
      if (launch.closeInput) close(STDIN_FILENO);
      for (int fd : {master, slave, report[0], report[1]}) close(fd);
      if (chdir(launch.dir.c_str()) != 0) _exit(126);
      execv(VALDRIN_PROGRAM, argv.data());
      _exit(127);
    }
    // Set on both sides of the fork, so that the group exists whichever process runs first.
    setpgid(program, program);
    if (write(report[1], &program, sizeof program) != sizeof program) _exit(125);
    int status = 0;
    bool ended = false;
    if (launch.inBackground) {
      while (waitpid(program, &status, WUNTRACED) < 0 && errno == EINTR) {
      }
      ended = !WIFSTOPPED(status);
      if (!ended) {
        // Settings and foreground come before SIGCONT, so that the program wakes to find both in
        // place.
        tcsetattr(slave, TCSANOW, &found);
        tcsetpgrp(slave, program);
        kill(program, SIGCONT);
      }
    }
    while (!ended && waitpid(program, &status, 0) < 0 && errno == EINTR) {
    }
    // The handlers were reset above, so a program killed by signal 9 ends the leader by 9 too.
    if (WIFSIGNALED(status)) raise(WTERMSIG(status));
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
  }
  // With this end left open, the read below would block forever if the leader died before
  // reporting.
  close(report[1]);
  if (read(report[0], &session.program, sizeof session.program) !=
      static_cast<ssize_t>(sizeof session.program)) {
    giveUp("the program was not started");
  }
  close(report[0]);
  return session;
}
