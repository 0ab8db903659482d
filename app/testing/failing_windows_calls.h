// The calls of Windows (app/windows_calls.h) as the tests make them fail:
// any call of a chosen kind, the n-th or every one, fails as the system
// would, with a chosen error; an answer can be changed to one that the
// system here cannot give. The Windows build's tests only.

#ifndef VALDRIN_APP_TESTING_FAILING_WINDOWS_CALLS_H_
#define VALDRIN_APP_TESTING_FAILING_WINDOWS_CALLS_H_

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/windows_calls.h"

// The kinds of calls, those that ask or set information of a file told
// apart by what they ask or set.
enum class WindowsCall {
  kCreateFile,
  kCloseHandle,
  kOpenDescriptor,
  kFileType,
  kFileInformation,   // GetFileInformationByHandle
  kFileIdInfo,        // GetFileInformationByHandleEx: FileIdInfo
  kStandardInfo,      // GetFileInformationByHandleEx: FileStandardInfo
  kAttributeTagInfo,  // GetFileInformationByHandleEx: FileAttributeTagInfo
  kOtherInfo,         // GetFileInformationByHandleEx: any other
  kSetBasicInfo,      // SetFileInformationByHandle: FileBasicInfo (the attributes)
  kSetDisposition,    // SetFileInformationByHandle: FileDispositionInfo (the delete mark)
  kSetOtherInfo,      // SetFileInformationByHandle: any other
  kGetSecurity,
  kSetSecurity,
  kFlushFileBuffers,
  kMoveFile,
  kDeleteFile,
  kSetFilePointer,
  kSetEndOfFile,
  kChangeSize,
  kFileAttributes,
  kFileSize,
  kCurrentDirectory,
};

// A call that is to fail.
struct WindowsFault {
  WindowsFault(WindowsCall failing, DWORD failure, unsigned which = 0, std::string onName = "")
      : call(failing), error(failure), nth(which), nameHas(std::move(onName)) {}

  WindowsCall call;
  // What GetLastError tells afterwards (for kChangeSize, errno is set to
  // the C runtime's counterpart too).
  DWORD error;
  // Which of the calls that match fails, from 1; 0 for every one.
  unsigned nth;
  // When not empty, only calls on a name that contains it match (those of
  // kinds that take a name: for kMoveFile, the name moved).
  std::string nameHas;
};

// The calls of `system`, but those that the faults name, which fail
// without reaching it, and the answers changed as set.
class FailingWindowsCalls final : public WindowsCalls {
 public:
  explicit FailingWindowsCalls(WindowsCalls& system) : system_(system) {}

  // Makes the calls that `fault` names fail from now on.
  void fail(const WindowsFault& fault);
  // Changes the information that every call of `call` (kFileInformation
  // or one of GetFileInformationByHandleEx) answers with, when the system
  // answered.
  void alter(WindowsCall call, std::function<void(void* information)> change);
  // How many calls of `call` were made, failed ones included.
  unsigned made(WindowsCall call) const;

  HANDLE createFile(const char* path, DWORD access, DWORD share, DWORD disposition,
                    DWORD flags) override;
  BOOL closeHandle(HANDLE file) override;
  int openDescriptor(HANDLE file, int flags) override;
  DWORD getFileType(HANDLE file) override;
  BOOL getFileInformation(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) override;
  BOOL getFileInformationEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* information,
                            DWORD size) override;
  BOOL setFileInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* information,
                          DWORD size) override;
  BOOL getSecurity(HANDLE file, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR descriptor,
                   DWORD size, DWORD* needed) override;
  BOOL setSecurity(HANDLE file, SECURITY_INFORMATION what,
                   PSECURITY_DESCRIPTOR descriptor) override;
  BOOL flushFileBuffers(HANDLE file) override;
  BOOL moveFile(const char* from, const char* to, DWORD flags) override;
  BOOL deleteFile(const char* path) override;
  BOOL setFilePointer(HANDLE file, LARGE_INTEGER offset) override;
  BOOL setEndOfFile(HANDLE file) override;
  int changeSize(int descriptor, long size) override;
  DWORD getFileAttributes(const char* path) override;
  BOOL getFileSize(HANDLE file, LARGE_INTEGER* size) override;
  DWORD getCurrentDirectory(DWORD size, char* path) override;

 private:
  struct Armed {
    WindowsFault fault;
    unsigned matched = 0;
  };
  // Counts the call, and whether it is to fail: then the error is set.
  bool fails(WindowsCall call, const char* name = nullptr);
  void changed(WindowsCall call, void* information);

  WindowsCalls& system_;
  std::vector<Armed> faults_;
  std::map<WindowsCall, std::function<void(void*)>> changes_;
  std::map<WindowsCall, unsigned> made_;
};

#endif  // VALDRIN_APP_TESTING_FAILING_WINDOWS_CALLS_H_
