// Running the program on Linux and the other POSIX systems.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <vector>

#include "app/process_testing.h"
#include "app/running_program_testing.h"

namespace {

// Forks the program in `dir`, its standard streams the ends `in`, `out` and
// `err` of three pipes, or the paths and closings that `streams` names;
// `others` are the pipe ends that the child closes.
pid_t startProgram(const std::string& dir, const StandardStreams& streams, int in, int out, int err,
                   std::initializer_list<int> others) {
  // Made before the fork: the child only calls what is safe there.
  std::vector<char*> argv{const_cast<char*>(VALDRIN_PROGRAM)};
  for (const std::string& argument : streams.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  // `execv` finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  std::vector<char*> environment;
  for (const std::string& variable : streams.environment) {
    environment.push_back(const_cast<char*>(variable.c_str()));
  }
  const pid_t pid = fork();
  if (pid < 0) giveUp("fork failed");
  if (pid != 0) return pid;
  const auto openOn = [](const std::string& path, int flags, int onto) {
    if (path.empty()) return;
    const int from = open(path.c_str(), flags, 0644);
    if (from < 0) _exit(125);
    // The file takes over the number of the pipe end, so the `dup2` calls below serve pipes and
    // named files alike.
    dup2(from, onto);
    close(from);
  };
  openOn(streams.inputFrom, O_RDONLY, in);
  openOn(streams.outputTo, O_WRONLY | O_CREAT | O_APPEND, out);
  openOn(streams.errorTo, O_WRONLY | O_CREAT | O_APPEND, err);
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  // `others` includes the pipes' write ends: a child still holding that of its own input would
  // never see the input end.
  for (int fd : others) close(fd);
  if (streams.closeInput) close(STDIN_FILENO);
  if (streams.closeOutput) close(STDOUT_FILENO);
  if (streams.closeError) close(STDERR_FILENO);
  // As a shell leaves them, whatever the test process does with them.
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) signal(signalNumber, SIG_DFL);
  // `putenv` keeps the pointer, not a copy; the strings last until `execv`, which passes the
  // changed environment on.
  for (char* variable : environment) putenv(variable);
  // The group goes first, since after `setuid` to an ordinary user the process may no longer
  // change its groups. A negative number leaves the identity as it is.
  if (streams.group >= 0 &&
      (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(streams.group)) != 0)) {
    _exit(124);
  }
  if (streams.user >= 0 && setuid(static_cast<uid_t>(streams.user)) != 0) _exit(124);
  if (chdir(dir.c_str()) != 0) _exit(126);
  execv(VALDRIN_PROGRAM, argv.data());
  // Reached only when `execv` fails. `_exit` leaves alone the stdio buffers and exit handlers
  // inherited from the test process. The statuses tell the failed step: 124 identity, 125 opening
  // a file, 126 folder, 127 start.
  _exit(127);
}

}  // namespace

// Feeds the input and drains both outputs in one `poll` loop, so that neither process waits for
// ever on a full pipe, then reaps the child for its status and memory use.
ProcessResult runProgramIn(const std::string& dir, const StandardStreams& streams) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) giveUp("pipe failed");
  const pid_t pid = startProgram(dir, streams, in[0], out[1], err[1],
                                 {in[0], in[1], out[0], out[1], err[0], err[1]});
  close(in[0]);
  // While the parent held this write end, `read` on the other end would never report the end of
  // the output.
  close(out[1]);
  close(err[1]);
  // The program may stop reading early (an error path reads one character),
  // so a closed pipe must not end the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  // A blocking write of a long input would wait for the program, which may itself be waiting for
  // its output to be read.
  fcntl(in[1], F_SETFL, O_NONBLOCK);

  ProcessResult result;
  const std::string& input = streams.input;
  std::size_t written = 0;
  int writeFd = in[1];
  // Closed at once, so the program reads an end of input; `poll` skips an entry whose descriptor
  // is -1.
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
      // Any event counts, not just `POLLIN`: a closed pipe may report only `POLLHUP`, and the
      // `read` then returns 0.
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
      // Of 100000 bytes, a first write that takes 65536 leaves 34464 to offer at the next round.
      const ssize_t n = write(fds[2].fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A program that stopped reading counts as fully fed; on `EAGAIN` the same bytes are offered
      // again.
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
  // An exit with 3 gives 3; an end by a signal gives -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Linux gives it in KiB.
  result.peakMemoryKiB = usage.ru_maxrss;
  return result;
}

RunningProgram::RunningProgram(const std::string& dir, const StandardStreams& streams) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) giveUp("pipe failed");
  pid_ = startProgram(dir, streams, in[0], out[1], err[1],
                      {in[0], in[1], out[0], out[1], err[0], err[1]});
  close(in[0]);
  close(out[1]);
  close(err[1]);
  input_ = in[1];
  output_ = out[0];
  error_ = err[0];
  signal(SIGPIPE, SIG_IGN);
}

// `finish` sets `pid_` to -1, so a run already finished is neither killed nor waited for again.
RunningProgram::~RunningProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    finish();
  }
}

// The descriptor is blocking here and no output is collected meanwhile, so the program must be
// reading when `bytes` exceeds the pipe's room.
void RunningProgram::send(const std::string& bytes) {
  if (input_ < 0 ||
      write(input_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    giveUp("write to the program failed");
  }
}

// Makes at most one read from each stream. False means that both had already ended; a wait that
// runs out still returns true.
bool RunningProgram::collect(std::chrono::milliseconds wait) {
  pollfd fds[2] = {{output_, POLLIN, 0}, {error_, POLLIN, 0}};
  if (output_ < 0 && error_ < 0) return false;
  if (poll(fds, 2, static_cast<int>(wait.count())) <= 0) return true;
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || fds[i].revents == 0) continue;
    char chunk[65536];
    const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
    if (n > 0) {
      (i == 0 ? result_.out : result_.err).append(chunk, static_cast<std::size_t>(n));
    } else {
      close(fds[i].fd);
      (i == 0 ? output_ : error_) = -1;
    }
  }
  return true;
}

// Searches all output gathered so far, so text that came before the call matches at once. The
// short waits keep the deadline checked while the program is silent.
bool RunningProgram::waitForOutput(const std::string& text, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (result_.out.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!collect(std::chrono::milliseconds(20))) return false;
  }
  return true;
}

// Closing the input lets a program that reads to the end stop; its output is drained before the
// wait, because a program blocked on a full pipe would never exit.
ProcessResult RunningProgram::finish() {
  if (input_ >= 0) close(input_);
  input_ = -1;
  while (collect(std::chrono::milliseconds(100))) {
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Tells apart the ends that share status -1: after the destructor's `SIGKILL` it would be 9,
  // after a normal exit 0.
  endingSignal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result_.peakMemoryKiB = usage.ru_maxrss;
  return result_;
}
