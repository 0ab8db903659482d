// The result's platform part on Windows made with chosen calls of the
// system, for the Windows files of the platform layer and their tests.

#ifndef VALDRIN_APP_RESULT_FILE_WINDOWS_H_
#define VALDRIN_APP_RESULT_FILE_WINDOWS_H_

#include <memory>

#include "app/folder_facts.h"
#include "app/windows_calls.h"

class ResultPlatform;

// The calls of the result (app/result_file_platform.h) on Windows, made
// with `calls`, which must outlive it; makeSystemResultPlatform gives the
// same with systemWindowsCalls(). For ResultFile::start.
std::unique_ptr<ResultPlatform> makeWindowsResultPlatform(WindowsCalls& calls);

// probeNewFile (app/folder_facts.h), made with `calls`.
NewFileTaken probeNewFile(WindowsCalls& calls, const char* path);

#endif  // VALDRIN_APP_RESULT_FILE_WINDOWS_H_
