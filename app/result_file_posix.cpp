// The facts and the calls of the system under the result on Linux and the
// other POSIX systems.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "app/files.h"
#include "app/files_posix.h"
#include "app/folder_facts_posix.h"
#include "app/posix_calls.h"
#include "app/result_file_platform.h"
#include "app/result_file_posix.h"
#include "app/run_signals_posix.h"

namespace {

// The folder that holds `path`, as a name to open.
std::string folderOf(const char* path) {
  const char* const slash = std::strrchr(path, '/');
  if (slash == nullptr) return ".";
  if (slash == path) return "/";
  return std::string(path, slash);
}

// A name beside `path` for its new result, which says what it is and, with
// the process number and `attempt`, cannot be one that another run uses.
std::string pendingNameFor(const char* path, unsigned attempt) {
  std::string name = std::string(path) + ".valdrin-" + std::to_string(getpid());
  if (attempt > 0) name += "-" + std::to_string(attempt);
  return name + ".incompleto";
}

// Gives `name` to the file `fd` under a fresh pending name beside `path`:
// an unnamed file is linked under it, otherwise a new file is created
// there with `mode` (less the umask). Registered for the ending signals as
// it comes to exist. Returns the descriptor of a created file, the one of a
// linked file, or -1.
int makePendingName(PosixCalls& sys, const char* path, int unnamed, std::string& name,
                    mode_t mode = 0600) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = pendingNameFor(path, attempt);
    if (!pendingResultNameFits(candidate)) return -1;
    sigset_t before;
    blockAllSignals(before);
    int result = -1;
    if (unnamed >= 0) {
      const std::string self = "/proc/self/fd/" + std::to_string(unnamed);
      if (sys.linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        result = unnamed;
      }
    } else {
      result = sys.open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    }
    const int error = errno;
    if (result >= 0) recordPendingResult(candidate);
    unblockSignals(before);
    if (result >= 0) {
      name = candidate;
      return result;
    }
    if (error != EEXIST) {
      errno = error;
      return -1;
    }
  }
  return -1;
}

// Removes the pending name, with `file` still open; a file system that
// refuses to remove an open file (ntfs-3g on a full disk) gets another try
// once `file` is closed. A name that cannot be removed at all (a folder
// that takes no removal) is emptied first, so that it holds no text, and
// set as `leftover`.
void removePendingName(PosixCalls& sys, std::string& name, std::unique_ptr<FileBuffer>& file,
                       std::string* leftover = nullptr) {
  if (name.empty()) return;
  {
    const SignalsBlocked blocked;
    if (sys.unlink(name.c_str()) != 0 && errno != ENOENT && file) {
      while (sys.ftruncate(file->descriptor(), 0) != 0 && errno == EINTR) {
      }
      file.reset();
      if (sys.unlink(name.c_str()) != 0 && errno != ENOENT && leftover != nullptr) *leftover = name;
    }
    recordPendingResult(std::string());
  }
  name.clear();
}

// Whether the error of making a file means that the folder takes none
// (rather than that the disk is full or failing).
bool folderTakesNoNewFile(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Whether the error of an unnamed file means only that the system or the
// file system has no such files.
bool unnamedFilesUnsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

bool flushToDisk(PosixCalls& sys, int fd) {
  while (sys.fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// The folder that holds `path`, open to be flushed; -1 when it cannot be.
int openFolderOf(PosixCalls& sys, const char* path) {
  return sys.open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
}

// Whether unnamed files can be linked here, through /proc.
bool unnamedFilesLinkable(PosixCalls& sys) {
#ifdef O_TMPFILE
  return sys.access("/proc/self/fd", X_OK) == 0;
#else
  static_cast<void>(sys);
  return false;
#endif
}

// An unnamed new file in the folder of `path`, with `mode` less the umask;
// -1 with errno set when none could be made.
int openUnnamedBeside(PosixCalls& sys, const char* path, mode_t mode) {
#ifdef O_TMPFILE
  return sys.open(folderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
#else
  static_cast<void>(sys);
  static_cast<void>(path);
  static_cast<void>(mode);
  errno = EOPNOTSUPP;
  return -1;
#endif
}

// A new file beside `path`, with `mode` less the umask: unnamed until it
// is whole where the system can link it later (through /proc), so that a
// run killed outright leaves nothing; named otherwise, `name` then set and
// registered for the ending signals. A folder that refuses the unnamed file
// is asked for a named one, as a system without unnamed files is. -1 with
// errno set when none could be made.
int openNewFileBeside(PosixCalls& sys, const char* path, mode_t mode, std::string& name) {
  if (unnamedFilesLinkable(sys)) {
    const int fd = openUnnamedBeside(sys, path, mode);
    if (fd >= 0 || (!unnamedFilesUnsupported(errno) && !folderTakesNoNewFile(errno))) return fd;
  }
  return makePendingName(sys, path, -1, name, mode);
}

// What the error of openNewFileBeside says of the folder.
NewFileTaken newFileRefusedAs(int error) {
  return folderTakesNoNewFile(error) ? NewFileTaken::kRefused : NewFileTaken::kFailed;
}

using Kept = OutputFacts::Kept;

// Whether the error of giving a new file an owner, a mode or an attribute
// means that it cannot be given here (rather than that the call failed).
bool cannotBeGiven(int error) {
  return error == EPERM || error == EACCES || error == ENOSYS || error == EOPNOTSUPP ||
#if defined(ENOTSUP) && ENOTSUP != EOPNOTSUPP
         error == ENOTSUP ||
#endif
         error == EROFS;
}

// Gives the new file `fd` the owner and group of `old`. What counts is what
// the new file shows afterwards: a file system without owners of its own
// shows the same owner for both, whatever the call answers.
Kept keepOwner(PosixCalls& sys, int fd, const struct stat& old) {
  struct stat made;
  if (sys.fstat(fd, &made) != 0) return Kept::kFailed;
  if (made.st_uid == old.st_uid && made.st_gid == old.st_gid) return Kept::kYes;
  if (sys.fchown(fd, old.st_uid, old.st_gid) != 0 && !cannotBeGiven(errno)) return Kept::kFailed;
  if (sys.fstat(fd, &made) != 0) return Kept::kFailed;
  return made.st_uid == old.st_uid && made.st_gid == old.st_gid ? Kept::kYes : Kept::kNo;
}

// Gives the new file `fd` the permission bits of `old`, by what it shows
// afterwards: where the file system has no permission bits of its own,
// the bits it shows count, and only bits that the old file does not show
// would expose the result. Fewer keep it as private as before.
Kept keepMode(PosixCalls& sys, int fd, const struct stat& old) {
  const mode_t wanted = old.st_mode & 07777;
  if (sys.fchmod(fd, wanted) != 0 && !cannotBeGiven(errno)) return Kept::kFailed;
  struct stat made;
  if (sys.fstat(fd, &made) != 0) return Kept::kFailed;
  return ((made.st_mode & 07777) & ~wanted) == 0 ? Kept::kYes : Kept::kNo;
}

#if defined(__linux__)
// The names of the extended attributes of `fd`, each ended by a 0; none
// where the file system has none. False with errno set when they could not
// be read.
bool attributeNames(PosixCalls& sys, int fd, std::vector<char>& names) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    const ssize_t size = sys.flistxattr(fd, nullptr, 0);
    if (size < 0) {
      names.clear();
      return errno == EOPNOTSUPP;
    }
    names.resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    const ssize_t got = sys.flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return true;
    }
    // Grown since it was measured.
    if (errno != ERANGE) return false;
  }
  return false;
}

// The value of the attribute `name` of `fd`; false with errno set when it
// could not be read (ENODATA: it is gone).
bool attributeValue(PosixCalls& sys, int fd, const char* name, std::vector<char>& value) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    const ssize_t size = sys.fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    const ssize_t got = sys.fgetxattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

bool listed(const std::vector<char>& names, const char* name) {
  for (std::size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
    if (std::strcmp(&names[at], name) == 0) return true;
  }
  return false;
}

Kept failedAs(int error) { return cannotBeGiven(error) ? Kept::kNo : Kept::kFailed; }

// Gives the new file `to` exactly the extended attributes of `from`, its
// access list (system.posix_acl_access) among them: what the folder gave
// the new file and `from` lacks goes, so that a folder's default access
// list does not widen it.
Kept keepAttributes(PosixCalls& sys, int from, int to) {
  std::vector<char> wanted;
  std::vector<char> present;
  if (!attributeNames(sys, from, wanted)) return failedAs(errno);
  if (!attributeNames(sys, to, present)) return failedAs(errno);
  for (std::size_t at = 0; at < present.size(); at += std::strlen(&present[at]) + 1) {
    const char* const name = &present[at];
    if (!listed(wanted, name) && sys.fremovexattr(to, name) != 0 && errno != ENODATA) {
      return failedAs(errno);
    }
  }
  std::vector<char> value;
  std::vector<char> given;
  for (std::size_t at = 0; at < wanted.size(); at += std::strlen(&wanted[at]) + 1) {
    const char* const name = &wanted[at];
    if (!attributeValue(sys, from, name, value)) {
      if (errno == ENODATA) continue;
      return failedAs(errno);
    }
    if (listed(present, name) && attributeValue(sys, to, name, given) && given == value) continue;
    if (sys.fsetxattr(to, name, value.data(), value.size(), 0) != 0) return failedAs(errno);
  }
  return Kept::kYes;
}
#else
Kept keepAttributes(PosixCalls&, int, int) { return Kept::kYes; }
#endif

// The umask of the process, which the system applies to a new file's mode
// unless the folder has a default access list.
mode_t currentUmask() {
  const mode_t mask = umask(077);
  umask(mask);
  return mask;
}

// Gives the new file `fd`, made private, the mode of `model` ("input.txt")
// less the umask and its execute bits, and no more readers than `model`
// has: the group that the folder gave it (setgid) is changed to the
// model's where it can be, and its group bits are cleared where it cannot;
// the access list that the folder's default list gave it is removed.
// False when the system failed.
bool shareWithReadersOfModel(PosixCalls& sys, int fd, const struct stat& model) {
#if defined(__linux__)
  if (sys.fremovexattr(fd, "system.posix_acl_access") != 0 && errno != ENODATA &&
      !cannotBeGiven(errno)) {
    return false;
  }
#endif
  mode_t mode = model.st_mode & 0666 & ~currentUmask();
  struct stat made;
  if (sys.fstat(fd, &made) != 0) return false;
  if (made.st_gid != model.st_gid && (sys.fchown(fd, static_cast<uid_t>(-1), model.st_gid) != 0 ||
                                      sys.fstat(fd, &made) != 0 || made.st_gid != model.st_gid)) {
    mode &= ~static_cast<mode_t>(070);
  }
  return sys.fchmod(fd, mode) == 0 || cannotBeGiven(errno);
}

}  // namespace

NewFileTaken probeNewFile(PosixCalls& sys, const char* path) {
  std::string name;
  const int fd = openNewFileBeside(sys, path, 0600, name);
  if (fd < 0) return newFileRefusedAs(errno);
  std::unique_ptr<FileBuffer> made = std::make_unique<FileBuffer>(fd, FileUse::kWriting);
  removePendingName(sys, name, made);
  return NewFileTaken::kMade;
}

FolderOpening probeFolderOf(PosixCalls& sys, const char* path) {
  // Any failure to open it but EACCES (too many open files, an input or
  // output error) says nothing about the folder.
  const int folder = openFolderOf(sys, path);
  if (folder >= 0) {
    sys.close(folder);
    return FolderOpening::kOpens;
  }
  return errno == EACCES ? FolderOpening::kMayNotBeRead : FolderOpening::kFailed;
}

namespace {

#ifdef __linux__
ResultFileSystem typeOf(decltype(statfs::f_type) magic) {
  switch (magic) {
    case EXT4_SUPER_MAGIC:
      return ResultFileSystem::kExt4;
    case XFS_SUPER_MAGIC:
      return ResultFileSystem::kXfs;
    case BTRFS_SUPER_MAGIC:
      return ResultFileSystem::kBtrfs;
    case TMPFS_MAGIC:
      return ResultFileSystem::kTmpfs;
    default:
      return ResultFileSystem::kOther;
  }
}

// Results smaller than this are written at once anyway: nothing is
// reserved for them.
constexpr std::uint64_t kLeastReserved = 1 << 20;
// The writeback is started after each this many bytes.
constexpr std::uint64_t kWritebackStep = 8 << 20;
#endif

// The result's calls, each written over the primitives of `sys_`.
class PosixResultPlatform final : public ResultPlatform {
 public:
  explicit PosixResultPlatform(PosixCalls& sys) : sys_(sys) {}

  OutputFacts factsOfOutput(const char* path, const FileBuffer& output) override {
    OutputFacts facts;
    facts.exists = true;
    struct stat opened;
    struct stat named;
    if (sys_.fstat(output.descriptor(), &opened) != 0) {
      facts.openFileDescribed = false;
      return facts;
    }
    facts.regularFile = S_ISREG(opened.st_mode);
    facts.names = static_cast<unsigned long>(opened.st_nlink);
    // A name that cannot be looked at, followed or not, is not known to
    // lead to the file: a failure, never a reason to write in place.
    if (sys_.lstat(path, &named) != 0) {
      facts.nameLeadsToIt = false;
      return facts;
    }
    facts.nameLeadsToIt = nameLeadsTo(sys_, path, output);
    facts.nameIsLinkOrElsewhere = S_ISLNK(named.st_mode) || !sameFile(opened, named);
    return facts;
  }

  FolderOpening probeFolderOf(const char* path) override { return ::probeFolderOf(sys_, path); }

  NewFileTaken makeNewFile(const char* path, bool replacing, const FileBuffer& model,
                           ResultState& result) override {
    // Made readable by its owner alone, whatever the folder gives a new
    // file: a result that replaces takes the old file's mode later, and one
    // with no old file is widened to no more than "input.txt" has once
    // nothing of the folder's widens it further (shareWithReadersOfModel).
    constexpr mode_t mode = 0600;
    struct stat modelStatus;
    if (!replacing && sys_.fstat(model.descriptor(), &modelStatus) != 0) {
      return NewFileTaken::kFailed;
    }
    std::string name;
    const int fd = openNewFileBeside(sys_, path, mode, name);
    if (fd < 0) return newFileRefusedAs(errno);
    result.isNew = true;
    result.pendingName = name;
    result.words = std::make_unique<FileBuffer>(fd, FileUse::kWriting);
    if (!replacing && !shareWithReadersOfModel(sys_, fd, modelStatus)) {
      discardNewFile(result);
      return NewFileTaken::kFailed;
    }
    return NewFileTaken::kMade;
  }

  OutputFacts::Kept keepWhatOutputIs(const FileBuffer& output, ResultState& result) override {
    const int fd = result.words->descriptor();
    struct stat opened;
    if (sys_.fstat(output.descriptor(), &opened) != 0) return Kept::kFailed;
    Kept kept = keepOwner(sys_, fd, opened);
    if (kept == Kept::kYes) kept = keepAttributes(sys_, output.descriptor(), fd);
    if (kept == Kept::kYes) kept = keepMode(sys_, fd, opened);
    return kept;
  }

  void emptyInPlace(std::unique_ptr<FileBuffer> output, ResultState& result) override {
    struct stat status;
    if (sys_.fstat(output->descriptor(), &status) != 0) return;
    // Other kinds, such as devices and pipes, hold nothing to empty.
    if (S_ISREG(status.st_mode) && sys_.ftruncate(output->descriptor(), 0) != 0) return;
    result.words = std::move(output);
  }

#ifdef __linux__
  void prepareResultWriting(ResultState& writing, std::uint64_t expectedSize) override {
    if (!writing.words) return;
    const int fd = writing.words->descriptor();
    struct statfs system;
    if (sys_.fstatfs(fd, &system) != 0) return;
    const FileSystemGain gain = gainOf(typeOf(system.f_type));
    writing.writeSize = gain.writeSize;
    if (!writing.replaced) return;
    if (gain.writeback) writing.writebackStep = kWritebackStep;
    // Kept to the file's size, so that it never shows room that holds
    // nothing; a file system out of room, or that cannot reserve it, is
    // written as without it.
    writing.roomReserved =
        gain.reserve && expectedSize >= kLeastReserved &&
        expectedSize <= static_cast<std::uint64_t>(INT64_MAX) &&
        sys_.fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(expectedSize)) == 0;
  }

  void startWriteback(const FileBuffer& file, std::uint64_t offset, std::uint64_t length) override {
    // SYNC_FILE_RANGE_WRITE alone starts the writeback and waits for none
    // of it; what it does not do the flush before the commit does.
    sys_.sync_file_range(file.descriptor(), static_cast<off_t>(offset), static_cast<off_t>(length),
                         SYNC_FILE_RANGE_WRITE);
  }

  void releaseUnusedRoom(const FileBuffer& file) override {
    // Cut to its own size, the file gives back the room past its end (a
    // reservation failed part-way leaves some too).
    struct stat status;
    if (sys_.fstat(file.descriptor(), &status) == 0) {
      while (sys_.ftruncate(file.descriptor(), status.st_size) != 0 && errno == EINTR) {
      }
    }
  }
#else
  // Elsewhere the result is written as it comes.
  void prepareResultWriting(ResultState&, std::uint64_t) override {}
  void startWriteback(const FileBuffer&, std::uint64_t, std::uint64_t) override {}
  void releaseUnusedRoom(const FileBuffer&) override {}
#endif

  bool flushInPlace(FileBuffer& words) override {
    // A device or a pipe has no disk to flush to.
    struct stat status;
    return sys_.fstat(words.descriptor(), &status) == 0 &&
           (!S_ISREG(status.st_mode) || flushToDisk(sys_, words.descriptor()));
  }

  bool flushNewFile(ResultState& result) override {
    return flushToDisk(sys_, result.words->descriptor());
  }

  Placing putInPlace(ResultState& result, const char* path) override {
    const int fd = result.words->descriptor();
    if (result.pendingName.empty() && makePendingName(sys_, path, fd, result.pendingName) < 0) {
      return Placing::kNotPlaced;
    }
    // Opened before the rename, so that a failure here still leaves
    // "output.txt" as it was; a drop box, as the start found it, is not
    // opened at all.
    const bool dropBox = result.folder == FolderOpening::kMayNotBeRead;
    const int folder = dropBox ? -1 : openFolderOf(sys_, path);
    if ((folder < 0 && !dropBox) || sys_.rename(result.pendingName.c_str(), path) != 0) {
      if (folder >= 0) sys_.close(folder);
      return Placing::kNotPlaced;
    }
    {
      const SignalsBlocked blocked;
      recordPendingResult(std::string());
    }
    result.pendingName.clear();
    result.replaced.reset();
    // The rename lasts only once the folder is on the disk too; a file
    // system that cannot flush a folder has nothing to flush (EINVAL).
    if (dropBox) return flushToDisk(sys_, fd) ? Placing::kPlaced : Placing::kFolderNotFlushed;
    const bool flushed = flushToDisk(sys_, folder) || errno == EINVAL;
    sys_.close(folder);
    return flushed ? Placing::kPlaced : Placing::kFolderNotFlushed;
  }

  void removeNewFile(ResultState& result) override {
    removePendingName(sys_, result.pendingName, result.words, &result.leftover);
  }

 private:
  PosixCalls& sys_;
};

}  // namespace

std::unique_ptr<ResultPlatform> makePosixResultPlatform(PosixCalls& sys) {
  return std::make_unique<PosixResultPlatform>(sys);
}

std::unique_ptr<ResultPlatform> makeSystemResultPlatform() {
  return makePosixResultPlatform(systemPosixCalls());
}

// The free functions of app/folder_facts.h, on the system's calls.

NewFileTaken probeNewFile(const char* path) { return probeNewFile(systemPosixCalls(), path); }

FolderOpening probeFolderOf(const char* path) { return probeFolderOf(systemPosixCalls(), path); }
