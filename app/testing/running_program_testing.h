// A run of the built program that a test acts on while it runs: it writes
// standard input when it likes, waits for a text, ends the program.

#ifndef VALDRIN_APP_TESTING_RUNNING_PROGRAM_TESTING_H_
#define VALDRIN_APP_TESTING_RUNNING_PROGRAM_TESTING_H_

#include <chrono>
#include <memory>
#include <string>

#include "app/testing/process_testing.h"

class RunningProgram {
 public:
  // Starts the program in `dir`, its standard streams set up as `streams`
  // says, but for standard input: a pipe that stays open for send(), which
  // `streams.input` is the first bytes of.
  RunningProgram(const std::string& dir, const StandardStreams& streams);
  // Ends a program still running outright, as terminate() does.
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // The system's number of the process.
  int pid() const;
  // What the program has written to standard output, as of the last wait.
  const std::string& out() const { return result_.out; }

  // Writes `bytes` to the program's standard input, while what it writes
  // is collected (a program that no longer reads takes none of them).
  void send(const std::string& bytes);
  // Collects what the program writes until standard output holds `text`;
  // false when it has not within `limit` or the program ended first.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds limit = kWaitLimit);
  // Whether the program is still running.
  bool running();
  // Ends the program at once, as the system ends a process that is killed
  // or whose console is closed after the grace time: nothing of it runs.
  void terminate();
  // Closes standard input, collects the rest and waits for the end; once
  // it has ended, returns the same again.
  ProcessResult finish();
  // The signal that ended the program, 0 when it exited (and always on a
  // system without signals); known once finish() has returned.
  int endingSignal() const { return endingSignal_; }

 private:
  // The system's handles of the run and their state, as each platform's
  // file defines them.
  struct Process;
  std::unique_ptr<Process> process_;
  ProcessResult result_;
  int endingSignal_ = 0;
  bool finished_ = false;
};

#endif  // VALDRIN_APP_TESTING_RUNNING_PROGRAM_TESTING_H_
