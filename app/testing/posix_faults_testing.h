// The system's calls under the POSIX files (app/posix_calls.h), wrapped
// so that a test fails any of them as a failing disk, a full one or a file
// system without some feature would, and answers what no file system here
// shows (another file system's type).

#ifndef VALDRIN_APP_TESTING_POSIX_FAULTS_TESTING_H_
#define VALDRIN_APP_TESTING_POSIX_FAULTS_TESTING_H_

#include <array>
#include <cstddef>
#include <set>

#include "app/posix_calls.h"

// The kinds of calls, as a test names them: the opens are told apart by
// what they open, and a flush by whether it is of a folder.
enum class PosixCall {
  kOpen,         // of a name that is there
  kOpenFolder,   // O_DIRECTORY, to flush a folder
  kOpenUnnamed,  // O_TMPFILE, an unnamed new file
  kCreate,       // O_CREAT, a named new file
  kClose,
  kFcntl,
  kAccess,
  kGetcwd,
  kFstat,
  kStat,
  kLstat,
  kFsync,        // of a file
  kFsyncFolder,  // of a folder that kOpenFolder opened
  kFtruncate,
  kLinkat,
  kRename,
  kUnlink,
  kFchmod,
  kFchown,
  kFstatfs,
  kFallocate,
  kSyncFileRange,
  kGetxattr,
  kFlistxattr,
  kFgetxattr,
  kFsetxattr,
  kFremovexattr,
};
constexpr std::size_t kPosixCallKinds = static_cast<std::size_t>(PosixCall::kFremovexattr) + 1;

// A call to fail: the `nth` of its kind (1 the first, counted from the
// wrapper's making), or each one with `nth` 0, with `error`.
struct PosixFault {
  PosixCall call;
  int error;
  unsigned nth = 0;
};

// The system's own calls but those told to fail, which fail with their
// error without reaching the system (-1, or null, and errno set).
class FaultyPosixCalls final : public PosixCalls {
 public:
  FaultyPosixCalls() = default;

  // Fails the call that `fault` names; one fault a kind, the last told.
  void fail(const PosixFault& fault);
  // Answers each fstatfs that the system answers with `type` as the file
  // system's type (f_type), the rest of the answer the system's.
  void reportFileSystemType(long type) { fileSystemType_ = type; }
  // How many calls of `call` were made, failed ones among them.
  unsigned count(PosixCall call) const { return counts_[index(call)]; }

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

 private:
  struct Rule {
    bool set = false;
    int error = 0;
    unsigned nth = 0;
  };
  static std::size_t index(PosixCall call) { return static_cast<std::size_t>(call); }
  // Counts a call of `call`; true, with errno set, when it is to fail.
  bool failsNow(PosixCall call);

  SystemPosixCalls system_;
  std::array<Rule, kPosixCallKinds> rules_{};
  std::array<unsigned, kPosixCallKinds> counts_{};
  long fileSystemType_ = 0;
  // The descriptors of the folders open, whose flushes are kFsyncFolder.
  std::set<int> folders_;
};

#endif  // VALDRIN_APP_TESTING_POSIX_FAULTS_TESTING_H_
