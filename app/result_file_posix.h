// The result's calls on POSIX systems, written over the primitives that
// they are given (app/posix_calls.h): makeSystemResultPlatform gives them
// on the system's own calls. For the POSIX files and their tests alone.

#ifndef VALDRIN_APP_RESULT_FILE_POSIX_H_
#define VALDRIN_APP_RESULT_FILE_POSIX_H_

#include <memory>

#include "app/posix_calls.h"
#include "app/result_file_platform.h"

// The calls of a result (ResultPlatform) made with the primitives of
// `calls`, which must outlive it.
std::unique_ptr<ResultPlatform> makePosixResultPlatform(PosixCalls& calls);

#endif  // VALDRIN_APP_RESULT_FILE_POSIX_H_
