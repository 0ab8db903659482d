// What the Windows sources of the files, the result and the console share:
// the handles under the C runtime's descriptors and how files are told
// apart. For the Windows files of the platform layer only.

#ifndef VALDRIN_APP_FILES_WINDOWS_H_
#define VALDRIN_APP_FILES_WINDOWS_H_

#include <windows.h>

#include <memory>

#include "app/file_buffer.h"

// The handle under the C runtime's descriptor `fd`.
HANDLE handleOf(int fd);

// Whether the handles `a` and `b` are open on the same file (the volume
// and the file's identifier on it).
bool sameHandle(HANDLE a, HANDLE b);

// Every sharing, so that the files can be renamed or replaced while they
// are open, as on other systems.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The open file `file`, open for `use`, as a descriptor of the C runtime,
// in text mode, in a stream buffer; the handle is closed when that cannot
// be made.
std::unique_ptr<FileBuffer> openFileOver(HANDLE file, FileUse use);

#endif  // VALDRIN_APP_FILES_WINDOWS_H_
