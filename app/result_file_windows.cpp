// The facts and the calls of the system under the result on Windows.

#include "app/result_file_windows.h"

#include <io.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/files.h"
#include "app/files_windows.h"
#include "app/result_file_platform.h"
#include "app/run_signals_windows.h"
#include "app/windows_calls.h"

namespace {

// The security descriptor of `file` with the parts `what`; empty when it
// cannot be read, and `error` then says why.
std::vector<unsigned char> securityOf(WindowsCalls& calls, HANDLE file, SECURITY_INFORMATION what,
                                      DWORD& error) {
  DWORD size = 0;
  calls.getSecurity(file, what, nullptr, 0, &size);
  error = GetLastError();
  std::vector<unsigned char> rules(size);
  if (size == 0 || !calls.getSecurity(file, what, rules.data(), size, &size)) {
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
bool takeAccessRulesOf(WindowsCalls& calls, HANDLE model, HANDLE made) {
  DWORD error = 0;
  std::vector<unsigned char> wanted = securityOf(calls, model, DACL_SECURITY_INFORMATION, error);
  if (wanted.empty()) return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED;
  std::vector<unsigned char> given = securityOf(calls, made, DACL_SECURITY_INFORMATION, error);
  if (!given.empty() && sameAccessRules(wanted.data(), given.data())) return true;
  return calls.setSecurity(made, DACL_SECURITY_INFORMATION, wanted.data()) != 0;
}

// Gives the new file `made` the access rules, the owner and the group of
// `model`; false when the access rules or the owner could not be kept. The
// group, which Windows itself does not use, is kept where it can be.
bool takeSecurityOf(WindowsCalls& calls, HANDLE model, HANDLE made) {
  if (!takeAccessRulesOf(calls, model, made)) return false;
  const SECURITY_INFORMATION names = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION;
  DWORD error = 0;
  std::vector<unsigned char> wanted = securityOf(calls, model, names, error);
  if (wanted.empty()) return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED;
  std::vector<unsigned char> given = securityOf(calls, made, names, error);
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
  if (differ(0) && !calls.setSecurity(made, OWNER_SECURITY_INFORMATION, wanted.data())) {
    return false;
  }
  if (differ(1)) calls.setSecurity(made, GROUP_SECURITY_INFORMATION, wanted.data());
  return true;
}

// The attributes of "output.txt" that a new file can take and that say
// how it is to be shown or kept.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool takeAttributesOf(WindowsCalls& calls, DWORD attributes, HANDLE made) {
  FILE_BASIC_INFO basic = {};
  // Times of 0 are left as they are.
  basic.FileAttributes = attributes & kKeptAttributes;
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return calls.setFileInformation(made, FileBasicInfo, &basic, sizeof basic) != 0;
}

// Whether the name `path` is itself a link to another file (a symbolic
// link or another reparse point that stands for a name), or leads to
// another file than `file`: replacing it would then change what it is.
bool nameIsLinkOrElsewhere(WindowsCalls& calls, const char* path, HANDLE file) {
  const HANDLE named = calls.createFile(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
  if (named == INVALID_HANDLE_VALUE) return true;
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  const bool link = !calls.getFileInformationEx(named, FileAttributeTagInfo, &tag, sizeof tag) ||
                    ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                     IsReparseTagNameSurrogate(tag.ReparseTag));
  const bool same = sameHandle(calls, named, file);
  calls.closeHandle(named);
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

// Whether the error of giving a new file its access rules or owner means
// that they cannot be given here (rather than that the system failed).
bool cannotBeGiven(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_PRIVILEGE_NOT_HELD ||
         error == ERROR_INVALID_OWNER || error == ERROR_NOT_SUPPORTED ||
         error == ERROR_INVALID_FUNCTION;
}

}  // namespace

NewFileTaken probeNewFile(const char* path) { return probeNewFile(systemWindowsCalls(), path); }

// Found by making a new file that the system deletes when it is closed,
// however the run ends.
NewFileTaken probeNewFile(WindowsCalls& calls, const char* path) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const HANDLE made =
        calls.createFile(pendingNameFor(path, attempt).c_str(), GENERIC_WRITE | DELETE, kShareAll,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE);
    if (made != INVALID_HANDLE_VALUE) {
      calls.closeHandle(made);
      return NewFileTaken::kMade;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
    return folderTakesNoNewFile(error) ? NewFileTaken::kRefused : NewFileTaken::kFailed;
  }
  return NewFileTaken::kFailed;
}

namespace {

// The primitives of the result on Windows, made with `calls`.
class WindowsResultPlatform final : public ResultPlatform {
 public:
  explicit WindowsResultPlatform(WindowsCalls& calls) : calls_(calls) {}

  OutputFacts factsOfOutput(const char* path, const FileBuffer& output) override;
  // The rename is written through with the folder (MOVEFILE_WRITE_THROUGH),
  // which needs no folder opened here.
  FolderOpening probeFolderOf(const char*) override { return FolderOpening::kOpens; }
  NewFileTaken makeNewFile(const char* path, bool replacing, const FileBuffer& model,
                           ResultState& result) override;
  OutputFacts::Kept keepWhatOutputIs(const FileBuffer& output, ResultState& result) override;
  void emptyInPlace(std::unique_ptr<FileBuffer> output, ResultState& result) override;
  // Windows writes a file's cache behind on its own while it is made, and
  // has no call that starts the writeback of a range without waiting for
  // it (FlushFileBuffers waits for the whole file); a reservation of the
  // room (FileAllocationInfo) could not be measured here, where Windows
  // runs only under Wine. So the result is written as it comes.
  void prepareResultWriting(ResultState&, std::uint64_t) override {}
  void startWriteback(const FileBuffer&, std::uint64_t, std::uint64_t) override {}
  void releaseUnusedRoom(const FileBuffer&) override {}
  bool flushInPlace(FileBuffer& words) override;
  bool flushNewFile(ResultState& result) override {
    return calls_.flushFileBuffers(handleOf(result.words->descriptor())) != 0;
  }
  Placing putInPlace(ResultState& result, const char* path) override;
  void removeNewFile(ResultState& result) override;

 private:
  WindowsCalls& calls_;
};

OutputFacts WindowsResultPlatform::factsOfOutput(const char* path, const FileBuffer& output) {
  // Found in order, and only while none decides: the name of a pipe, once
  // opened, would take one of its instances.
  OutputFacts facts;
  facts.exists = true;
  const HANDLE old = handleOf(output.descriptor());
  // A name moved since it was checked leads to a file that the user did
  // not name as the result: neither it nor the file that lost the name is
  // written.
  facts.nameLeadsToIt = nameLeadsTo(calls_, path, output);
  if (!facts.nameLeadsToIt) return facts;
  // GetFileType tells a failure from a kind it does not know by the error.
  SetLastError(NO_ERROR);
  const DWORD type = calls_.getFileType(old);
  BY_HANDLE_FILE_INFORMATION opened = {};
  if ((type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) ||
      (type == FILE_TYPE_DISK && !calls_.getFileInformation(old, &opened))) {
    facts.openFileDescribed = false;
    return facts;
  }
  facts.regularFile =
      type == FILE_TYPE_DISK && (opened.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  if (!facts.regularFile) return facts;
  facts.names = opened.nNumberOfLinks;
  if (facts.names > 1) return facts;
  facts.nameIsLinkOrElsewhere = nameIsLinkOrElsewhere(calls_, path, old);
  return facts;
}

NewFileTaken WindowsResultPlatform::makeNewFile(const char* path, bool replacing,
                                                const FileBuffer& model, ResultState& result) {
  HANDLE made = INVALID_HANDLE_VALUE;
  std::string name;
  // The right to change the owner is asked for where the folder grants
  // it; the new file is owned by this user anyway, and needs it only when
  // "output.txt" has another owner.
  const DWORD rights = GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | READ_CONTROL | WRITE_DAC;
  bool ownerRight = true;
  for (unsigned attempt = 0; attempt < 100 && made == INVALID_HANDLE_VALUE;) {
    name = pendingNameFor(path, attempt);
    made = calls_.createFile(name.c_str(), rights | (ownerRight ? WRITE_OWNER : 0), kShareAll,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (made != INVALID_HANDLE_VALUE) break;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
      ++attempt;
    } else if (error == ERROR_ACCESS_DENIED && ownerRight) {
      ownerRight = false;
    } else {
      return folderTakesNoNewFile(error) ? NewFileTaken::kRefused : NewFileTaken::kFailed;
    }
  }
  if (made == INVALID_HANDLE_VALUE) return NewFileTaken::kFailed;
  // Marked at once, so that no way of ending the run leaves it behind; a
  // file system that cannot mark it leaves the removal to the handler and
  // to discardResult.
  const bool marked = markForDeletion(calls_, made, OnLastClose::kDeleted);
  recordPendingResult(made);
  result.words = openFileOver(calls_, made, FileUse::kWriting);
  if (!result.words) {
    recordPendingResult(INVALID_HANDLE_VALUE);
    if (!marked) calls_.deleteFile(name.c_str());
    return NewFileTaken::kFailed;
  }
  result.pendingName = name;
  result.isNew = true;
  // No more access for others than "input.txt" gives: a new file left with
  // the folder's rules, which may be wider, is no result.
  if (!replacing && !takeAccessRulesOf(calls_, handleOf(model.descriptor()), made)) {
    discardNewFile(result);
    return NewFileTaken::kFailed;
  }
  return NewFileTaken::kMade;
}

OutputFacts::Kept WindowsResultPlatform::keepWhatOutputIs(const FileBuffer& output,
                                                          ResultState& result) {
  const HANDLE old = handleOf(output.descriptor());
  const HANDLE made = handleOf(result.words->descriptor());
  if (!takeSecurityOf(calls_, old, made)) {
    return cannotBeGiven(GetLastError()) ? OutputFacts::Kept::kNo : OutputFacts::Kept::kFailed;
  }
  BY_HANDLE_FILE_INFORMATION opened = {};
  if (!calls_.getFileInformation(old, &opened)) return OutputFacts::Kept::kFailed;
  if (!takeAttributesOf(calls_, opened.dwFileAttributes, made)) {
    return cannotBeGiven(GetLastError()) ? OutputFacts::Kept::kNo : OutputFacts::Kept::kFailed;
  }
  return OutputFacts::Kept::kYes;
}

void WindowsResultPlatform::emptyInPlace(std::unique_ptr<FileBuffer> output, ResultState& result) {
  // Other kinds, such as devices and pipes, hold nothing to empty.
  if (calls_.getFileType(handleOf(output->descriptor())) == FILE_TYPE_DISK &&
      calls_.changeSize(output->descriptor(), 0) != 0) {
    return;
  }
  result.words = std::move(output);
}

bool WindowsResultPlatform::flushInPlace(FileBuffer& words) {
  // A device or a pipe has no disk to flush to.
  const HANDLE file = handleOf(words.descriptor());
  return calls_.getFileType(file) != FILE_TYPE_DISK || calls_.flushFileBuffers(file);
}

Placing WindowsResultPlatform::putInPlace(ResultState& result, const char* path) {
  const HANDLE made = handleOf(result.words->descriptor());
  // Windows renames over no file that is open, ours included.
  result.replaced.reset();
  bool moved = false;
  {
    const RecordLock lock;
    // The mark would delete the file under its new name; once it is
    // taken back, the lock keeps the handler from ending the run before
    // the file is "output.txt" or marked again.
    if (!runEndingLocked() && markForDeletion(calls_, made, OnLastClose::kKept)) {
      moved = calls_.moveFile(result.pendingName.c_str(), path,
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
      if (!moved) markForDeletion(calls_, made, OnLastClose::kDeleted);
    }
    if (moved) recordPendingResultLocked(INVALID_HANDLE_VALUE);
  }
  if (!moved) return Placing::kNotPlaced;
  result.pendingName.clear();
  // The move's write-through has flushed the folder with it.
  return Placing::kPlaced;
}

void WindowsResultPlatform::removeNewFile(ResultState& result) {
  if (result.pendingName.empty()) return;
  if (result.words) {
    const HANDLE made = handleOf(result.words->descriptor());
    const bool marked = markForDeletion(calls_, made, OnLastClose::kDeleted);
    recordPendingResult(INVALID_HANDLE_VALUE);
    // Emptied first where it may not go, so that what stays holds nothing:
    // after what its buffer still holds is written, or closing it would
    // write that after the emptying.
    if (!marked) {
      result.words->flushAll();
      LARGE_INTEGER start{};
      if (calls_.setFilePointer(made, start)) calls_.setEndOfFile(made);
    }
    result.words.reset();
    if (!marked && !calls_.deleteFile(result.pendingName.c_str()) &&
        GetLastError() != ERROR_FILE_NOT_FOUND) {
      result.leftover = result.pendingName;
    }
  }
  result.pendingName.clear();
}

}  // namespace

std::unique_ptr<ResultPlatform> makeWindowsResultPlatform(WindowsCalls& calls) {
  return std::make_unique<WindowsResultPlatform>(calls);
}

std::unique_ptr<ResultPlatform> makeSystemResultPlatform() {
  return makeWindowsResultPlatform(systemWindowsCalls());
}

// probeFolderOf of app/folder_facts.h, on the system's calls.
FolderOpening probeFolderOf(const char* path) {
  return WindowsResultPlatform(systemWindowsCalls()).probeFolderOf(path);
}
