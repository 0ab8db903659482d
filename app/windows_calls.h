// The calls of Windows that the files and the result are made with, behind
// one interface: the system's own (systemWindowsCalls), which forwards each
// as it is, and in the tests a wrapper that fails any of them as the
// system would (app/testing/failing_windows_calls.h). For the Windows
// files of the platform layer and their tests only.

#ifndef VALDRIN_APP_WINDOWS_CALLS_H_
#define VALDRIN_APP_WINDOWS_CALLS_H_

#include <windows.h>

// Each call does what the function of Windows or of its C runtime that it
// is named after does, and fails as that one does: the same value, and
// the error left for GetLastError (for changeSize, in errno).
class WindowsCalls {
 public:
  virtual ~WindowsCalls() = default;

  // CreateFileA.
  virtual HANDLE createFile(const char* path, DWORD access, DWORD share, DWORD disposition,
                            DWORD flags) = 0;
  // CloseHandle.
  virtual BOOL closeHandle(HANDLE file) = 0;
  // _open_osfhandle: a descriptor of the C runtime that takes `file` over.
  virtual int openDescriptor(HANDLE file, int flags) = 0;
  // GetFileType.
  virtual DWORD getFileType(HANDLE file) = 0;
  // GetFileInformationByHandle.
  virtual BOOL getFileInformation(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) = 0;
  // GetFileInformationByHandleEx.
  virtual BOOL getFileInformationEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* information,
                                    DWORD size) = 0;
  // SetFileInformationByHandle.
  virtual BOOL setFileInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* information,
                                  DWORD size) = 0;
  // GetKernelObjectSecurity.
  virtual BOOL getSecurity(HANDLE file, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR descriptor,
                           DWORD size, DWORD* needed) = 0;
  // SetKernelObjectSecurity.
  virtual BOOL setSecurity(HANDLE file, SECURITY_INFORMATION what,
                           PSECURITY_DESCRIPTOR descriptor) = 0;
  // FlushFileBuffers.
  virtual BOOL flushFileBuffers(HANDLE file) = 0;
  // MoveFileExA.
  virtual BOOL moveFile(const char* from, const char* to, DWORD flags) = 0;
  // DeleteFileA.
  virtual BOOL deleteFile(const char* path) = 0;
  // SetFilePointerEx, from the start of the file.
  virtual BOOL setFilePointer(HANDLE file, LARGE_INTEGER offset) = 0;
  // SetEndOfFile.
  virtual BOOL setEndOfFile(HANDLE file) = 0;
  // _chsize: 0, or -1 with the error in errno.
  virtual int changeSize(int descriptor, long size) = 0;
  // GetFileAttributesA.
  virtual DWORD getFileAttributes(const char* path) = 0;
  // GetFileSizeEx.
  virtual BOOL getFileSize(HANDLE file, LARGE_INTEGER* size) = 0;
  // GetCurrentDirectoryA.
  virtual DWORD getCurrentDirectory(DWORD size, char* path) = 0;
};

// The system's calls, each forwarded as it is. It holds nothing, so one
// serves every caller.
WindowsCalls& systemWindowsCalls();

#endif  // VALDRIN_APP_WINDOWS_CALLS_H_
