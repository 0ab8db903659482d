// What Linux tells in /proc of a process that a test watches from outside.

#ifndef VALDRIN_APP_TESTING_PROC_TESTING_H_
#define VALDRIN_APP_TESTING_PROC_TESTING_H_

#include <sys/types.h>

#include <fstream>
#include <string>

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

#endif  // VALDRIN_APP_TESTING_PROC_TESTING_H_
