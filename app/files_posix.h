// What the POSIX files of the platform layer share of app/files_posix.cpp;
// for those files only.

#ifndef VALDRIN_APP_FILES_POSIX_H_
#define VALDRIN_APP_FILES_POSIX_H_

#include <sys/stat.h>

// Whether the status records `a` and `b` are of the same file (the same
// device and the same inode).
bool sameFile(const struct stat& a, const struct stat& b);

#endif  // VALDRIN_APP_FILES_POSIX_H_
