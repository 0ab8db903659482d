// A run of the built program on Windows that a test acts on while it runs:
// it writes standard input when it likes, waits for a text on standard
// output, ends the program outright.

#ifndef VALDRIN_APP_RUNNING_PROGRAM_WINDOWS_TESTING_H_
#define VALDRIN_APP_RUNNING_PROGRAM_WINDOWS_TESTING_H_

#include <chrono>
#include <string>

#include "app/process_testing.h"

class RunningWindowsProgram {
 public:
  // Starts the program in `dir`, its standard streams set up as `streams`
  // says, but for standard input: a pipe that stays open for send().
  RunningWindowsProgram(const std::string& dir, const StandardStreams& streams);
  ~RunningWindowsProgram();
  RunningWindowsProgram(const RunningWindowsProgram&) = delete;
  RunningWindowsProgram& operator=(const RunningWindowsProgram&) = delete;

  // Writes `bytes` to the program's standard input.
  void send(const std::string& bytes);
  // Waits until standard output holds `text`; false when it has not within
  // `limit` or the program ended first.
  bool waitForOutput(const std::string& text,
                     std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Whether the program is still running.
  bool running() const;
  // Ends the program at once, as the system ends a process that is killed
  // or whose console is closed after the grace time: nothing of it runs.
  void terminate();
  // Closes standard input, waits for the end and collects what the program
  // wrote.
  ProcessResult finish();

 private:
  void* process_ = nullptr;
  void* input_ = nullptr;
  std::string streams_;
  bool finished_ = false;
  ProcessResult result_;
};

#endif  // VALDRIN_APP_RUNNING_PROGRAM_WINDOWS_TESTING_H_
