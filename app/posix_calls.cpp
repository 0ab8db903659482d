// The system's own calls under the POSIX files, each as it is.

#include "app/posix_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

int SystemPosixCalls::open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
int SystemPosixCalls::close(int fd) { return ::close(fd); }
int SystemPosixCalls::fcntl(int fd, int command, int argument) {
  return ::fcntl(fd, command, argument);
}
int SystemPosixCalls::access(const char* path, int how) { return ::access(path, how); }
char* SystemPosixCalls::getcwd(char* to, std::size_t size) { return ::getcwd(to, size); }
int SystemPosixCalls::fstat(int fd, struct stat* status) { return ::fstat(fd, status); }
int SystemPosixCalls::stat(const char* path, struct stat* status) { return ::stat(path, status); }
int SystemPosixCalls::lstat(const char* path, struct stat* status) { return ::lstat(path, status); }
int SystemPosixCalls::fsync(int fd) { return ::fsync(fd); }
int SystemPosixCalls::ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int SystemPosixCalls::linkat(int fromFolder, const char* from, int toFolder, const char* to,
                             int flags) {
  return ::linkat(fromFolder, from, toFolder, to, flags);
}
int SystemPosixCalls::rename(const char* from, const char* to) { return ::rename(from, to); }
int SystemPosixCalls::unlink(const char* path) { return ::unlink(path); }
int SystemPosixCalls::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int SystemPosixCalls::fchown(int fd, uid_t owner, gid_t group) {
  return ::fchown(fd, owner, group);
}

#ifdef __linux__
int SystemPosixCalls::fstatfs(int fd, struct statfs* status) { return ::fstatfs(fd, status); }
int SystemPosixCalls::fallocate(int fd, int mode, off_t offset, off_t length) {
  return ::fallocate(fd, mode, offset, length);
}
int SystemPosixCalls::sync_file_range(int fd, off_t offset, off_t length, unsigned flags) {
  return ::sync_file_range(fd, offset, length, flags);
}
ssize_t SystemPosixCalls::getxattr(const char* path, const char* name, void* value,
                                   std::size_t size) {
  return ::getxattr(path, name, value, size);
}
ssize_t SystemPosixCalls::flistxattr(int fd, char* names, std::size_t size) {
  return ::flistxattr(fd, names, size);
}
ssize_t SystemPosixCalls::fgetxattr(int fd, const char* name, void* value, std::size_t size) {
  return ::fgetxattr(fd, name, value, size);
}
int SystemPosixCalls::fsetxattr(int fd, const char* name, const void* value, std::size_t size,
                                int flags) {
  return ::fsetxattr(fd, name, value, size, flags);
}
int SystemPosixCalls::fremovexattr(int fd, const char* name) { return ::fremovexattr(fd, name); }
#endif

PosixCalls& systemPosixCalls() {
  static SystemPosixCalls calls;
  return calls;
}
