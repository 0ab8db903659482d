// The two files of a run on Linux and the other POSIX systems.

#include "app/files_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/files.h"
#include "app/folder_facts_posix.h"
#include "app/posix_calls.h"

// Inode numbers are unique only within one device, so both fields have to match.
bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

namespace {

bool sameAsDescriptor(PosixCalls& sys, int fd, const FileBuffer& file) {
  struct stat first;
  struct stat second;
  return sys.fstat(fd, &first) == 0 && sys.fstat(file.descriptor(), &second) == 0 &&
         sameFile(first, second);
}

// Who besides its owner may write the folder of a name, as far as the names
// in it can be trusted: `shared` when anyone but the user running the
// program and root may write it.
struct FolderWriters {
  bool shared = false;
  uid_t owner = 0;
};

#if defined(__linux__)
// Whether the access list of `folder` (its extended attribute
// system.posix_acl_access) lets anyone but `runner` and root write it: the
// owning group, a named group, or a named user other than those two, each
// within the list's mask. `known` is false where the folder has no list
// or it could not be read (more entries than are read here among the
// causes): its mode then tells, whose group bits are the list's mask.
bool accessListLetsOthersWrite(PosixCalls& sys, const char* folder, uid_t runner, bool& known) {
  known = false;
  unsigned char list[4 + 8 * 64];
  const ssize_t size = sys.getxattr(folder, "system.posix_acl_access", list, sizeof list);
  // Version 2, then entries of a tag and permissions (16 bits each) and an
  // id (32 bits), little-endian.
  if (size < 4 || (size - 4) % 8 != 0 || list[0] != 2 || list[1] || list[2] || list[3]) {
    return false;
  }
  const auto number = [&list](std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
      value = (value << 8) | list[at + static_cast<std::size_t>(i)];
    }
    return value;
  };
  constexpr std::uint32_t kUser = 0x02, kGroupObject = 0x04, kGroup = 0x08, kMask = 0x10;
  constexpr std::uint32_t kWrite = 0x02;
  std::uint32_t mask = kWrite;
  bool othersWrite = false;
  for (std::size_t at = 4; at < static_cast<std::size_t>(size); at += 8) {
    const std::uint32_t tag = number(at, 2);
    const bool writes = (number(at + 2, 2) & kWrite) != 0;
    const std::uint32_t id = number(at + 4, 4);
    if (tag == kMask) mask = number(at + 2, 2);
    if (writes &&
        (tag == kGroupObject || tag == kGroup || (tag == kUser && id != runner && id != 0))) {
      othersWrite = true;
    }
  }
  known = true;
  return othersWrite && (mask & kWrite) != 0;
}
#else
bool accessListLetsOthersWrite(PosixCalls&, const char*, uid_t, bool& known) {
  known = false;
  return false;
}
#endif

// Who may write the folder that holds `path`. A folder that cannot be
// looked at counts as shared.
FolderWriters writersOfFolderOf(PosixCalls& sys, const char* path) {
  const char* const slash = std::strrchr(path, '/');
  const std::string folder = slash == nullptr ? "."
                             : slash == path  ? "/"
                                              : std::string(path, slash);
  FolderWriters writers;
  struct stat status;
  if (sys.stat(folder.c_str(), &status) != 0) {
    writers.shared = true;
    return writers;
  }
  writers.owner = status.st_uid;
  const uid_t runner = geteuid();
  bool listKnown = false;
  const bool listLetsOthers = accessListLetsOthersWrite(sys, folder.c_str(), runner, listKnown);
  const bool ownerIsOther = status.st_uid != runner && status.st_uid != 0;
  writers.shared = (status.st_mode & S_IWOTH) != 0 ||
                   (ownerIsOther && (status.st_mode & S_IWUSR) != 0) ||
                   (listKnown ? listLetsOthers : (status.st_mode & S_IWGRP) != 0);
  return writers;
}

// Whether `named`, something named in a folder that `writers` may write,
// is another user's there: anything but a folder, owned by neither the
// user running the program nor the folder's owner.
bool ofAnotherUser(const struct stat& named, const FolderWriters& writers) {
  return writers.shared && !S_ISDIR(named.st_mode) && named.st_uid != geteuid() &&
         named.st_uid != writers.owner;
}

// Opens `path` for writing as openForWritingUnemptied does, without
// waiting for a pipe's reader; -1 with errno set when it cannot, errno
// EPERM and `refused` set when the name is another user's, or
// `manyNames` when it is a file of more than one name. In a shared folder
// the name itself is opened, not followed; a link of the user's own is
// followed only when it still is the name of what was opened.
int openNotOthers(PosixCalls& sys, const char* path, const FolderWriters& writers, bool& refused,
                  bool& manyNames) {
  refused = false;
  manyNames = false;
  constexpr int kFlags = O_WRONLY | O_NONBLOCK | O_CLOEXEC;
  if (!writers.shared) return sys.open(path, kFlags, 0);
  int fd = sys.open(path, kFlags | O_NOFOLLOW, 0);
  struct stat named;
  if (fd < 0 && errno == ELOOP && sys.lstat(path, &named) == 0 && S_ISLNK(named.st_mode)) {
    if (ofAnotherUser(named, writers)) {
      refused = true;
      errno = EPERM;
      return -1;
    }
    fd = sys.open(path, kFlags, 0);
    if (fd < 0) return -1;
    // Swapped between the look and the open: what was opened came through
    // a name that was not checked.
    struct stat opened;
    struct stat followed;
    if (sys.lstat(path, &named) != 0 || !S_ISLNK(named.st_mode) || ofAnotherUser(named, writers) ||
        sys.stat(path, &followed) != 0 || sys.fstat(fd, &opened) != 0 ||
        !sameFile(followed, opened)) {
      sys.close(fd);
      refused = true;
      errno = EPERM;
      return -1;
    }
    return fd;
  }
  if (fd < 0) {
    const int error = errno;
    // A pipe with no reader is refused before its reader is waited for.
    if (sys.lstat(path, &named) == 0 && ofAnotherUser(named, writers)) refused = true;
    errno = refused ? EPERM : error;
    return -1;
  }
  if (sys.fstat(fd, &named) != 0 || ofAnotherUser(named, writers)) {
    sys.close(fd);
    refused = true;
    errno = EPERM;
    return -1;
  }
  // A file of the user's own, but with another name too: where the system
  // lets anyone link to another's file, someone else may have put that name
  // here, to have the result written over the file it names elsewhere.
  if (S_ISREG(named.st_mode) && named.st_nlink > 1) {
    sys.close(fd);
    manyNames = true;
    errno = EPERM;
    return -1;
  }
  return fd;
}

}  // namespace

OpenedFile openForReading(PosixCalls& sys, const char* path) {
  OpenedFile opened;
  const int fd = sys.open(path, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) {
    opened.failure = errno == ENOENT ? OpenFailure::kMissing : OpenFailure::kUnreadable;
    return opened;
  }
  struct stat status;
  const bool described = sys.fstat(fd, &status) == 0;
  if (!described || S_ISDIR(status.st_mode)) {
    opened.failure = described ? OpenFailure::kFolder : OpenFailure::kUnreadable;
    sys.close(fd);
    return opened;
  }
  opened.file = std::make_unique<FileBuffer>(fd, FileUse::kReading);
  return opened;
}

OpenedFile openForWritingUnemptied(PosixCalls& sys, const char* path) {
  OpenedFile opened;
  // Without waiting: a named pipe with no reader would hold the run before
  // it has shown anything.
  bool refused = false;
  bool manyNames = false;
  const int fd = openNotOthers(sys, path, writersOfFolderOf(sys, path), refused, manyNames);
  if (refused || manyNames) {
    opened.failure = refused ? OpenFailure::kOthersName : OpenFailure::kSharedNames;
    return opened;
  }
  if (fd >= 0) {
    const int flags = sys.fcntl(fd, F_GETFL, 0);
    if (flags == -1 || sys.fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
      sys.close(fd);
      opened.failure = OpenFailure::kFailed;
      return opened;
    }
    opened.file = std::make_unique<FileBuffer>(fd, FileUse::kWriting);
    return opened;
  }
  const int error = errno;
  struct stat status;
  switch (error) {
    case ENOENT:
      // A symbolic link that leads nowhere: nothing to replace, and no
      // folder to make the file in that the name would lead to.
      if (sys.lstat(path, &status) == 0) {
        opened.failure = OpenFailure::kMissing;
      } else {
        opened.failure = failureOfMissing(probeNewFile(sys, path));
      }
      break;
    case ELOOP:
      opened.failure = OpenFailure::kMissing;
      break;
    case EISDIR:
      opened.failure = OpenFailure::kFolder;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      opened.failure = OpenFailure::kWriteProtected;
      break;
    case ENXIO:
      opened.failure = sys.stat(path, &status) == 0 && S_ISFIFO(status.st_mode)
                           ? OpenFailure::kNoReader
                           : OpenFailure::kFailed;
      break;
    default:
      opened.failure = OpenFailure::kFailed;
  }
  return opened;
}

bool nameExists(PosixCalls& sys, const char* path) {
  struct stat status;
  return sys.stat(path, &status) == 0;
}

std::string currentFolder(PosixCalls& sys) {
  std::vector<char> path(PATH_MAX);
  while (sys.getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE || path.size() > (1u << 20)) return ".";
    path.resize(path.size() * 2);
  }
  return path.data();
}

bool isStandardInput(PosixCalls& sys, const FileBuffer& file) {
  return sameAsDescriptor(sys, STDIN_FILENO, file);
}

bool nameOfAnotherUser(PosixCalls& sys, const char* path) {
  struct stat named;
  return sys.lstat(path, &named) == 0 && ofAnotherUser(named, writersOfFolderOf(sys, path));
}

bool sameOpenFile(PosixCalls& sys, const FileBuffer& a, const FileBuffer& b) {
  return sameAsDescriptor(sys, a.descriptor(), b);
}

bool nameLeadsTo(PosixCalls& sys, const char* path, const FileBuffer& file) {
  struct stat named;
  struct stat opened;
  return sys.stat(path, &named) == 0 && sys.fstat(file.descriptor(), &opened) == 0 &&
         sameFile(named, opened);
}

StreamsOnFiles standardStreamsOn(PosixCalls& sys, const FileBuffer* a, const FileBuffer* b) {
  StreamsOnFiles on;
  struct stat output;
  struct stat error;
  const bool outputKnown = sys.fstat(STDOUT_FILENO, &output) == 0;
  const bool errorKnown = sys.fstat(STDERR_FILENO, &error) == 0;
  for (const FileBuffer* file : {a, b}) {
    struct stat status;
    if (file == nullptr || sys.fstat(file->descriptor(), &status) != 0) continue;
    if (outputKnown && sameFile(output, status)) on.output = true;
    if (errorKnown && sameFile(error, status)) on.error = true;
  }
  return on;
}

bool sizeOfOpenFile(PosixCalls& sys, const FileBuffer& file, std::uint64_t& size) {
  struct stat status;
  if (sys.fstat(file.descriptor(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  size = static_cast<std::uint64_t>(status.st_size);
  return true;
}

// The free functions of app/files.h: the same on the system's own calls.

OpenedFile openForReading(const char* path) { return openForReading(systemPosixCalls(), path); }

OpenedFile openForWritingUnemptied(const char* path) {
  return openForWritingUnemptied(systemPosixCalls(), path);
}

bool nameExists(const char* path) { return nameExists(systemPosixCalls(), path); }

std::string currentFolder() { return currentFolder(systemPosixCalls()); }

bool isStandardInput(const FileBuffer& file) { return isStandardInput(systemPosixCalls(), file); }

bool nameOfAnotherUser(const char* path) { return nameOfAnotherUser(systemPosixCalls(), path); }

bool sameOpenFile(const FileBuffer& a, const FileBuffer& b) {
  return sameOpenFile(systemPosixCalls(), a, b);
}

bool nameLeadsTo(const char* path, const FileBuffer& file) {
  return nameLeadsTo(systemPosixCalls(), path, file);
}

StreamsOnFiles standardStreamsOn(const FileBuffer* a, const FileBuffer* b) {
  return standardStreamsOn(systemPosixCalls(), a, b);
}

bool sizeOfOpenFile(const FileBuffer& file, std::uint64_t& size) {
  return sizeOfOpenFile(systemPosixCalls(), file, size);
}
