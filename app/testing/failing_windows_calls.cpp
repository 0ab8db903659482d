/*
 * Stands in front of the system's Windows calls and makes chosen ones fail, or changes what they
 * answer. Each wrapper first asks fails(), which counts the call, matches it against the armed
 * faults and, on a hit, sets the last error; the wrapper then returns the failure value of its own
 * function without reaching the system, except that a close is still carried out. Information
 * queries that succeed pass their filled structure through changed() before the caller sees it.
 * Faults and changes affect only calls made after they are set.
 */
#include "app/testing/failing_windows_calls.h"

#include <cerrno>
#include <utility>

namespace {

// The kind of a call that asks for the information `kind`.
WindowsCall askedFor(FILE_INFO_BY_HANDLE_CLASS kind) {
  switch (kind) {
    case FileIdInfo:
      return WindowsCall::kFileIdInfo;
    case FileStandardInfo:
      return WindowsCall::kStandardInfo;
    case FileAttributeTagInfo:
      return WindowsCall::kAttributeTagInfo;
    default:
      // Kinds not listed share one count and one set of faults.
      return WindowsCall::kOtherInfo;
  }
}

// The kind of a call that sets the information `kind`.
WindowsCall setFor(FILE_INFO_BY_HANDLE_CLASS kind) {
  // Setting is kept apart from asking, so a fault armed for a query never strikes a call that
  // sets.
  switch (kind) {
    case FileBasicInfo:
      return WindowsCall::kSetBasicInfo;
    case FileDispositionInfo:
      return WindowsCall::kSetDisposition;
    default:
      return WindowsCall::kSetOtherInfo;
  }
}

// The C runtime's error for the system's `error`, as _chsize reports it.
int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

}  // namespace

// The zero is the fault's own count of matches, so nth counts from the arming: after three closes,
// a close fault with nth 1 strikes the fourth. A fault stays armed after it strikes.
void FailingWindowsCalls::fail(const WindowsFault& fault) { faults_.push_back({fault, 0}); }

void FailingWindowsCalls::alter(WindowsCall call, std::function<void(void*)> change) {
  // A second change for the same call replaces the first. The function gets an untyped pointer and
  // must cast it to the structure that this call fills, BY_HANDLE_FILE_INFORMATION for
  // kFileInformation.
  changes_[call] = std::move(change);
}

unsigned FailingWindowsCalls::made(WindowsCall call) const {
  const auto found = made_.find(call);
  // Looked up with find, so that asking adds no entry; calls that were made to fail are counted
  // too.
  return found == made_.end() ? 0 : found->second;
}

bool FailingWindowsCalls::fails(WindowsCall call, const char* name) {
  ++made_[call];
  const Armed* failing = nullptr;
  // The loop goes on after a hit so that every matching fault counts this call. With nth 1 and nth
  // 2 armed together, the first call strikes one and the second the other; stopping early would
  // put the second off to the third call. Where several are due, the first armed wins.
  for (Armed& armed : faults_) {
    if (armed.fault.call != call) continue;
    // A fault with a name skips calls whose path lacks it, and calls that pass no path, without
    // counting them. Null is tested before the string is built from it.
    if (!armed.fault.nameHas.empty() &&
        (name == nullptr || std::string(name).find(armed.fault.nameHas) == std::string::npos)) {
      continue;
    }
    ++armed.matched;
    if (failing == nullptr && (armed.fault.nth == 0 || armed.fault.nth == armed.matched)) {
      failing = &armed;
    }
  }
  if (failing == nullptr) return false;
  // The C runtime reports through errno, unlike the Win32 calls, so this call needs both errors
  // set.
  if (call == WindowsCall::kChangeSize) errno = errnoOf(failing->fault.error);
  SetLastError(failing->fault.error);
  return true;
}

void FailingWindowsCalls::changed(WindowsCall call, void* information) {
  const auto found = changes_.find(call);
  if (found != changes_.end()) found->second(information);
}

HANDLE FailingWindowsCalls::createFile(const char* path, DWORD access, DWORD share,
                                       DWORD disposition, DWORD flags) {
  if (fails(WindowsCall::kCreateFile, path)) return INVALID_HANDLE_VALUE;
  return system_.createFile(path, access, share, disposition, flags);
}

BOOL FailingWindowsCalls::closeHandle(HANDLE file) {
  // A close that fails still closes, as the system's does.
  if (fails(WindowsCall::kCloseHandle)) {
    // The real close may change the last error, so the chosen one is kept and put back after it.
    const DWORD error = GetLastError();
    system_.closeHandle(file);
    SetLastError(error);
    return FALSE;
  }
  return system_.closeHandle(file);
}

int FailingWindowsCalls::openDescriptor(HANDLE file, int flags) {
  if (fails(WindowsCall::kOpenDescriptor)) return -1;
  return system_.openDescriptor(file, flags);
}

DWORD FailingWindowsCalls::getFileType(HANDLE file) {
  // FILE_TYPE_UNKNOWN can also be a true answer; a caller tells the two apart by the last error.
  if (fails(WindowsCall::kFileType)) return FILE_TYPE_UNKNOWN;
  return system_.getFileType(file);
}

BOOL FailingWindowsCalls::getFileInformation(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
  if (fails(WindowsCall::kFileInformation)) return FALSE;
  const BOOL answered = system_.getFileInformation(file, information);
  // Only a successful query has filled the structure, so a change is not run on a failed one.
  if (answered) changed(WindowsCall::kFileInformation, information);
  return answered;
}

BOOL FailingWindowsCalls::getFileInformationEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind,
                                               void* information, DWORD size) {
  const WindowsCall call = askedFor(kind);
  if (fails(call)) return FALSE;
  const BOOL answered = system_.getFileInformationEx(file, kind, information, size);
  if (answered) changed(call, information);
  return answered;
}

BOOL FailingWindowsCalls::setFileInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind,
                                             void* information, DWORD size) {
  if (fails(setFor(kind))) return FALSE;
  return system_.setFileInformation(file, kind, information, size);
}

BOOL FailingWindowsCalls::getSecurity(HANDLE file, SECURITY_INFORMATION what,
                                      PSECURITY_DESCRIPTOR descriptor, DWORD size, DWORD* needed) {
  if (fails(WindowsCall::kGetSecurity)) return FALSE;
  return system_.getSecurity(file, what, descriptor, size, needed);
}

BOOL FailingWindowsCalls::setSecurity(HANDLE file, SECURITY_INFORMATION what,
                                      PSECURITY_DESCRIPTOR descriptor) {
  if (fails(WindowsCall::kSetSecurity)) return FALSE;
  return system_.setSecurity(file, what, descriptor);
}

BOOL FailingWindowsCalls::flushFileBuffers(HANDLE file) {
  if (fails(WindowsCall::kFlushFileBuffers)) return FALSE;
  return system_.flushFileBuffers(file);
}

BOOL FailingWindowsCalls::moveFile(const char* from, const char* to, DWORD flags) {
  // A name in the fault is matched against `from` alone, not `to`.
  if (fails(WindowsCall::kMoveFile, from)) return FALSE;
  return system_.moveFile(from, to, flags);
}

BOOL FailingWindowsCalls::deleteFile(const char* path) {
  if (fails(WindowsCall::kDeleteFile, path)) return FALSE;
  return system_.deleteFile(path);
}

BOOL FailingWindowsCalls::setFilePointer(HANDLE file, LARGE_INTEGER offset) {
  if (fails(WindowsCall::kSetFilePointer)) return FALSE;
  return system_.setFilePointer(file, offset);
}

BOOL FailingWindowsCalls::setEndOfFile(HANDLE file) {
  if (fails(WindowsCall::kSetEndOfFile)) return FALSE;
  return system_.setEndOfFile(file);
}

int FailingWindowsCalls::changeSize(int descriptor, long size) {
  if (fails(WindowsCall::kChangeSize)) return -1;
  return system_.changeSize(descriptor, size);
}

DWORD FailingWindowsCalls::getFileAttributes(const char* path) {
  // A missing file gives this same value, so only the last error shows which failure was chosen.
  if (fails(WindowsCall::kFileAttributes, path)) return INVALID_FILE_ATTRIBUTES;
  return system_.getFileAttributes(path);
}

BOOL FailingWindowsCalls::getFileSize(HANDLE file, LARGE_INTEGER* size) {
  if (fails(WindowsCall::kFileSize)) return FALSE;
  return system_.getFileSize(file, size);
}

DWORD FailingWindowsCalls::getCurrentDirectory(DWORD size, char* path) {
  // Zero is this function's failure value, and `path` is left unwritten.
  if (fails(WindowsCall::kCurrentDirectory)) return 0;
  return system_.getCurrentDirectory(size, path);
}
