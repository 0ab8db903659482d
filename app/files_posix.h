// What the POSIX files of the platform layer share of app/files_posix.cpp,
// and the functions of app/files.h written over the primitives that they
// are given (app/posix_calls.h), which the free functions there are on the
// system's own calls; for those files and their tests only.

#ifndef VALDRIN_APP_FILES_POSIX_H_
#define VALDRIN_APP_FILES_POSIX_H_

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "app/files.h"
#include "app/posix_calls.h"

// Whether the status records `a` and `b` are of the same file (the same
// device and the same inode).
bool sameFile(const struct stat& a, const struct stat& b);

// Each does as the function of its name in app/files.h, with the
// primitives of `calls`.
OpenedFile openForReading(PosixCalls& calls, const char* path);
OpenedFile openForWritingUnemptied(PosixCalls& calls, const char* path);
bool isStandardInput(PosixCalls& calls, const FileBuffer& file);
bool nameOfAnotherUser(PosixCalls& calls, const char* path);
bool nameExists(PosixCalls& calls, const char* path);
std::string currentFolder(PosixCalls& calls);
bool sameOpenFile(PosixCalls& calls, const FileBuffer& a, const FileBuffer& b);
bool nameLeadsTo(PosixCalls& calls, const char* path, const FileBuffer& file);
StreamsOnFiles standardStreamsOn(PosixCalls& calls, const FileBuffer* a, const FileBuffer* b);
bool sizeOfOpenFile(PosixCalls& calls, const FileBuffer& file, std::uint64_t& size);

#endif  // VALDRIN_APP_FILES_POSIX_H_
