// Loaded into the program by the tests (LD_PRELOAD) to hold a run at one
// step of its work, as a power cut or a kill would catch it: the process
// stops itself (SIGSTOP) right after the Nth call of a named function has
// returned, and goes on when it is continued. VALDRIN_TESTING_HOLD_AT says
// where, as FUNCTION:N: "write" counts only the writes into regular files
// (not those to the console), "fsync", "linkat" and "rename" every call.
// Without it, or with a function it does not know, nothing is held.
// VALDRIN_TESTING_WRITE_LOG names a file to which each write into a
// regular file adds a line: the offset it started at and the count it
// wrote ("-1" when it failed), in decimal.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class Call { kWrite, kFsync, kLinkat, kRename, kNone };

struct Hold {
  Call call = Call::kNone;
  unsigned long at = 0;
};

Hold holdFromEnvironment() {
  Hold hold;
  const char* const setting = std::getenv("VALDRIN_TESTING_HOLD_AT");
  if (setting == nullptr) return hold;
  const char* const colon = std::strchr(setting, ':');
  if (colon == nullptr) return hold;
  const std::size_t length = static_cast<std::size_t>(colon - setting);
  const struct {
    const char* name;
    Call call;
  } names[] = {{"write", Call::kWrite},
               {"fsync", Call::kFsync},
               {"linkat", Call::kLinkat},
               {"rename", Call::kRename}};
  for (const auto& name : names) {
    if (std::strlen(name.name) == length && std::strncmp(name.name, setting, length) == 0) {
      hold.call = name.call;
    }
  }
  hold.at = std::strtoul(colon + 1, nullptr, 10);
  return hold;
}

// Counts a call of `call` that has returned, and stops the process at the
// one asked for. The error of the call is kept for its caller.
void counted(Call call) {
  static const Hold hold = holdFromEnvironment();
  static unsigned long calls = 0;
  if (call != hold.call) return;
  if (++calls != hold.at) return;
  const int error = errno;
  raise(SIGSTOP);
  errno = error;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool isRegularFile(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

using Write = ssize_t (*)(int, const void*, size_t);

// Adds the write of `written` bytes at `offset` to the log, if one is
// asked for; through the system's own write, so that it is not logged.
void logWrite(Write through, off_t offset, ssize_t written) {
  static const int log = [] {
    const char* const path = std::getenv("VALDRIN_TESTING_WRITE_LOG");
    return path == nullptr ? -1 : open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }();
  if (log < 0) return;
  char line[64];
  const int length = std::snprintf(line, sizeof line, "%lld %lld\n", static_cast<long long>(offset),
                                   static_cast<long long>(written));
  if (length > 0) through(log, line, static_cast<size_t>(length));
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t length) {
  static const auto through = next<Write>("write");
  const int error = errno;
  const off_t offset = lseek(fd, 0, SEEK_CUR);
  errno = error;
  const ssize_t result = through(fd, bytes, length);
  if (isRegularFile(fd)) {
    const int kept = errno;
    logWrite(through, offset, result);
    errno = kept;
    counted(Call::kWrite);
  }
  return result;
}

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const auto through = next<Fsync>("fsync");
  const int result = through(fd);
  counted(Call::kFsync);
  return result;
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  using Linkat = int (*)(int, const char*, int, const char*, int);
  static const auto through = next<Linkat>("linkat");
  const int result = through(fromFolder, from, toFolder, to, flags);
  counted(Call::kLinkat);
  return result;
}

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const auto through = next<Rename>("rename");
  const int result = through(from, to);
  counted(Call::kRename);
  return result;
}
