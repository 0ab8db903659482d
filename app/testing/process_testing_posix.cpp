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

#include "app/testing/process_testing.h"
#include "app/testing/running_program_testing.h"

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
    dup2(from, onto);
    close(from);
  };
  openOn(streams.inputFrom, O_RDONLY, in);
  openOn(streams.outputTo, O_WRONLY | O_CREAT | O_APPEND, out);
  openOn(streams.errorTo, O_WRONLY | O_CREAT | O_APPEND, err);
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  for (int fd : others) close(fd);
  if (streams.closeInput) close(STDIN_FILENO);
  if (streams.closeOutput) close(STDOUT_FILENO);
  if (streams.closeError) close(STDERR_FILENO);
  // As a shell leaves them, whatever the test process does with them.
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) signal(signalNumber, SIG_DFL);
  for (char* variable : environment) putenv(variable);
  if (streams.group >= 0 &&
      (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(streams.group)) != 0)) {
    _exit(124);
  }
  if (streams.user >= 0 && setuid(static_cast<uid_t>(streams.user)) != 0) _exit(124);
  if (chdir(dir.c_str()) != 0) _exit(126);
  execv(VALDRIN_PROGRAM, argv.data());
  _exit(127);
}

}  // namespace

struct RunningProgram::Process {
  pid_t pid = -1;
  int input = -1;
  int output = -1;
  int error = -1;
  // What is still to be written to standard input, and whether it is
  // closed once that has been.
  std::string toSend;
  bool closeWhenSent = false;

  // Collects what the program writes, and writes what it can of `toSend`,
  // within `wait`; false once standard output and error are both closed
  // and standard input is done with.
  bool collect(std::chrono::milliseconds wait, ProcessResult& result);
};

bool RunningProgram::Process::collect(std::chrono::milliseconds wait, ProcessResult& result) {
  if (input >= 0 && toSend.empty() && closeWhenSent) {
    close(input);
    input = -1;
  }
  if (output < 0 && error < 0 && (input < 0 || toSend.empty())) return false;
  pollfd fds[3] = {
      {output, POLLIN, 0}, {error, POLLIN, 0}, {toSend.empty() ? -1 : input, POLLOUT, 0}};
  const int ready = poll(fds, 3, static_cast<int>(wait.count()));
  if (ready < 0 && errno != EINTR) giveUp("poll failed");
  if (ready <= 0) return true;
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || fds[i].revents == 0) continue;
    char chunk[65536];
    const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
    if (n > 0) {
      (i == 0 ? result.out : result.err).append(chunk, static_cast<std::size_t>(n));
    } else {
      close(fds[i].fd);
      (i == 0 ? output : error) = -1;
    }
  }
  if (fds[2].fd >= 0 && fds[2].revents != 0) {
    const ssize_t n = write(input, toSend.data(), toSend.size());
    // The program may stop reading early (an error path reads one
    // character): what it did not take is dropped.
    if (n > 0) toSend.erase(0, static_cast<std::size_t>(n));
    if (n < 0 && errno != EAGAIN && errno != EINTR) toSend.clear();
  }
  return true;
}

RunningProgram::RunningProgram(const std::string& dir, const StandardStreams& streams)
    : process_(std::make_unique<Process>()) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) giveUp("pipe failed");
  process_->pid = startProgram(dir, streams, in[0], out[1], err[1],
                               {in[0], in[1], out[0], out[1], err[0], err[1]});
  close(in[0]);
  close(out[1]);
  close(err[1]);
  process_->input = in[1];
  process_->output = out[0];
  process_->error = err[0];
  // A closed pipe must not end the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  fcntl(process_->input, F_SETFL, O_NONBLOCK);
  process_->toSend = streams.input;
}

RunningProgram::~RunningProgram() {
  if (finished_) return;
  terminate();
  finish();
}

int RunningProgram::pid() const { return process_->pid; }

void RunningProgram::send(const std::string& bytes) {
  if (process_->input < 0) giveUp("standard input of the program is closed");
  process_->toSend += bytes;
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (!process_->toSend.empty() && process_->collect(std::chrono::milliseconds(20), result_)) {
    if (std::chrono::steady_clock::now() > deadline) giveUp("the program took no input");
  }
}

bool RunningProgram::waitForOutput(const std::string& text, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (result_.out.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!process_->collect(std::chrono::milliseconds(20), result_)) return false;
  }
  return true;
}

bool RunningProgram::running() {
  if (finished_) return false;
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(process_->pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

void RunningProgram::terminate() {
  if (!finished_) kill(process_->pid, SIGKILL);
}

ProcessResult RunningProgram::finish() {
  if (finished_) return result_;
  process_->closeWhenSent = true;
  while (process_->collect(std::chrono::milliseconds(100), result_)) {
  }
  int status = 0;
  rusage usage{};
  while (wait4(process_->pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  finished_ = true;
  result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  endingSignal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  // Linux gives it in KiB.
  result_.peakMemoryKiB = usage.ru_maxrss;
  return result_;
}

ProcessResult runProgramIn(const std::string& dir, const StandardStreams& streams) {
  RunningProgram program(dir, streams);
  return program.finish();
}
