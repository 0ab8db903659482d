/*
 * Stands between the code under test and the system's calls, so that a chosen call fails on
 * demand. Each override settles its kind of call and asks failsNow, which counts the call and sets
 * errno when the rule stored for that kind matches. On a match the override answers -1 or null,
 * and all but close then skip the system. Kinds are counted apart, so a fault in one never shifts
 * another. open and close also keep the set of folder descriptors from which fsync picks its kind.
 */
#include "app/testing/posix_faults_testing.h"

#include <fcntl.h>

#include <cerrno>

void FaultyPosixCalls::fail(const PosixFault& fault) {
  // The count is not reset here: with two calls of the kind already made, nth 3 fails the very
  // next one.
  Rule& rule = rules_[index(fault.call)];
  rule.set = true;
  rule.error = fault.error;
  rule.nth = fault.nth;
}

bool FaultyPosixCalls::failsNow(PosixCall call) {
  // Counted before the rule is looked at, so the first call is 1 and failed calls count too. With
  // nth 2, call 1 passes, call 2 fails and call 3 passes again.
  const unsigned made = ++counts_[index(call)];
  const Rule& rule = rules_[index(call)];
  if (!rule.set || (rule.nth != 0 && rule.nth != made)) return false;
  errno = rule.error;
  return true;
}

int FaultyPosixCalls::open(const char* path, int flags, mode_t mode) {
  // O_TMPFILE holds the bit of O_DIRECTORY: it is told apart first.
  PosixCall call = PosixCall::kOpen;
#ifdef O_TMPFILE
  // Compared with the whole mask, since a plain O_DIRECTORY open shares a bit with it and would
  // pass a test for nonzero.
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    call = PosixCall::kOpenUnnamed;
  } else
#endif
      if ((flags & O_DIRECTORY) != 0) {
    call = PosixCall::kOpenFolder;
  } else if ((flags & O_CREAT) != 0) {
    call = PosixCall::kCreate;
  }
  // Asked before the system is, so a failed create leaves no file behind.
  if (failsNow(call)) return -1;
  const int fd = system_.open(path, flags, mode);
  if (fd >= 0 && call == PosixCall::kOpenFolder) folders_.insert(fd);
  return fd;
}

int FaultyPosixCalls::close(int fd) {
  // Forgotten because the system hands out closed numbers again: a file that got this one would
  // have its flush counted as a folder's.
  folders_.erase(fd);
  // A descriptor is closed whatever the close answers.
  const int closed = system_.close(fd);
  // Asked after the real close, so a told failure leaks no descriptor and its errno is the one
  // that the caller sees.
  return failsNow(PosixCall::kClose) ? -1 : closed;
}

int FaultyPosixCalls::fcntl(int fd, int command, int argument) {
  return failsNow(PosixCall::kFcntl) ? -1 : system_.fcntl(fd, command, argument);
}

int FaultyPosixCalls::access(const char* path, int how) {
  return failsNow(PosixCall::kAccess) ? -1 : system_.access(path, how);
}

char* FaultyPosixCalls::getcwd(char* to, std::size_t size) {
  return failsNow(PosixCall::kGetcwd) ? nullptr : system_.getcwd(to, size);
}

int FaultyPosixCalls::fstat(int fd, struct stat* status) {
  return failsNow(PosixCall::kFstat) ? -1 : system_.fstat(fd, status);
}

int FaultyPosixCalls::stat(const char* path, struct stat* status) {
  return failsNow(PosixCall::kStat) ? -1 : system_.stat(path, status);
}

int FaultyPosixCalls::lstat(const char* path, struct stat* status) {
  return failsNow(PosixCall::kLstat) ? -1 : system_.lstat(path, status);
}

int FaultyPosixCalls::fsync(int fd) {
  // Only folders opened through this object are known; any other descriptor counts as a file.
  const PosixCall call = folders_.count(fd) != 0 ? PosixCall::kFsyncFolder : PosixCall::kFsync;
  return failsNow(call) ? -1 : system_.fsync(fd);
}

int FaultyPosixCalls::ftruncate(int fd, off_t length) {
  return failsNow(PosixCall::kFtruncate) ? -1 : system_.ftruncate(fd, length);
}

int FaultyPosixCalls::linkat(int fromFolder, const char* from, int toFolder, const char* to,
                             int flags) {
  return failsNow(PosixCall::kLinkat) ? -1 : system_.linkat(fromFolder, from, toFolder, to, flags);
}

int FaultyPosixCalls::rename(const char* from, const char* to) {
  return failsNow(PosixCall::kRename) ? -1 : system_.rename(from, to);
}

int FaultyPosixCalls::unlink(const char* path) {
  return failsNow(PosixCall::kUnlink) ? -1 : system_.unlink(path);
}

int FaultyPosixCalls::fchmod(int fd, mode_t mode) {
  return failsNow(PosixCall::kFchmod) ? -1 : system_.fchmod(fd, mode);
}

int FaultyPosixCalls::fchown(int fd, uid_t owner, gid_t group) {
  return failsNow(PosixCall::kFchown) ? -1 : system_.fchown(fd, owner, group);
}

#ifdef __linux__
int FaultyPosixCalls::fstatfs(int fd, struct statfs* status) {
  if (failsNow(PosixCall::kFstatfs)) return -1;
  const int answer = system_.fstatfs(fd, status);
  // A type of 0 means none was set, and a failed answer keeps its status untouched.
  if (answer == 0 && fileSystemType_ != 0) {
    status->f_type = static_cast<decltype(status->f_type)>(fileSystemType_);
  }
  return answer;
}

int FaultyPosixCalls::fallocate(int fd, int mode, off_t offset, off_t length) {
  return failsNow(PosixCall::kFallocate) ? -1 : system_.fallocate(fd, mode, offset, length);
}

int FaultyPosixCalls::sync_file_range(int fd, off_t offset, off_t length, unsigned flags) {
  return failsNow(PosixCall::kSyncFileRange) ? -1
                                             : system_.sync_file_range(fd, offset, length, flags);
}

ssize_t FaultyPosixCalls::getxattr(const char* path, const char* name, void* value,
                                   std::size_t size) {
  return failsNow(PosixCall::kGetxattr) ? -1 : system_.getxattr(path, name, value, size);
}

// A query for the size alone counts as a call as well, so for a caller that asks for the size and
// then reads, nth 2 fails the read.
ssize_t FaultyPosixCalls::flistxattr(int fd, char* names, std::size_t size) {
  return failsNow(PosixCall::kFlistxattr) ? -1 : system_.flistxattr(fd, names, size);
}

ssize_t FaultyPosixCalls::fgetxattr(int fd, const char* name, void* value, std::size_t size) {
  return failsNow(PosixCall::kFgetxattr) ? -1 : system_.fgetxattr(fd, name, value, size);
}

int FaultyPosixCalls::fsetxattr(int fd, const char* name, const void* value, std::size_t size,
                                int flags) {
  return failsNow(PosixCall::kFsetxattr) ? -1 : system_.fsetxattr(fd, name, value, size, flags);
}

int FaultyPosixCalls::fremovexattr(int fd, const char* name) {
  return failsNow(PosixCall::kFremovexattr) ? -1 : system_.fremovexattr(fd, name);
}
#endif
