// The two files of a run on Linux and the other POSIX systems, and the
// calls under their stream buffers.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "app/files.h"
#include "app/result_file.h"

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool sameAsDescriptor(int fd, const FileBuffer& file) {
  struct stat first;
  struct stat second;
  return fstat(fd, &first) == 0 && fstat(file.descriptor(), &second) == 0 &&
         sameFile(first, second);
}

}  // namespace

std::ptrdiff_t readSomeOf(int descriptor, char* to, std::size_t length) {
  ssize_t n;
  while ((n = read(descriptor, to, length)) < 0 && errno == EINTR) {
  }
  return n;
}

std::ptrdiff_t writeSomeOf(int descriptor, const char* from, std::size_t length) {
  ssize_t n;
  while ((n = write(descriptor, from, length)) < 0 && errno == EINTR) {
  }
  return n;
}

void closeDescriptor(int descriptor) { close(descriptor); }

OpenedFile openForReading(const char* path) {
  OpenedFile opened;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    opened.failure = errno == ENOENT ? OpenFailure::kMissing : OpenFailure::kUnreadable;
    return opened;
  }
  struct stat status;
  if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    opened.failure = S_ISDIR(status.st_mode) ? OpenFailure::kFolder : OpenFailure::kUnreadable;
    close(fd);
    return opened;
  }
  opened.file = std::make_unique<FileBuffer>(fd, false);
  return opened;
}

OpenedFile openForWritingUnemptied(const char* path) {
  OpenedFile opened;
  // Without waiting: a named pipe with no reader would hold the run before
  // it has shown anything.
  const int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
      close(fd);
      opened.failure = OpenFailure::kFailed;
      return opened;
    }
    opened.file = std::make_unique<FileBuffer>(fd, true);
    return opened;
  }
  const int error = errno;
  struct stat status;
  switch (error) {
    case ENOENT:
      // A symbolic link that leads nowhere: nothing to replace, and no
      // folder to make the file in that the name would lead to.
      if (lstat(path, &status) == 0) {
        opened.failure = OpenFailure::kMissing;
      } else {
        opened.failure = probeNewFile(path);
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
      opened.failure = stat(path, &status) == 0 && S_ISFIFO(status.st_mode) ? OpenFailure::kNoReader
                                                                            : OpenFailure::kFailed;
      break;
    default:
      opened.failure = OpenFailure::kFailed;
  }
  return opened;
}

bool nameExists(const char* path) {
  struct stat status;
  return stat(path, &status) == 0;
}

std::string currentFolder() {
  std::vector<char> path(PATH_MAX);
  while (getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE || path.size() > (1u << 20)) return ".";
    path.resize(path.size() * 2);
  }
  return path.data();
}

bool sameOpenFile(const FileBuffer& a, const FileBuffer& b) {
  return sameAsDescriptor(a.descriptor(), b);
}

bool nameLeadsTo(const char* path, const FileBuffer& file) {
  struct stat named;
  struct stat opened;
  return stat(path, &named) == 0 && fstat(file.descriptor(), &opened) == 0 &&
         sameFile(named, opened);
}

StreamsOnFiles standardStreamsOn(const FileBuffer* a, const FileBuffer* b) {
  StreamsOnFiles on;
  struct stat output;
  struct stat error;
  const bool outputKnown = fstat(STDOUT_FILENO, &output) == 0;
  const bool errorKnown = fstat(STDERR_FILENO, &error) == 0;
  for (const FileBuffer* file : {a, b}) {
    struct stat status;
    if (file == nullptr || fstat(file->descriptor(), &status) != 0) continue;
    if (outputKnown && sameFile(output, status)) on.output = true;
    if (errorKnown && sameFile(error, status)) on.error = true;
  }
  return on;
}

bool sizeOfOpenFile(const FileBuffer& file, std::uint64_t& size) {
  struct stat status;
  if (fstat(file.descriptor(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  size = static_cast<std::uint64_t>(status.st_size);
  return true;
}
