// Loaded into the program by the tests (LD_PRELOAD) to make its folder
// refuse new files as some systems do, which no file system here does on
// its own. VALDRIN_TESTING_NEW_FILES says how: "named" refuses unnamed
// files (O_TMPFILE), as a file system without them does; "none" refuses
// every new file, as a folder that the user may not write to does.

#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

using OpenFunction = int (*)(const char*, int, ...);

// The error for an open with `flags`, or 0 to let it through.
int refusal(int flags) {
  const char* const mode = std::getenv("VALDRIN_TESTING_NEW_FILES");
  if (mode == nullptr) return 0;
  const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
  const bool created = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
  if (std::strcmp(mode, "named") == 0 && unnamed) return EOPNOTSUPP;
  if (std::strcmp(mode, "none") == 0 && (unnamed || created)) return EACCES;
  return 0;
}

int openThrough(const char* name, const char* path, int flags, mode_t mode) {
  if (const int error = refusal(flags)) {
    errno = error;
    return -1;
  }
  static const auto next = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, name));
  return next(path, flags, mode);
}

mode_t modeOf(int flags, va_list arguments) {
  if ((flags & O_CREAT) == 0 && (flags & O_TMPFILE) != O_TMPFILE) return 0;
  return static_cast<mode_t>(va_arg(arguments, int));
}

}  // namespace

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
