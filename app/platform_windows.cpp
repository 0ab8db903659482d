// The platform layer on Windows.

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/platform.h"

namespace {

// The console's handler for its events runs on a thread of its own and
// can reach only static storage, so what it needs lives here, under one
// lock: the console mode to put back, and the new result to remove.
SRWLOCK handlerLock = SRWLOCK_INIT;
HANDLE consoleInput = INVALID_HANDLE_VALUE;
DWORD savedMode = 0;
bool modeChanged = false;
// The open new result, marked to be deleted when it is closed, until it
// has been renamed over "output.txt".
HANDLE pendingResult = INVALID_HANDLE_VALUE;
// Set once an event is ending the process: nothing is committed after it.
bool ending = false;

class HandlerLock {
 public:
  HandlerLock() { AcquireSRWLockExclusive(&handlerLock); }
  ~HandlerLock() { ReleaseSRWLockExclusive(&handlerLock); }
  HandlerLock(const HandlerLock&) = delete;
  HandlerLock& operator=(const HandlerLock&) = delete;
};

// Marks the open file `file` to be deleted once its last handle is closed,
// or takes the mark back. The mark holds however the process ends, killed
// outright included: the system closes the handles of a process that ends.
bool markForDeletion(HANDLE file, bool deleted) {
  FILE_DISPOSITION_INFO disposition;
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) !=
         0;
}

BOOL WINAPI cleanUpOnEnd(DWORD) {
  const HandlerLock lock;
  ending = true;
  if (pendingResult != INVALID_HANDLE_VALUE) markForDeletion(pendingResult, true);
  if (modeChanged) {
    SetConsoleMode(consoleInput, savedMode);
    // What was typed of a key and not yet read goes too, so that the next
    // reader of the console never sees it.
    FlushConsoleInputBuffer(consoleInput);
    modeChanged = false;
  }
  // Not handled here: the default handler still ends the process.
  return FALSE;
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// How the system tells files apart: the volume and the file's identifier
// on it.
struct FileIdentity {
  ULONGLONG volume = 0;
  unsigned char id[16] = {};
};

bool identify(HANDLE file, FileIdentity& identity) {
  if (file == INVALID_HANDLE_VALUE || file == nullptr) return false;
  FILE_ID_INFO full;
  if (GetFileInformationByHandleEx(file, FileIdInfo, &full, sizeof full)) {
    identity.volume = full.VolumeSerialNumber;
    static_assert(sizeof full.FileId == sizeof identity.id, "a file identifier has 128 bits");
    std::memcpy(identity.id, &full.FileId, sizeof identity.id);
    return true;
  }
  // Before Windows 8, and on file systems without 128-bit identifiers.
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  identity.volume = info.dwVolumeSerialNumber;
  const ULONGLONG index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  std::memcpy(identity.id, &index, sizeof index);
  return true;
}

bool sameHandle(HANDLE a, HANDLE b) {
  FileIdentity first;
  FileIdentity second;
  return identify(a, first) && identify(b, second) && first.volume == second.volume &&
         std::memcmp(first.id, second.id, sizeof first.id) == 0;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The open file `file` as a descriptor of the C runtime, in text mode, in a
// stream buffer; the handle is closed when that cannot be made.
std::unique_ptr<FileBuffer> openFileOver(HANDLE file, bool forWriting) {
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file),
                                 (forWriting ? _O_WRONLY : _O_RDONLY) | _O_TEXT);
  if (fd < 0) {
    CloseHandle(file);
    return nullptr;
  }
  return std::make_unique<FileBuffer>(fd, forWriting);
}

// The security descriptor of `file` with the parts `what`; empty when it
// cannot be read, and `error` then says why.
std::vector<unsigned char> securityOf(HANDLE file, SECURITY_INFORMATION what, DWORD& error) {
  DWORD size = 0;
  GetKernelObjectSecurity(file, what, nullptr, 0, &size);
  error = GetLastError();
  std::vector<unsigned char> rules(size);
  if (size == 0 || !GetKernelObjectSecurity(file, what, rules.data(), size, &size)) {
    error = GetLastError();
    rules.clear();
  }
  return rules;
}

bool sameAccessRules(PSECURITY_DESCRIPTOR a, PSECURITY_DESCRIPTOR b) {
  BOOL present[2] = {FALSE, FALSE};
  BOOL defaulted = FALSE;
  PACL rules[2] = {nullptr, nullptr};
  if (!GetSecurityDescriptorDacl(a, &present[0], &rules[0], &defaulted) ||
      !GetSecurityDescriptorDacl(b, &present[1], &rules[1], &defaulted)) {
    return false;
  }
  if (!present[0] || !present[1] || rules[0] == nullptr || rules[1] == nullptr) {
    return present[0] == present[1] && (rules[0] == nullptr) == (rules[1] == nullptr);
  }
  return rules[0]->AclSize == rules[1]->AclSize &&
         std::memcmp(rules[0], rules[1], rules[0]->AclSize) == 0;
}

// Gives the file `made` the access rules of `model` (its DACL), set as they
// are, not merged again with what the folder passes on; left alone where
// they are the same already, as they are for files of one folder (and
// under Wine, where rules that are set become the Unix permission bits,
// with the group's equal to the owner's). False when they differ and
// could not be set, or `model`'s could not be read; a file system without
// access rules (FAT) has none to keep.
bool takeAccessRulesOf(HANDLE model, HANDLE made) {
  DWORD error = 0;
  std::vector<unsigned char> wanted = securityOf(model, DACL_SECURITY_INFORMATION, error);
  if (wanted.empty()) return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED;
  std::vector<unsigned char> given = securityOf(made, DACL_SECURITY_INFORMATION, error);
  if (!given.empty() && sameAccessRules(wanted.data(), given.data())) return true;
  return SetKernelObjectSecurity(made, DACL_SECURITY_INFORMATION, wanted.data()) != 0;
}

// Gives the new file `made` the access rules, the owner and the group of
// `model`; false when the access rules or the owner could not be kept. The
// group, which Windows itself does not use, is kept where it can be.
bool takeSecurityOf(HANDLE model, HANDLE made) {
  if (!takeAccessRulesOf(model, made)) return false;
  const SECURITY_INFORMATION names = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION;
  DWORD error = 0;
  std::vector<unsigned char> wanted = securityOf(model, names, error);
  if (wanted.empty()) return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED;
  std::vector<unsigned char> given = securityOf(made, names, error);
  if (given.empty()) return false;
  PSID sids[2][2] = {};
  BOOL defaulted = FALSE;
  GetSecurityDescriptorOwner(wanted.data(), &sids[0][0], &defaulted);
  GetSecurityDescriptorGroup(wanted.data(), &sids[0][1], &defaulted);
  GetSecurityDescriptorOwner(given.data(), &sids[1][0], &defaulted);
  GetSecurityDescriptorGroup(given.data(), &sids[1][1], &defaulted);
  const auto differ = [&sids](int which) {
    return sids[0][which] != nullptr &&
           (sids[1][which] == nullptr || !EqualSid(sids[0][which], sids[1][which]));
  };
  if (differ(0) && !SetKernelObjectSecurity(made, OWNER_SECURITY_INFORMATION, wanted.data())) {
    return false;
  }
  if (differ(1)) SetKernelObjectSecurity(made, GROUP_SECURITY_INFORMATION, wanted.data());
  return true;
}

// The attributes of "output.txt" that a new file can take and that say
// how it is to be shown or kept.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool takeAttributesOf(DWORD attributes, HANDLE made) {
  FILE_BASIC_INFO basic = {};
  // Times of 0 are left as they are.
  basic.FileAttributes = attributes & kKeptAttributes;
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(made, FileBasicInfo, &basic, sizeof basic) != 0;
}

// Whether the name `path` is itself a link to another file (a symbolic
// link or another reparse point that stands for a name), or leads to
// another file than `file`: replacing it would then change what it is.
bool nameIsLinkOrElsewhere(const char* path, HANDLE file) {
  const HANDLE named =
      CreateFileA(path, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return true;
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  const bool link = !GetFileInformationByHandleEx(named, FileAttributeTagInfo, &tag, sizeof tag) ||
                    ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                     IsReparseTagNameSurrogate(tag.ReparseTag));
  const bool same = sameHandle(named, file);
  CloseHandle(named);
  return link || !same;
}

// A name beside `path` for its new result, which says what it is and, with
// the process number and `attempt`, cannot be one that another run uses.
std::string pendingNameFor(const char* path, unsigned attempt) {
  std::string name = std::string(path) + ".valdrin-" + std::to_string(GetCurrentProcessId());
  if (attempt > 0) name += "-" + std::to_string(attempt);
  return name + ".incompleto";
}

// Whether the error of making a file means that the folder takes none
// (rather than that the disk is full or failing).
bool folderTakesNoNewFile(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ||
         error == ERROR_NOT_SUPPORTED;
}

ResultFile inPlace(std::unique_ptr<FileBuffer> output) {
  ResultFile result;
  // Other kinds, such as devices and pipes, hold nothing to empty.
  if (GetFileType(handleOf(output->descriptor())) == FILE_TYPE_DISK &&
      _chsize(output->descriptor(), 0) != 0) {
    return result;
  }
  result.words = std::move(output);
  return result;
}

void forgetPendingResult() {
  const HandlerLock lock;
  pendingResult = INVALID_HANDLE_VALUE;
}

// Why the file at `path` could not be opened, from the system's `error`;
// `forWriting` when it was opened to be written.
OpenFailure failureOf(const char* path, DWORD error, bool forWriting) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return OpenFailure::kMissing;
    case ERROR_ACCESS_DENIED: {
      // A folder cannot be opened as a file: it is refused the same way.
      const DWORD attributes = GetFileAttributesA(path);
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return OpenFailure::kFolder;
      }
      return forWriting ? OpenFailure::kWriteProtected : OpenFailure::kUnreadable;
    }
    case ERROR_WRITE_PROTECT:
      return forWriting ? OpenFailure::kWriteProtected : OpenFailure::kUnreadable;
    default:
      return forWriting ? OpenFailure::kFailed : OpenFailure::kUnreadable;
  }
}

// Whether the folder of `path` takes a new file, found by making one that
// the system deletes when it is closed, however the run ends.
OpenFailure probeNewFile(const char* path) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const HANDLE made = CreateFileA(pendingNameFor(path, attempt).c_str(), GENERIC_WRITE | DELETE,
                                    kShareAll, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (made != INVALID_HANDLE_VALUE) {
      CloseHandle(made);
      return OpenFailure::kNone;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
    return folderTakesNoNewFile(error) ? OpenFailure::kNoNewFile : OpenFailure::kFailed;
  }
  return OpenFailure::kFailed;
}

// Whether the error of giving a new file its access rules or owner means
// that they cannot be given here (rather than that the system failed).
bool cannotBeGiven(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_PRIVILEGE_NOT_HELD ||
         error == ERROR_INVALID_OWNER || error == ERROR_NOT_SUPPORTED ||
         error == ERROR_INVALID_FUNCTION;
}

}  // namespace

RunSignals::RunSignals() { SetConsoleCtrlHandler(cleanUpOnEnd, TRUE); }

RunSignals::~RunSignals() { SetConsoleCtrlHandler(cleanUpOnEnd, FALSE); }

void openClosedStandardStreams() {
  const DWORD kinds[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  FILE* const streams[] = {stdin, stdout, stderr};
  for (int fd = 0; fd < 3; ++fd) {
    const HANDLE handle = GetStdHandle(kinds[fd]);
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr &&
        GetFileType(handle) != FILE_TYPE_UNKNOWN) {
      continue;
    }
    // A process started without this handle: the null device takes its
    // descriptor, so that the stream reads as ended, or takes what is
    // written, instead of failing.
    const int opened = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (opened < 0) continue;
    if (opened != fd) {
      _dup2(opened, fd);
      _close(opened);
    }
#ifndef _UCRT
    // The C runtime leaves such a stream without a descriptor, and a
    // reopen by name fails on it; it is given the one just made.
    if (_fileno(streams[fd]) < 0) streams[fd]->_file = fd;
#endif
    std::clearerr(streams[fd]);
    SetStdHandle(kinds[fd], handleOf(fd));
  }
}

bool standardInputIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool standardOutputIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// A console has no stop and continue, so the prompt is never shown again.
HiddenTyping::HiddenTyping(const char*) : active_(false) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  if (!GetConsoleMode(input, &mode)) return;
  {
    const HandlerLock lock;
    consoleInput = input;
    savedMode = mode;
    modeChanged = true;
  }
  // What was typed before the prompt is no part of the key.
  FlushConsoleInputBuffer(input);
  SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  active_ = true;
}

HiddenTyping::~HiddenTyping() {
  if (!active_) return;
  const HandlerLock lock;
  if (modeChanged) SetConsoleMode(consoleInput, savedMode);
  modeChanged = false;
}

// The console edits the line itself, under ReadConsole, through the C
// runtime's standard input.
LineRead HiddenTyping::readLine(TypedLine& line) {
  line.shorten(0);
  return LineRead::kFailed;
}

void pauseForKeyPress(const char*) {
  std::cout << std::flush;
  // The command interpreter's own prompt and wait; if it cannot be
  // started, the run simply goes on.
  std::system("pause");
}

// The most that one call of the C runtime reads or writes.
constexpr std::size_t kLargestCall = 1u << 30;

std::ptrdiff_t readSomeOf(int descriptor, char* to, std::size_t length) {
  return _read(descriptor, to, static_cast<unsigned>(std::min(length, kLargestCall)));
}

std::ptrdiff_t writeSomeOf(int descriptor, const char* from, std::size_t length) {
  return _write(descriptor, from, static_cast<unsigned>(std::min(length, kLargestCall)));
}

void closeDescriptor(int descriptor) { _close(descriptor); }

// The files are opened so that they can be renamed or replaced while the
// run waits for the key, as on other systems: the names are checked
// against them once the key is given. Their handles are not passed on to
// the command interpreter of the pause.
OpenedFile openForReading(const char* path) {
  OpenedFile opened;
  const HANDLE file = CreateFileA(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    opened.failure = failureOf(path, GetLastError(), false);
    return opened;
  }
  opened.file = openFileOver(file, false);
  if (!opened.file) opened.failure = OpenFailure::kUnreadable;
  return opened;
}

OpenedFile openForWritingUnemptied(const char* path) {
  OpenedFile opened;
  // Its attributes and access rules are read when a new result is to take
  // them; a file whose rules may not be read is still opened.
  const DWORD rights[] = {GENERIC_WRITE | FILE_READ_ATTRIBUTES | READ_CONTROL, GENERIC_WRITE};
  DWORD error = ERROR_ACCESS_DENIED;
  for (DWORD wanted : rights) {
    const HANDLE existing = CreateFileA(path, wanted, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
      opened.file = openFileOver(existing, true);
      if (!opened.file) opened.failure = OpenFailure::kFailed;
      return opened;
    }
    error = GetLastError();
    if (error != ERROR_ACCESS_DENIED) break;
  }
  opened.failure =
      error == ERROR_FILE_NOT_FOUND ? probeNewFile(path) : failureOf(path, error, true);
  return opened;
}

std::string currentFolder() {
  std::vector<char> path(MAX_PATH + 1);
  for (;;) {
    const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(path.size()), path.data());
    if (length == 0) return ".";
    if (length < path.size()) return std::string(path.data(), length);
    path.resize(length + 1);
  }
}

bool sameOpenFile(const FileBuffer& a, const FileBuffer& b) {
  return sameHandle(handleOf(a.descriptor()), handleOf(b.descriptor()));
}

bool nameLeadsTo(const char* path, const FileBuffer& file) {
  // Through links, as the name is opened.
  const HANDLE named = CreateFileA(path, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  const bool same = sameHandle(named, handleOf(file.descriptor()));
  CloseHandle(named);
  // A file removed while it is open keeps its name until it is closed,
  // but is gone as far as the name goes.
  FILE_STANDARD_INFO standard;
  if (GetFileInformationByHandleEx(handleOf(file.descriptor()), FileStandardInfo, &standard,
                                   sizeof standard) &&
      standard.DeletePending) {
    return false;
  }
  return same;
}

StreamsOnFiles standardStreamsOn(const FileBuffer* a, const FileBuffer* b) {
  StreamsOnFiles on;
  for (const FileBuffer* file : {a, b}) {
    if (file == nullptr) continue;
    const HANDLE handle = handleOf(file->descriptor());
    if (sameHandle(handleOf(_fileno(stdout)), handle)) on.output = true;
    if (sameHandle(handleOf(_fileno(stderr)), handle)) on.error = true;
  }
  return on;
}

bool sizeOfOpenFile(const FileBuffer& file, std::uint64_t& size) {
  const HANDLE handle = handleOf(file.descriptor());
  LARGE_INTEGER bytes;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &bytes)) return false;
  size = static_cast<std::uint64_t>(bytes.QuadPart);
  return true;
}

ResultFile startResult(const char* path, std::unique_ptr<FileBuffer> output,
                       const FileBuffer& model) {
  const HANDLE old = output ? handleOf(output->descriptor()) : INVALID_HANDLE_VALUE;
  BY_HANDLE_FILE_INFORMATION opened = {};
  if (output) {
    // A name moved since it was checked leads to a file that the user did
    // not name as the result: neither it nor the file that lost the name
    // is written.
    if (!nameLeadsTo(path, *output)) return ResultFile();
    // Replacing the name would change what "output.txt" is: a link would
    // lose its target, other names would keep the old text, a device or a
    // pipe would become a file.
    if (GetFileType(old) != FILE_TYPE_DISK || !GetFileInformationByHandle(old, &opened) ||
        (opened.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || opened.nNumberOfLinks > 1 ||
        nameIsLinkOrElsewhere(path, old)) {
      return inPlace(std::move(output));
    }
  }

  ResultFile result;
  HANDLE made = INVALID_HANDLE_VALUE;
  std::string name;
  // The right to change the owner is asked for where the folder grants
  // it; the new file is owned by this user anyway, and needs it only when
  // "output.txt" has another owner.
  const DWORD rights = GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | READ_CONTROL | WRITE_DAC;
  bool ownerRight = true;
  for (unsigned attempt = 0; attempt < 100 && made == INVALID_HANDLE_VALUE;) {
    name = pendingNameFor(path, attempt);
    made = CreateFileA(name.c_str(), rights | (ownerRight ? WRITE_OWNER : 0), kShareAll, nullptr,
                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made != INVALID_HANDLE_VALUE) break;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
      ++attempt;
    } else if (error == ERROR_ACCESS_DENIED && ownerRight) {
      ownerRight = false;
    } else if (folderTakesNoNewFile(error) && output) {
      return inPlace(std::move(output));
    } else {
      return result;
    }
  }
  if (made == INVALID_HANDLE_VALUE) return result;
  // Marked at once, so that no way of ending the run leaves it behind; a
  // file system that cannot mark it leaves the removal to the handler and
  // to discardResult.
  const bool marked = markForDeletion(made, true);
  {
    const HandlerLock lock;
    pendingResult = made;
  }
  result.pendingName = name;
  result.isNew = true;
  result.words = openFileOver(made, true);
  if (!result.words) {
    forgetPendingResult();
    if (!marked) DeleteFileA(name.c_str());
    return ResultFile();
  }
  if (!output) {
    // No more access for others than "input.txt" gives.
    takeAccessRulesOf(handleOf(model.descriptor()), made);
    return result;
  }
  // The new file is what "output.txt" was, but for its bytes; one whose
  // access rules or owner cannot be kept would not be, and one that the
  // system failed to give them is not started.
  if (!takeSecurityOf(old, made)) {
    const bool cannot = cannotBeGiven(GetLastError());
    discardResult(result);
    if (cannot) return inPlace(std::move(output));
    return ResultFile();
  }
  if (!takeAttributesOf(opened.dwFileAttributes, made)) {
    discardResult(result);
    return ResultFile();
  }
  result.replaced = std::move(output);
  return result;
}

CommitOutcome commitResult(ResultFile& result, const char* path) {
  if (!result.words) return CommitOutcome::kFailed;
  const HANDLE made = handleOf(result.words->descriptor());
  if (!result.isNew) {
    // In place: a device or a pipe has no disk to flush to.
    const bool done =
        result.words->flushAll() && (GetFileType(made) != FILE_TYPE_DISK || FlushFileBuffers(made));
    return done ? CommitOutcome::kDone : CommitOutcome::kFailed;
  }
  if (!result.words->flushAll() || !FlushFileBuffers(made)) {
    discardResult(result);
    return CommitOutcome::kFailed;
  }
  // Windows renames over no file that is open, ours included.
  result.replaced.reset();
  bool moved = false;
  {
    const HandlerLock lock;
    // The mark would delete the file under its new name; once it is
    // taken back, the lock keeps the handler from ending the run before
    // the file is "output.txt" or marked again.
    if (!ending && markForDeletion(made, false)) {
      moved = MoveFileExA(result.pendingName.c_str(), path,
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
      if (!moved) markForDeletion(made, true);
    }
    if (moved) pendingResult = INVALID_HANDLE_VALUE;
  }
  if (!moved) {
    discardResult(result);
    return CommitOutcome::kFailed;
  }
  result.pendingName.clear();
  // The move's write-through has flushed the folder with it.
  return CommitOutcome::kDone;
}

void discardResult(ResultFile& result) {
  if (result.pendingName.empty()) return;
  if (result.words) {
    const HANDLE made = handleOf(result.words->descriptor());
    const bool marked = markForDeletion(made, true);
    forgetPendingResult();
    result.words.reset();
    if (!marked) DeleteFileA(result.pendingName.c_str());
  }
  result.pendingName.clear();
}

bool slashQuestionAsksForUsage() { return true; }

// Windows writes a file's cache behind on its own while it is made, and has
// no call that starts the writeback of a range without waiting for it
// (FlushFileBuffers waits for the whole file); a reservation of the room
// (FileAllocationInfo) could not be measured here, where Windows runs only
// under Wine. So the result is written as it comes.
ResultWriting prepareResultWriting(const ResultFile&, std::uint64_t) { return ResultWriting(); }

void startWriteback(const FileBuffer&, std::uint64_t, std::uint64_t) {}

void releaseUnusedRoom(const FileBuffer&) {}
