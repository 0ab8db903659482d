// Running the program on Linux and the other POSIX systems.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "app/process_testing.h"

ProcessResult runProgramIn(const std::string& dir, const StandardStreams& streams) {
  // Made before the fork: the child only calls what is safe there.
  std::vector<char*> argv{const_cast<char*>(VALDRIN_PROGRAM)};
  for (const std::string& argument : streams.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) giveUp("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) giveUp("fork failed");
  if (pid == 0) {
    if (!streams.inputFrom.empty()) {
      const int from = open(streams.inputFrom.c_str(), O_RDONLY);
      if (from < 0) _exit(125);
      dup2(from, in[0]);
      close(from);
    }
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (streams.closeInput) close(STDIN_FILENO);
    if (streams.closeOutput) close(STDOUT_FILENO);
    if (streams.closeError) close(STDERR_FILENO);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execv(VALDRIN_PROGRAM, argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // The program may stop reading early (an error path reads one character),
  // so a closed pipe must not end the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  fcntl(in[1], F_SETFL, O_NONBLOCK);

  ProcessResult result;
  const std::string& input = streams.input;
  std::size_t written = 0;
  int writeFd = in[1];
  if (input.empty()) {
    close(writeFd);
    writeFd = -1;
  }
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {writeFd, POLLOUT, 0}};
  int open = 2;
  while (open > 0 || fds[2].fd >= 0) {
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      giveUp("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char chunk[65536];
      const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(chunk, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      const ssize_t n = write(fds[2].fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n < 0 && errno != EAGAIN) written = input.size();
      if (written == input.size()) {
        close(fds[2].fd);
        fds[2].fd = -1;
      }
    }
  }
  if (fds[2].fd >= 0) close(fds[2].fd);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Linux gives it in KiB.
  result.peakMemoryKiB = usage.ru_maxrss;
  return result;
}
