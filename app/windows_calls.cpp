// The system's calls of app/windows_calls.h.

#include "app/windows_calls.h"

#include <io.h>

namespace {

// Forwards each call straight to Windows or its C runtime, adding no checks, retries or state, so
// return values and the error left behind reach the caller untouched. Callers get the one shared
// object through systemWindowsCalls() and see only the interface.
class SystemWindowsCalls final : public WindowsCalls {
 public:
  HANDLE createFile(const char* path, DWORD access, DWORD share, DWORD disposition,
                    DWORD flags) override {
    // The null security attributes give a new file the default security and a handle that child
    // processes do not inherit. Failure is INVALID_HANDLE_VALUE, not null.
    return CreateFileA(path, access, share, nullptr, disposition, flags, nullptr);
  }
  BOOL closeHandle(HANDLE file) override { return CloseHandle(file); }
  int openDescriptor(HANDLE file, int flags) override {
    // Once this succeeds, closing the descriptor closes the handle too, so closeHandle must not
    // follow; on -1 the handle is still the caller's to close.
    return _open_osfhandle(reinterpret_cast<intptr_t>(file), flags);
  }
  DWORD getFileType(HANDLE file) override { return GetFileType(file); }
  BOOL getFileInformation(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) override {
    return GetFileInformationByHandle(file, information);
  }
  BOOL getFileInformationEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* information,
                            DWORD size) override {
    return GetFileInformationByHandleEx(file, kind, information, size);
  }
  BOOL setFileInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* information,
                          DWORD size) override {
    return SetFileInformationByHandle(file, kind, information, size);
  }
  BOOL getSecurity(HANDLE file, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR descriptor,
                   DWORD size, DWORD* needed) override {
    return GetKernelObjectSecurity(file, what, descriptor, size, needed);
  }
  BOOL setSecurity(HANDLE file, SECURITY_INFORMATION what,
                   PSECURITY_DESCRIPTOR descriptor) override {
    return SetKernelObjectSecurity(file, what, descriptor);
  }
  BOOL flushFileBuffers(HANDLE file) override { return FlushFileBuffers(file); }
  BOOL moveFile(const char* from, const char* to, DWORD flags) override {
    return MoveFileExA(from, to, flags);
  }
  BOOL deleteFile(const char* path) override { return DeleteFileA(path); }
  BOOL setFilePointer(HANDLE file, LARGE_INTEGER offset) override {
    // The new position is not reported. setEndOfFile cuts or extends the file at this position, so
    // this call comes first.
    return SetFilePointerEx(file, offset, nullptr, FILE_BEGIN);
  }
  BOOL setEndOfFile(HANDLE file) override { return SetEndOfFile(file); }
  // A long has 32 bits on Windows, so sizes stop at 2147483647 bytes.
  int changeSize(int descriptor, long size) override { return _chsize(descriptor, size); }
  DWORD getFileAttributes(const char* path) override { return GetFileAttributesA(path); }
  BOOL getFileSize(HANDLE file, LARGE_INTEGER* size) override { return GetFileSizeEx(file, size); }
  DWORD getCurrentDirectory(DWORD size, char* path) override {
    return GetCurrentDirectoryA(size, path);
  }
};

}  // namespace

WindowsCalls& systemWindowsCalls() {
  // Built on the first call, once even when threads race.
  static SystemWindowsCalls calls;
  return calls;
}
