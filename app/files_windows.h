// What the Windows sources of the files, the result and the console share:
// the handles under the C runtime's descriptors and how files are told
// apart. For the Windows files of the platform layer only.

#ifndef VALDRIN_APP_FILES_WINDOWS_H_
#define VALDRIN_APP_FILES_WINDOWS_H_

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/file_buffer.h"
#include "app/files.h"
#include "app/windows_calls.h"

// The handle under the C runtime's descriptor `fd`.
HANDLE handleOf(int fd);

// Whether the handles `a` and `b` are open on the same file (the volume
// and the file's identifier on it).
bool sameHandle(HANDLE a, HANDLE b);
bool sameHandle(WindowsCalls& calls, HANDLE a, HANDLE b);

// Every sharing, so that the files can be renamed or replaced while they
// are open, as on other systems.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The open file `file`, open for `use`, as a descriptor of the C runtime,
// in text mode, in a stream buffer; the handle is closed when that cannot
// be made.
std::unique_ptr<FileBuffer> openFileOver(HANDLE file, FileUse use);
std::unique_ptr<FileBuffer> openFileOver(WindowsCalls& calls, HANDLE file, FileUse use);

// The functions of app/files.h of the same names, made with `calls`; those
// of app/files.h make them with systemWindowsCalls().
OpenedFile openForReading(WindowsCalls& calls, const char* path);
OpenedFile openForWritingUnemptied(WindowsCalls& calls, const char* path);
bool isStandardInput(WindowsCalls& calls, const FileBuffer& file);
bool nameExists(WindowsCalls& calls, const char* path);
std::string currentFolder(WindowsCalls& calls);
bool sameOpenFile(WindowsCalls& calls, const FileBuffer& a, const FileBuffer& b);
bool nameLeadsTo(WindowsCalls& calls, const char* path, const FileBuffer& file);
StreamsOnFiles standardStreamsOn(WindowsCalls& calls, const FileBuffer* a, const FileBuffer* b);
bool sizeOfOpenFile(WindowsCalls& calls, const FileBuffer& file, std::uint64_t& size);

#endif  // VALDRIN_APP_FILES_WINDOWS_H_
