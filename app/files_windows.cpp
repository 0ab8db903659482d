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

namespace {

// How the system tells files apart: the volume and the file's identifier
// on it.
struct FileIdentity {
  ULONGLONG volume = 0;
  unsigned char id[16] = {};
};

bool identify(HANDLE file, FileIdentity& identity) {
  if (file == INVALID_HANDLE_VALUE || file == nullptr) return false;
  FILE_ID_INFO full;
  if (GetFileInformationByHandleEx(file, FileIdInfo, &full, sizeof full)) {
    identity.volume = full.VolumeSerialNumber;
    static_assert(sizeof full.FileId == sizeof identity.id, "a file identifier has 128 bits");
    std::memcpy(identity.id, &full.FileId, sizeof identity.id);
    return true;
  }
  // Before Windows 8, and on file systems without 128-bit identifiers.
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  identity.volume = info.dwVolumeSerialNumber;
  const ULONGLONG index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  std::memcpy(identity.id, &index, sizeof index);
  return true;
}

// Why the file at `path` could not be opened, from the system's `error`;
// `use` what it was opened for.
OpenFailure failureOf(const char* path, DWORD error, FileUse use) {
  const bool forWriting = use == FileUse::kWriting;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return OpenFailure::kMissing;
    case ERROR_ACCESS_DENIED: {
      // A folder cannot be opened as a file: it is refused the same way.
      const DWORD attributes = GetFileAttributesA(path);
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

bool sameHandle(HANDLE a, HANDLE b) {
  FileIdentity first;
  FileIdentity second;
  return identify(a, first) && identify(b, second) && first.volume == second.volume &&
         std::memcmp(first.id, second.id, sizeof first.id) == 0;
}

std::unique_ptr<FileBuffer> openFileOver(HANDLE file, FileUse use) {
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file),
                                 (use == FileUse::kWriting ? _O_WRONLY : _O_RDONLY) | _O_TEXT);
  if (fd < 0) {
    CloseHandle(file);
    return nullptr;
  }
  return std::make_unique<FileBuffer>(fd, use);
}

// The files are opened so that they can be renamed or replaced while the
// run waits for the key, as on other systems: the names are checked
// against them once the key is given. Their handles are not passed on to
// the command interpreter of the pause.
OpenedFile openForReading(const char* path) {
  OpenedFile opened;
  const HANDLE file = CreateFileA(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    opened.failure = failureOf(path, GetLastError(), FileUse::kReading);
    return opened;
  }
  opened.file = openFileOver(file, FileUse::kReading);
  if (!opened.file) opened.failure = OpenFailure::kUnreadable;
  return opened;
}

OpenedFile openForWritingUnemptied(const char* path) {
  OpenedFile opened;
  // Its attributes and access rules are read when a new result is to take
  // them; a file whose rules may not be read is still opened.
  const DWORD rights[] = {GENERIC_WRITE | FILE_READ_ATTRIBUTES | READ_CONTROL, GENERIC_WRITE};
  DWORD error = ERROR_ACCESS_DENIED;
  for (DWORD wanted : rights) {
    const HANDLE existing = CreateFileA(path, wanted, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
      opened.file = openFileOver(existing, FileUse::kWriting);
      if (!opened.file) opened.failure = OpenFailure::kFailed;
      return opened;
    }
    error = GetLastError();
    if (error != ERROR_ACCESS_DENIED) break;
  }
  opened.failure = error == ERROR_FILE_NOT_FOUND ? failureOfMissing(probeNewFile(path))
                                                 : failureOf(path, error, FileUse::kWriting);
  return opened;
}

bool nameExists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

std::string currentFolder() {
  std::vector<char> path(MAX_PATH + 1);
  for (;;) {
    const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(path.size()), path.data());
    if (length == 0) return ".";
    if (length < path.size()) return std::string(path.data(), length);
    path.resize(length + 1);
  }
}

bool sameOpenFile(const FileBuffer& a, const FileBuffer& b) {
  return sameHandle(handleOf(a.descriptor()), handleOf(b.descriptor()));
}

bool nameLeadsTo(const char* path, const FileBuffer& file) {
  // Through links, as the name is opened.
  const HANDLE named = CreateFileA(path, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  const bool same = sameHandle(named, handleOf(file.descriptor()));
  CloseHandle(named);
  // A file removed while it is open keeps its name until it is closed,
  // but is gone as far as the name goes.
  FILE_STANDARD_INFO standard;
  if (GetFileInformationByHandleEx(handleOf(file.descriptor()), FileStandardInfo, &standard,
                                   sizeof standard) &&
      standard.DeletePending) {
    return false;
  }
  return same;
}

bool isStandardInput(const FileBuffer& file) {
  return sameHandle(handleOf(_fileno(stdin)), handleOf(file.descriptor()));
}

// Names are followed here as they always were: see the manual page.
bool nameOfAnotherUser(const char*) { return false; }

StreamsOnFiles standardStreamsOn(const FileBuffer* a, const FileBuffer* b) {
  StreamsOnFiles on;
  for (const FileBuffer* file : {a, b}) {
    if (file == nullptr) continue;
    const HANDLE handle = handleOf(file->descriptor());
    if (sameHandle(handleOf(_fileno(stdout)), handle)) on.output = true;
    if (sameHandle(handleOf(_fileno(stderr)), handle)) on.error = true;
  }
  return on;
}

bool sizeOfOpenFile(const FileBuffer& file, std::uint64_t& size) {
  const HANDLE handle = handleOf(file.descriptor());
  LARGE_INTEGER bytes;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &bytes)) return false;
  size = static_cast<std::uint64_t>(bytes.QuadPart);
  return true;
}
