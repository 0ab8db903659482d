// The system calls that the POSIX files of the platform layer make
// (app/files_posix.cpp, app/result_file_posix.cpp), behind one interface
// of those primitives: the system's own forwards each call as it is, and
// the tests wrap it to fail any call with any error, or to answer what a
// real file system here cannot show (app/testing/posix_faults_testing.h).
// Each call takes and answers what the system call of its name does: -1
// (or null) with errno set where it fails. For the POSIX files and their
// tests alone.

#ifndef VALDRIN_APP_POSIX_CALLS_H_
#define VALDRIN_APP_POSIX_CALLS_H_

#include <sys/stat.h>
#include <sys/types.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

#include <cstddef>

// The primitives, one virtual call each: the POSIX files call them once
// per file or per step of the result, never per byte.
class PosixCalls {
 public:
  virtual ~PosixCalls() = default;

  virtual int open(const char* path, int flags, mode_t mode) = 0;
  virtual int close(int fd) = 0;
  virtual int fcntl(int fd, int command, int argument) = 0;
  virtual int access(const char* path, int how) = 0;
  virtual char* getcwd(char* to, std::size_t size) = 0;

  virtual int fstat(int fd, struct stat* status) = 0;
  virtual int stat(const char* path, struct stat* status) = 0;
  virtual int lstat(const char* path, struct stat* status) = 0;

  virtual int fsync(int fd) = 0;
  virtual int ftruncate(int fd, off_t length) = 0;
  virtual int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) = 0;
  virtual int rename(const char* from, const char* to) = 0;
  virtual int unlink(const char* path) = 0;
  virtual int fchmod(int fd, mode_t mode) = 0;
  virtual int fchown(int fd, uid_t owner, gid_t group) = 0;

#ifdef __linux__
  virtual int fstatfs(int fd, struct statfs* status) = 0;
  virtual int fallocate(int fd, int mode, off_t offset, off_t length) = 0;
  virtual int sync_file_range(int fd, off_t offset, off_t length, unsigned flags) = 0;
  virtual ssize_t getxattr(const char* path, const char* name, void* value, std::size_t size) = 0;
  virtual ssize_t flistxattr(int fd, char* names, std::size_t size) = 0;
  virtual ssize_t fgetxattr(int fd, const char* name, void* value, std::size_t size) = 0;
  virtual int fsetxattr(int fd, const char* name, const void* value, std::size_t size,
                        int flags) = 0;
  virtual int fremovexattr(int fd, const char* name) = 0;
#endif
};

// The system's own calls, each forwarded as it is. It holds nothing: one
// made where it is needed costs nothing, and systemPosixCalls gives one
// that serves every caller.
class SystemPosixCalls final : public PosixCalls {
 public:
  int open(const char* path, int flags, mode_t mode) override;
  int close(int fd) override;
  int fcntl(int fd, int command, int argument) override;
  int access(const char* path, int how) override;
  char* getcwd(char* to, std::size_t size) override;
  int fstat(int fd, struct stat* status) override;
  int stat(const char* path, struct stat* status) override;
  int lstat(const char* path, struct stat* status) override;
  int fsync(int fd) override;
  int ftruncate(int fd, off_t length) override;
  int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) override;
  int rename(const char* from, const char* to) override;
  int unlink(const char* path) override;
  int fchmod(int fd, mode_t mode) override;
  int fchown(int fd, uid_t owner, gid_t group) override;
#ifdef __linux__
  int fstatfs(int fd, struct statfs* status) override;
  int fallocate(int fd, int mode, off_t offset, off_t length) override;
  int sync_file_range(int fd, off_t offset, off_t length, unsigned flags) override;
  ssize_t getxattr(const char* path, const char* name, void* value, std::size_t size) override;
  ssize_t flistxattr(int fd, char* names, std::size_t size) override;
  ssize_t fgetxattr(int fd, const char* name, void* value, std::size_t size) override;
  int fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) override;
  int fremovexattr(int fd, const char* name) override;
#endif
};

// The system's calls, one that serves every caller.
PosixCalls& systemPosixCalls();

#endif  // VALDRIN_APP_POSIX_CALLS_H_
