// A run of the built program that a test acts on while it runs: it writes
// standard input when it likes, waits for a text, signals the program.

#ifndef VALDRIN_APP_RUNNING_PROGRAM_TESTING_H_
#define VALDRIN_APP_RUNNING_PROGRAM_TESTING_H_

#include <sys/types.h>

#include <chrono>
#include <string>

#include "app/process_testing.h"

class RunningProgram {
 public:
  // Starts the program in `dir`, its standard streams set up as `streams`
  // says, but for standard input: a pipe that stays open for send().
  RunningProgram(const std::string& dir, const StandardStreams& streams);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t pid() const { return pid_; }
  const std::string& out() const { return result_.out; }

  // Writes `bytes` to the program's standard input.
  void send(const std::string& bytes);
  // Collects what the program writes until standard output holds `text`;
  // false when it has not within `limit` or the program ended first.
  bool waitForOutput(const std::string& text,
                     std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Closes standard input, collects the rest and waits for the end.
  ProcessResult finish();
  // The signal that ended the last finish(), 0 when it exited.
  int endingSignal() const { return endingSignal_; }

 private:
  // Reads what is ready within `wait`; false once both streams are closed.
  bool collect(std::chrono::milliseconds wait);

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int error_ = -1;
  int endingSignal_ = 0;
  ProcessResult result_;
};

#endif  // VALDRIN_APP_RUNNING_PROGRAM_TESTING_H_
