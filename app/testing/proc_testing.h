// What Linux tells in /proc of a process that a test watches from outside.

#ifndef VALDRIN_APP_TESTING_PROC_TESTING_H_
#define VALDRIN_APP_TESTING_PROC_TESTING_H_

#include <dirent.h>
#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "app/testing/process_testing.h"

// The one-letter state of process `pid` in /proc/<pid>/stat: 'T' when it
// is stopped, 't' when a tracer stopped it, 'Z' once it has ended and not
// been waited for; '\0' when it cannot be read.
inline char processStateOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The state follows the name, which is in parentheses and may hold any
  // character, a parenthesis included.
  const std::size_t end = line.rfind(')');
  return end == std::string::npos || end + 2 >= line.size() ? '\0' : line[end + 2];
}

// Whether this process may look into what /proc tells of process `pid`
// (its open files, the function it sleeps in): the program marks itself
// as one that must not dump, which hides that from everyone but root.
inline bool procOfProcessVisible(pid_t pid) {
  DIR* const fds = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (fds == nullptr) return false;
  closedir(fds);
  return true;
}

// Whether the process `pid` waits in a read of a pipe (a FIFO is one)
// within the wait limit, as Linux tells in /proc (the kernel's function
// it sleeps in, pipe_read or anon_pipe_read).
inline bool waitsInAPipeRead(pid_t pid) {
  const std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (readFile(wchan).find("pipe_read") == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

#endif  // VALDRIN_APP_TESTING_PROC_TESTING_H_
