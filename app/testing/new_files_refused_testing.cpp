// Loaded into the program by the tests (LD_PRELOAD) to make its folder
// refuse new files as some systems do, which no file system here does on
// its own, and to make the calls of the replace fail as a failing disk or
// a file system without owners, permission bits or attributes makes them.
//
// VALDRIN_TESTING_NEW_FILES says which new files are refused: "named"
// refuses unnamed files (O_TMPFILE), as a file system without them does;
// "unnamed-denied" denies unnamed files alone (EACCES), as a security
// module may while it lets named ones be made; "none" refuses every new
// file, as a folder that the user may not write
// to does.
//
// VALDRIN_TESTING_FAIL names the calls that fail, separated by commas,
// each with the error number VALDRIN_TESTING_ERRNO (EIO by default):
// "new-file" (the open that makes a new file, O_TMPFILE or O_CREAT with
// O_EXCL), "fchmod", "fchown", "folder-open" (the open of a folder, but
// for O_TMPFILE), "flistxattr", "fgetxattr", "fsetxattr", "fremovexattr",
// "fsync" (of a file), "folder-fsync" (of a folder), "rename",
// "unlink-open" (the removal of a file that the program holds open, as
// ntfs-3g refuses it on a full disk), and "read-input" (a read of a file
// named "input.txt", once VALDRIN_TESTING_READ_AFTER bytes of it have
// been read, 0 by default, as a disk that fails part-way does).

// The library defines read itself, which the C library's checked inline
// read (_FORTIFY_SOURCE) would clash with.
#undef _FORTIFY_SOURCE

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using OpenFunction = int (*)(const char*, int, ...);

// Whether `call` is among the calls that VALDRIN_TESTING_FAIL names.
bool failing(const char* call) {
  const char* const list = std::getenv("VALDRIN_TESTING_FAIL");
  if (list == nullptr) return false;
  const std::size_t length = std::strlen(call);
  for (const char* at = list; *at != '\0';) {
    const char* const end = std::strchr(at, ',');
    const std::size_t size = end == nullptr ? std::strlen(at) : static_cast<std::size_t>(end - at);
    if (size == length && std::strncmp(at, call, length) == 0) return true;
    if (end == nullptr) break;
    at = end + 1;
  }
  return false;
}

int injectedError() {
  const char* const number = std::getenv("VALDRIN_TESTING_ERRNO");
  return number == nullptr ? EIO : std::atoi(number);
}

// Fails the call with the injected error when `call` is to fail: -1, else 0.
int injected(const char* call) {
  if (!failing(call)) return 0;
  errno = injectedError();
  return -1;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The error for an open with `flags`, or 0 to let it through.
int refusal(int flags) {
  const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
  const bool created = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
  if (!unnamed && (flags & O_DIRECTORY) != 0 && failing("folder-open")) return injectedError();
  if ((unnamed || created) && failing("new-file")) return injectedError();
  const char* const mode = std::getenv("VALDRIN_TESTING_NEW_FILES");
  if (mode == nullptr) return 0;
  if (std::strcmp(mode, "named") == 0 && unnamed) return EOPNOTSUPP;
  if (std::strcmp(mode, "unnamed-denied") == 0 && unnamed) return EACCES;
  if (std::strcmp(mode, "none") == 0 && (unnamed || created)) return EACCES;
  return 0;
}

int openThrough(const char* name, const char* path, int flags, mode_t mode) {
  if (const int error = refusal(flags)) {
    errno = error;
    return -1;
  }
  static const auto open = next<OpenFunction>(name);
  return open(path, flags, mode);
}

mode_t modeOf(int flags, va_list arguments) {
  if ((flags & O_CREAT) == 0 && (flags & O_TMPFILE) != O_TMPFILE) return 0;
  return static_cast<mode_t>(va_arg(arguments, int));
}

bool isFolder(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}

// Whether this process holds the file at `path` open.
bool heldOpen(const char* path) {
  struct stat named;
  if (stat(path, &named) != 0) return false;
  DIR* const fds = opendir("/proc/self/fd");
  if (fds == nullptr) return false;
  bool held = false;
  while (const dirent* entry = readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    struct stat status;
    if (entry->d_name[0] != '.' && fd != dirfd(fds) && fstat(fd, &status) == 0 &&
        status.st_dev == named.st_dev && status.st_ino == named.st_ino) {
      held = true;
    }
  }
  closedir(fds);
  return held;
}

// Whether `fd` is open on a file named "input.txt".
bool onInput(int fd) {
  char path[PATH_MAX];
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(self.c_str(), path, sizeof path - 1);
  if (length < 0) return false;
  path[length] = '\0';
  const char* const slash = std::strrchr(path, '/');
  return std::strcmp(slash == nullptr ? path : slash + 1, "input.txt") == 0;
}

// The bytes of "input.txt" read so far, by every descriptor of it.
unsigned long long inputRead = 0;

// Whether a read of `fd` is to fail now.
bool readFails(int fd) {
  if (!failing("read-input") || !onInput(fd)) return false;
  const char* const after = std::getenv("VALDRIN_TESTING_READ_AFTER");
  return inputRead >= (after == nullptr ? 0 : std::strtoull(after, nullptr, 10));
}

}  // namespace

extern "C" ssize_t read(int fd, void* to, size_t length) {
  if (readFails(fd)) {
    errno = injectedError();
    return -1;
  }
  static const auto call = next<ssize_t (*)(int, void*, size_t)>("read");
  const ssize_t n = call(fd, to, length);
  if (n > 0 && failing("read-input") && onInput(fd)) inputRead += static_cast<std::size_t>(n);
  return n;
}

extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  return openThrough("open", path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  return openThrough("open64", path, flags, mode);
}

extern "C" int fchmod(int fd, mode_t mode) {
  if (injected("fchmod") != 0) return -1;
  static const auto call = next<int (*)(int, mode_t)>("fchmod");
  return call(fd, mode);
}

extern "C" int fchown(int fd, uid_t user, gid_t group) {
  if (injected("fchown") != 0) return -1;
  static const auto call = next<int (*)(int, uid_t, gid_t)>("fchown");
  return call(fd, user, group);
}

extern "C" ssize_t flistxattr(int fd, char* names, size_t size) {
  if (injected("flistxattr") != 0) return -1;
  static const auto call = next<ssize_t (*)(int, char*, size_t)>("flistxattr");
  return call(fd, names, size);
}

extern "C" ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) {
  if (injected("fgetxattr") != 0) return -1;
  static const auto call = next<ssize_t (*)(int, const char*, void*, size_t)>("fgetxattr");
  return call(fd, name, value, size);
}

extern "C" int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  if (injected("fsetxattr") != 0) return -1;
  static const auto call = next<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr");
  return call(fd, name, value, size, flags);
}

extern "C" int fremovexattr(int fd, const char* name) {
  if (injected("fremovexattr") != 0) return -1;
  static const auto call = next<int (*)(int, const char*)>("fremovexattr");
  return call(fd, name);
}

extern "C" int fsync(int fd) {
  if (injected(isFolder(fd) ? "folder-fsync" : "fsync") != 0) return -1;
  static const auto call = next<int (*)(int)>("fsync");
  return call(fd);
}

extern "C" int rename(const char* from, const char* to) {
  if (injected("rename") != 0) return -1;
  static const auto call = next<int (*)(const char*, const char*)>("rename");
  return call(from, to);
}

extern "C" int unlink(const char* path) {
  if (failing("unlink-open") && heldOpen(path)) {
    errno = injectedError();
    return -1;
  }
  static const auto call = next<int (*)(const char*)>("unlink");
  return call(path);
}
