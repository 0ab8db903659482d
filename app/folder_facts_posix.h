// The folder's facts (app/folder_facts.h) on POSIX systems, found with the
// primitives that they are given (app/posix_calls.h); the free functions
// there are these on the system's own calls. Defined with the result's
// calls (app/result_file_posix.cpp), which make its new files; for the
// POSIX files and their tests alone.

#ifndef VALDRIN_APP_FOLDER_FACTS_POSIX_H_
#define VALDRIN_APP_FOLDER_FACTS_POSIX_H_

#include "app/folder_facts.h"
#include "app/posix_calls.h"

// probeFolderOf and probeNewFile with the primitives of `calls`.
FolderOpening probeFolderOf(PosixCalls& calls, const char* path);
NewFileTaken probeNewFile(PosixCalls& calls, const char* path);

#endif  // VALDRIN_APP_FOLDER_FACTS_POSIX_H_
