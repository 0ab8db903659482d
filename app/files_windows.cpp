// The two files of a run on Windows.

#include "app/files_windows.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/files.h"
#include "app/result_file_windows.h"
#include "app/windows_calls.h"

namespace {

// How the system tells files apart: the volume and the file's identifier
// on it.
struct FileIdentity {
  ULONGLONG volume = 0;
  unsigned char id[16] = {};
};

bool identify(WindowsCalls& calls, HANDLE file, FileIdentity& identity) {
  if (file == INVALID_HANDLE_VALUE || file == nullptr) return false;
  FILE_ID_INFO full;
  if (calls.getFileInformationEx(file, FileIdInfo, &full, sizeof full)) {
    identity.volume = full.VolumeSerialNumber;
    static_assert(sizeof full.FileId == sizeof identity.id, "a file identifier has 128 bits");
    std::memcpy(identity.id, &full.FileId, sizeof identity.id);
    return true;
  }
  // Before Windows 8, and on file systems without 128-bit identifiers.
  BY_HANDLE_FILE_INFORMATION info;
  if (!calls.getFileInformation(file, &info)) return false;
  identity.volume = info.dwVolumeSerialNumber;
  const ULONGLONG index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  std::memcpy(identity.id, &index, sizeof index);
  return true;
}

// Why the file at `path` could not be opened, from the system's `error`;
// `use` what it was opened for.
OpenFailure failureOf(WindowsCalls& calls, const char* path, DWORD error, FileUse use) {
  const bool forWriting = use == FileUse::kWriting;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return OpenFailure::kMissing;
    case ERROR_ACCESS_DENIED: {
      // A folder cannot be opened as a file: it is refused the same way.
      const DWORD attributes = calls.getFileAttributes(path);
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return OpenFailure::kFolder;
      }
      return forWriting ? OpenFailure::kWriteProtected : OpenFailure::kUnreadable;
    }
    case ERROR_WRITE_PROTECT:
      return forWriting ? OpenFailure::kWriteProtected : OpenFailure::kUnreadable;
    default:
      return forWriting ? OpenFailure::kFailed : OpenFailure::kUnreadable;
  }
}

}  // namespace

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool sameHandle(HANDLE a, HANDLE b) { return sameHandle(systemWindowsCalls(), a, b); }

bool sameHandle(WindowsCalls& calls, HANDLE a, HANDLE b) {
  FileIdentity first;
  FileIdentity second;
  return identify(calls, a, first) && identify(calls, b, second) && first.volume == second.volume &&
         std::memcmp(first.id, second.id, sizeof first.id) == 0;
}

std::unique_ptr<FileBuffer> openFileOver(HANDLE file, FileUse use) {
  return openFileOver(systemWindowsCalls(), file, use);
}

std::unique_ptr<FileBuffer> openFileOver(WindowsCalls& calls, HANDLE file, FileUse use) {
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  const int fd =
      calls.openDescriptor(file, (use == FileUse::kWriting ? _O_WRONLY : _O_RDONLY) | _O_TEXT);
  if (fd < 0) {
    calls.closeHandle(file);
    return nullptr;
  }
  return std::make_unique<FileBuffer>(fd, use);
}

// The files are opened so that they can be renamed or replaced while the
// run waits for the key, as on other systems: the names are checked
// against them once the key is given. Their handles are not passed on to
// the command interpreter of the pause.
OpenedFile openForReading(const char* path) { return openForReading(systemWindowsCalls(), path); }

OpenedFile openForReading(WindowsCalls& calls, const char* path) {
  OpenedFile opened;
  const HANDLE file =
      calls.createFile(path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (file == INVALID_HANDLE_VALUE) {
    opened.failure = failureOf(calls, path, GetLastError(), FileUse::kReading);
    return opened;
  }
  opened.file = openFileOver(calls, file, FileUse::kReading);
  if (!opened.file) opened.failure = OpenFailure::kUnreadable;
  return opened;
}

OpenedFile openForWritingUnemptied(const char* path) {
  return openForWritingUnemptied(systemWindowsCalls(), path);
}

OpenedFile openForWritingUnemptied(WindowsCalls& calls, const char* path) {
  OpenedFile opened;
  // Its attributes and access rules are read when a new result is to take
  // them; a file whose rules may not be read is still opened.
  const DWORD rights[] = {GENERIC_WRITE | FILE_READ_ATTRIBUTES | READ_CONTROL, GENERIC_WRITE};
  DWORD error = ERROR_ACCESS_DENIED;
  for (DWORD wanted : rights) {
    const HANDLE existing =
        calls.createFile(path, wanted, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (existing != INVALID_HANDLE_VALUE) {
      opened.file = openFileOver(calls, existing, FileUse::kWriting);
      if (!opened.file) opened.failure = OpenFailure::kFailed;
      return opened;
    }
    error = GetLastError();
    if (error != ERROR_ACCESS_DENIED) break;
  }
  opened.failure = error == ERROR_FILE_NOT_FOUND ? failureOfMissing(probeNewFile(calls, path))
                                                 : failureOf(calls, path, error, FileUse::kWriting);
  return opened;
}

bool nameExists(const char* path) { return nameExists(systemWindowsCalls(), path); }

bool nameExists(WindowsCalls& calls, const char* path) {
  return calls.getFileAttributes(path) != INVALID_FILE_ATTRIBUTES;
}

std::string currentFolder() { return currentFolder(systemWindowsCalls()); }

std::string currentFolder(WindowsCalls& calls) {
  std::vector<char> path(MAX_PATH + 1);
  for (;;) {
    const DWORD length = calls.getCurrentDirectory(static_cast<DWORD>(path.size()), path.data());
    if (length == 0) return ".";
    if (length < path.size()) return std::string(path.data(), length);
    path.resize(length + 1);
  }
}

bool sameOpenFile(const FileBuffer& a, const FileBuffer& b) {
  return sameOpenFile(systemWindowsCalls(), a, b);
}

bool sameOpenFile(WindowsCalls& calls, const FileBuffer& a, const FileBuffer& b) {
  return sameHandle(calls, handleOf(a.descriptor()), handleOf(b.descriptor()));
}

bool nameLeadsTo(const char* path, const FileBuffer& file) {
  return nameLeadsTo(systemWindowsCalls(), path, file);
}

bool nameLeadsTo(WindowsCalls& calls, const char* path, const FileBuffer& file) {
  // Through links, as the name is opened.
  const HANDLE named = calls.createFile(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS);
  if (named == INVALID_HANDLE_VALUE) return false;
  const bool same = sameHandle(calls, named, handleOf(file.descriptor()));
  calls.closeHandle(named);
  // A file removed while it is open keeps its name until it is closed,
  // but is gone as far as the name goes.
  FILE_STANDARD_INFO standard;
  if (calls.getFileInformationEx(handleOf(file.descriptor()), FileStandardInfo, &standard,
                                 sizeof standard) &&
      standard.DeletePending) {
    return false;
  }
  return same;
}

bool isStandardInput(const FileBuffer& file) { return isStandardInput(systemWindowsCalls(), file); }

bool isStandardInput(WindowsCalls& calls, const FileBuffer& file) {
  return sameHandle(calls, handleOf(_fileno(stdin)), handleOf(file.descriptor()));
}

// Names are followed here as they always were: see the manual page.
bool nameOfAnotherUser(const char*) { return false; }

StreamsOnFiles standardStreamsOn(const FileBuffer* a, const FileBuffer* b) {
  return standardStreamsOn(systemWindowsCalls(), a, b);
}

StreamsOnFiles standardStreamsOn(WindowsCalls& calls, const FileBuffer* a, const FileBuffer* b) {
  StreamsOnFiles on;
  for (const FileBuffer* file : {a, b}) {
    if (file == nullptr) continue;
    const HANDLE handle = handleOf(file->descriptor());
    if (sameHandle(calls, handleOf(_fileno(stdout)), handle)) on.output = true;
    if (sameHandle(calls, handleOf(_fileno(stderr)), handle)) on.error = true;
  }
  return on;
}

bool sizeOfOpenFile(const FileBuffer& file, std::uint64_t& size) {
  return sizeOfOpenFile(systemWindowsCalls(), file, size);
}

bool sizeOfOpenFile(WindowsCalls& calls, const FileBuffer& file, std::uint64_t& size) {
  const HANDLE handle = handleOf(file.descriptor());
  LARGE_INTEGER bytes;
  if (calls.getFileType(handle) != FILE_TYPE_DISK || !calls.getFileSize(handle, &bytes)) {
    return false;
  }
  size = static_cast<std::uint64_t>(bytes.QuadPart);
  return true;
}
