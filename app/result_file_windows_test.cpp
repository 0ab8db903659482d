// The result and the file checks on Windows with each call of the system
// failed in turn, as the system fails it, and with answers that the file
// system here (Wine's) cannot give.

#include "app/result_file_windows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/files.h"
#include "app/files_windows.h"
#include "app/result_file.h"
#include "app/result_file_platform.h"
#include "app/testing/failing_windows_calls.h"
#include "app/testing/process_testing.h"
#include "app/testing/result_folder_testing.h"
#include "app/windows_calls.h"

namespace {

using Call = WindowsCall;

constexpr char kInputText[] = "the input";
constexpr char kOldText[] = "the old output, longer than the new";
// No line end, which a text file on Windows writes as two bytes.
constexpr char kNewText[] = "the new text";
// A part of the new file's name and of no other.
constexpr char kPending[] = ".incompleto";

// The calls that make the new file: its name alone has kPending in it.
WindowsFault onNewFile(Call call, DWORD error, unsigned nth = 0) {
  return {call, error, nth, kPending};
}

// The name of `path` in its folder.
std::string baseName(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

// Makes the name of "output.txt", opened as itself, show as a reparse
// point with `tag`, which Wine never shows.
std::function<void(FailingWindowsCalls&)> shownAsReparsePoint(DWORD tag) {
  return [tag](FailingWindowsCalls& calls) {
    calls.alter(Call::kAttributeTagInfo, [tag](void* information) {
      auto* shown = static_cast<FILE_ATTRIBUTE_TAG_INFO*>(information);
      shown->FileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
      shown->ReparseTag = tag;
    });
  };
}

// The names that a run's folder is to hold: "input.txt", and
// "output.txt" where `withOutput`.
std::set<std::string> namesWith(bool withOutput) {
  return withOutput ? kJustTheTwoFiles : std::set<std::string>{"input.txt"};
}

enum class Way { kNone, kNewFile, kInPlace };

// A folder with "input.txt", and "output.txt" holding kOldText where
// `old`, and the open files of a run in it.
struct RunFolder : ResultFolder {
  explicit RunFolder(bool old) : ResultFolder(kInputText, old ? kOldText : nullptr) {}
};

struct Row {
  const char* name;
  bool old;  // whether there is an "output.txt" before
  std::vector<WindowsFault> faults;
  Way way;
  CommitOutcome outcome;  // of the commit, when started
  const char* after;      // what "output.txt" holds afterwards; null for none
  // Answers changed, where the system here cannot give them.
  std::function<void(FailingWindowsCalls&)> alter = nullptr;
};

// Each row: the way taken, the commit's outcome, "output.txt" byte for
// byte and the folder's names afterwards, the new file gone however it
// ended.
void runRow(const Row& row) {
  SCOPED_TRACE(row.name);
  RunFolder folder(row.old);
  ASSERT_TRUE(folder.input);
  ASSERT_EQ(folder.existing != nullptr, row.old);
  FailingWindowsCalls calls(systemWindowsCalls());
  for (const WindowsFault& fault : row.faults) calls.fail(fault);
  if (row.alter) row.alter(calls);
  {
    ResultFile result =
        ResultFile::start(makeWindowsResultPlatform(calls), folder.output.c_str(),
                          std::move(folder.existing), *folder.input, sizeof kNewText);
    EXPECT_EQ(result.started(), row.way != Way::kNone);
    if (result.started()) {
      EXPECT_EQ(result.isNew(), row.way == Way::kNewFile);
      std::ostream out(&result.words());
      out << kNewText;
      EXPECT_EQ(result.commit(folder.output.c_str()), row.outcome);
      EXPECT_EQ(result.leftover(), "");
    }
  }
  if (row.way != Way::kNewFile) {
    EXPECT_EQ(calls.made(Call::kMoveFile), 0u);
  }
  EXPECT_EQ(namesIn(folder.dir.path()), namesWith(row.after != nullptr));
  if (row.after != nullptr) {
    EXPECT_EQ(readFile(folder.output), row.after);
  }
}

TEST(WindowsResult, EachFailingCallOfTheFactsGivesItsWay) {
  const Row rows[] = {
      {"nothing fails", true, {}, Way::kNewFile, CommitOutcome::kDone, kNewText},
      {"nothing fails, no output.txt", false, {}, Way::kNewFile, CommitOutcome::kDone, kNewText},
      // The name is opened first, to see that it still leads to the file.
      {"opening the name: ERROR_SHARING_VIOLATION",
       true,
       {{Call::kCreateFile, ERROR_SHARING_VIOLATION, 1}},
       Way::kNone,
       CommitOutcome::kFailed,
       kOldText},
      {"opening the name: ERROR_ACCESS_DENIED",
       true,
       {{Call::kCreateFile, ERROR_ACCESS_DENIED, 1}},
       Way::kNone,
       CommitOutcome::kFailed,
       kOldText},
      // File systems without 128-bit identifiers tell files apart by the
      // older index.
      {"the 128-bit identifier: ERROR_INVALID_PARAMETER",
       true,
       {{Call::kFileIdInfo, ERROR_INVALID_PARAMETER}},
       Way::kNewFile,
       CommitOutcome::kDone,
       kNewText},
      {"neither identifier: ERROR_IO_DEVICE",
       true,
       {{Call::kFileIdInfo, ERROR_INVALID_PARAMETER}, {Call::kFileInformation, ERROR_IO_DEVICE}},
       Way::kNone,
       CommitOutcome::kFailed,
       kOldText},
      {"the file removed while open",
       true,
       {},
       Way::kNone,
       CommitOutcome::kFailed,
       kOldText,
       [](FailingWindowsCalls& calls) {
         calls.alter(Call::kStandardInfo, [](void* information) {
           static_cast<FILE_STANDARD_INFO*>(information)->DeletePending = TRUE;
         });
       }},
      // A file that the system cannot describe is not written at all.
      {"its kind: ERROR_IO_DEVICE",
       true,
       {{Call::kFileType, ERROR_IO_DEVICE}},
       Way::kNone,
       CommitOutcome::kFailed,
       kOldText},
      {"its information: ERROR_IO_DEVICE",
       true,
       {{Call::kFileInformation, ERROR_IO_DEVICE}},
       Way::kNone,
       CommitOutcome::kFailed,
       kOldText},
      // What a new file would not be is written in place.
      {"two names",
       true,
       {},
       Way::kInPlace,
       CommitOutcome::kDone,
       kNewText,
       [](FailingWindowsCalls& calls) {
         calls.alter(Call::kFileInformation, [](void* information) {
           static_cast<BY_HANDLE_FILE_INFORMATION*>(information)->nNumberOfLinks = 2;
         });
       }},
      {"a symbolic link",
       true,
       {},
       Way::kInPlace,
       CommitOutcome::kDone,
       kNewText,
       shownAsReparsePoint(IO_REPARSE_TAG_SYMLINK)},
      {"a folder's junction",
       true,
       {},
       Way::kInPlace,
       CommitOutcome::kDone,
       kNewText,
       shownAsReparsePoint(IO_REPARSE_TAG_MOUNT_POINT)},
      // A reparse point that stands for no other name (deduplicated data)
      // is the file itself.
      {"a reparse point of its data",
       true,
       {},
       Way::kNewFile,
       CommitOutcome::kDone,
       kNewText,
       shownAsReparsePoint(IO_REPARSE_TAG_DEDUP)},
  };
  for (const Row& row : rows) runRow(row);
}

TEST(WindowsResult, EachFailingCallOfTheNewFileGivesItsWay) {
  const Row rows[] = {
      // A folder that takes no new file: in place, or with no "output.txt"
      // no result.
      {"making it: ERROR_ACCESS_DENIED",
       true,
       {onNewFile(Call::kCreateFile, ERROR_ACCESS_DENIED)},
       Way::kInPlace,
       CommitOutcome::kDone,
       kNewText},
      {"making it: ERROR_ACCESS_DENIED, no output.txt",
       false,
       {onNewFile(Call::kCreateFile, ERROR_ACCESS_DENIED)},
       Way::kNone,
       CommitOutcome::kFailed,
       nullptr},
      {"making it: ERROR_WRITE_PROTECT",
       true,
       {onNewFile(Call::kCreateFile, ERROR_WRITE_PROTECT)},
       Way::kInPlace,
       CommitOutcome::kDone,
       kNewText},
      {"making it: ERROR_WRITE_PROTECT, no output.txt",
       false,
       {onNewFile(Call::kCreateFile, ERROR_WRITE_PROTECT)},
       Way::kNone,
       CommitOutcome::kFailed,
       nullptr},
      // A failure of the system is no result.
      {"making it: ERROR_DISK_FULL",
       true,
       {onNewFile(Call::kCreateFile, ERROR_DISK_FULL)},
       Way::kNone,
       CommitOutcome::kFailed,
       kOldText},
      {"making it: ERROR_HANDLE_DISK_FULL, no output.txt",
       false,
       {onNewFile(Call::kCreateFile, ERROR_HANDLE_DISK_FULL)},
       Way::kNone,
       CommitOutcome::kFailed,
       nullptr},
      {"making it: ERROR_IO_DEVICE",
       true,
       {onNewFile(Call::kCreateFile, ERROR_IO_DEVICE)},
       Way::kNone,
       CommitOutcome::kFailed,
       kOldText},
      // A folder that grants a new file but not the right to change its
      // owner still takes one, and a name in use is passed over.
      {"the right to change its owner: ERROR_ACCESS_DENIED",
       true,
       {onNewFile(Call::kCreateFile, ERROR_ACCESS_DENIED, 1)},
       Way::kNewFile,
       CommitOutcome::kDone,
       kNewText},
      {"its name taken: ERROR_FILE_EXISTS",
       true,
       {onNewFile(Call::kCreateFile, ERROR_FILE_EXISTS, 1)},
       Way::kNewFile,
       CommitOutcome::kDone,
       kNewText},
      {"its name taken: ERROR_FILE_EXISTS, no output.txt",
       false,
       {onNewFile(Call::kCreateFile, ERROR_FILE_EXISTS, 1)},
       Way::kNewFile,
       CommitOutcome::kDone,
       kNewText},
      // A volume without the delete mark: the new file is removed by name.
      {"its delete mark: ERROR_NOT_SUPPORTED",
       true,
       {{Call::kSetDisposition, ERROR_NOT_SUPPORTED, 1}},
       Way::kNewFile,
       CommitOutcome::kDone,
       kNewText},
      {"its descriptor: ERROR_TOO_MANY_OPEN_FILES",
       true,
       {{Call::kOpenDescriptor, ERROR_TOO_MANY_OPEN_FILES}},
       Way::kNone,
       CommitOutcome::kFailed,
       kOldText},
      {"its descriptor, without its delete mark",
       false,
       {{Call::kOpenDescriptor, ERROR_TOO_MANY_OPEN_FILES},
        {Call::kSetDisposition, ERROR_NOT_SUPPORTED}},
       Way::kNone,
       CommitOutcome::kFailed,
       nullptr},
  };
  for (const Row& row : rows) runRow(row);
}

TEST(WindowsResult, EachFailingCallOfWhatTheNewFileKeepsGivesItsWay) {
  const Row rows[] = {
      // Access rules that cannot be read are rules that it cannot be given.
      {"the access rules: ERROR_ACCESS_DENIED",
       true,
       {{Call::kGetSecurity, ERROR_ACCESS_DENIED}},
       Way::kInPlace,
       CommitOutcome::kDone,
       kNewText},
      // A file system without access rules has none to keep.
      {"the access rules: ERROR_NOT_SUPPORTED",
       true,
       {{Call::kGetSecurity, ERROR_NOT_SUPPORTED}},
       Way::kNewFile,
       CommitOutcome::kDone,
       kNewText},
      {"the access rules: ERROR_IO_DEVICE",
       true,
       {{Call::kGetSecurity, ERROR_IO_DEVICE}},
       Way::kNone,
       CommitOutcome::kFailed,
       kOldText},
      // The new file's own rules asked for first, and the old file's then
      // set as they are: the third call asks the size of the new file's.
      {"setting the access rules: ERROR_ACCESS_DENIED",
       true,
       {{Call::kGetSecurity, ERROR_IO_DEVICE, 3}, {Call::kSetSecurity, ERROR_ACCESS_DENIED}},
       Way::kInPlace,
       CommitOutcome::kDone,
       kNewText},
      {"setting the access rules: ERROR_IO_DEVICE",
       true,
       {{Call::kGetSecurity, ERROR_IO_DEVICE, 3}, {Call::kSetSecurity, ERROR_IO_DEVICE}},
       Way::kNone,
       CommitOutcome::kFailed,
       kOldText},
      // With no "output.txt", the new file takes the access rules of
      // "input.txt": one that keeps the folder's, which may give more
      // access, is no result; a file system without access rules has none.
      {"input.txt's access rules: ERROR_IO_DEVICE, no output.txt",
       false,
       {{Call::kGetSecurity, ERROR_IO_DEVICE}},
       Way::kNone,
       CommitOutcome::kFailed,
       nullptr},
      {"input.txt's access rules: ERROR_NOT_SUPPORTED, no output.txt",
       false,
       {{Call::kGetSecurity, ERROR_NOT_SUPPORTED}},
       Way::kNewFile,
       CommitOutcome::kDone,
       kNewText},
      {"setting input.txt's access rules: ERROR_ACCESS_DENIED, no output.txt",
       false,
       {{Call::kGetSecurity, ERROR_IO_DEVICE, 3}, {Call::kSetSecurity, ERROR_ACCESS_DENIED}},
       Way::kNone,
       CommitOutcome::kFailed,
       nullptr},
      // After both access rules, the owner and group of each, the new
      // file's from the seventh call.
      {"the new file's owner: ERROR_ACCESS_DENIED",
       true,
       {{Call::kGetSecurity, ERROR_ACCESS_DENIED, 7}},
       Way::kInPlace,
       CommitOutcome::kDone,
       kNewText},
      {"the new file's owner: ERROR_IO_DEVICE",
       true,
       {{Call::kGetSecurity, ERROR_IO_DEVICE, 7}},
       Way::kNone,
       CommitOutcome::kFailed,
       kOldText},
      {"the attributes: ERROR_ACCESS_DENIED",
       true,
       {{Call::kSetBasicInfo, ERROR_ACCESS_DENIED}},
       Way::kInPlace,
       CommitOutcome::kDone,
       kNewText},
      {"the attributes: ERROR_IO_DEVICE",
       true,
       {{Call::kSetBasicInfo, ERROR_IO_DEVICE}},
       Way::kNone,
       CommitOutcome::kFailed,
       kOldText},
      // Its information is asked for the first time by the facts.
      {"the old file's attributes: ERROR_IO_DEVICE",
       true,
       {{Call::kFileInformation, ERROR_IO_DEVICE, 2}},
       Way::kNone,
       CommitOutcome::kFailed,
       kOldText},
  };
  for (const Row& row : rows) runRow(row);
}

// Written in place where no new file can be made.
std::vector<WindowsFault> inPlaceAnd(const WindowsFault& fault) {
  return {onNewFile(Call::kCreateFile, ERROR_ACCESS_DENIED), fault};
}

TEST(WindowsResult, EachFailingCallOfTheInPlaceWriteGivesItsOutcome) {
  const Row rows[] = {
      {"emptying it: ERROR_ACCESS_DENIED", true,
       inPlaceAnd({Call::kChangeSize, ERROR_ACCESS_DENIED}), Way::kNone, CommitOutcome::kFailed,
       kOldText},
      {"emptying it: ERROR_IO_DEVICE", true, inPlaceAnd({Call::kChangeSize, ERROR_IO_DEVICE}),
       Way::kNone, CommitOutcome::kFailed, kOldText},
      // The text is there, but not known to be on the disk.
      {"its flush: ERROR_IO_DEVICE", true, inPlaceAnd({Call::kFlushFileBuffers, ERROR_IO_DEVICE}),
       Way::kInPlace, CommitOutcome::kFailed, kNewText},
      {"its flush: ERROR_DISK_FULL", true, inPlaceAnd({Call::kFlushFileBuffers, ERROR_DISK_FULL}),
       Way::kInPlace, CommitOutcome::kFailed, kNewText},
  };
  for (const Row& row : rows) runRow(row);
}

TEST(WindowsResult, EachFailingCallOfTheReplaceLeavesOutputAsItWas) {
  const Row rows[] = {
      {"the new file's flush: ERROR_DISK_FULL",
       true,
       {{Call::kFlushFileBuffers, ERROR_DISK_FULL}},
       Way::kNewFile,
       CommitOutcome::kFailed,
       kOldText},
      {"the new file's flush: ERROR_IO_DEVICE, no output.txt",
       false,
       {{Call::kFlushFileBuffers, ERROR_IO_DEVICE}},
       Way::kNewFile,
       CommitOutcome::kFailed,
       nullptr},
      // The delete mark is taken back before the move.
      {"taking its delete mark back: ERROR_ACCESS_DENIED",
       true,
       {{Call::kSetDisposition, ERROR_ACCESS_DENIED, 2}},
       Way::kNewFile,
       CommitOutcome::kFailed,
       kOldText},
      {"the move: ERROR_ACCESS_DENIED",
       true,
       {onNewFile(Call::kMoveFile, ERROR_ACCESS_DENIED)},
       Way::kNewFile,
       CommitOutcome::kFailed,
       kOldText},
      // Another program has "output.txt" open without sharing its removal.
      {"the move: ERROR_SHARING_VIOLATION",
       true,
       {onNewFile(Call::kMoveFile, ERROR_SHARING_VIOLATION)},
       Way::kNewFile,
       CommitOutcome::kFailed,
       kOldText},
      {"the move: ERROR_NOT_SAME_DEVICE",
       true,
       {onNewFile(Call::kMoveFile, ERROR_NOT_SAME_DEVICE)},
       Way::kNewFile,
       CommitOutcome::kFailed,
       kOldText},
      {"the move: ERROR_WRITE_PROTECT, no output.txt",
       false,
       {onNewFile(Call::kMoveFile, ERROR_WRITE_PROTECT)},
       Way::kNewFile,
       CommitOutcome::kFailed,
       nullptr},
      {"the move: ERROR_IO_DEVICE, and marking it again",
       true,
       {onNewFile(Call::kMoveFile, ERROR_IO_DEVICE), {Call::kSetDisposition, ERROR_IO_DEVICE, 3}},
       Way::kNewFile,
       CommitOutcome::kFailed,
       kOldText},
  };
  for (const Row& row : rows) runRow(row);
}

// A new file that the system will not mark for deletion, discarded after
// the commit failed or without a commit, its bytes still in its buffer.
TEST(WindowsResult, ANewFileThatCannotBeRemovedIsEmptiedAndNamedAsTheLeftover) {
  struct Case {
    const char* name;
    bool old;
    bool commit;     // whether the commit is tried (and fails at the move)
    bool removable;  // whether its name can be removed
  };
  const Case cases[] = {
      {"commit failed, name not removed", true, true, false},
      {"commit failed, name not removed, no output.txt", false, true, false},
      {"not committed, name not removed", true, false, false},
      {"not committed, name removed", true, false, true},
      {"commit failed, name removed", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFolder folder(c.old);
    ASSERT_TRUE(folder.input);
    FailingWindowsCalls calls(systemWindowsCalls());
    calls.fail({Call::kSetDisposition, ERROR_ACCESS_DENIED});
    calls.fail(onNewFile(Call::kMoveFile, ERROR_ACCESS_DENIED));
    if (!c.removable) calls.fail(onNewFile(Call::kDeleteFile, ERROR_ACCESS_DENIED));
    ResultFile result =
        ResultFile::start(makeWindowsResultPlatform(calls), folder.output.c_str(),
                          std::move(folder.existing), *folder.input, sizeof kNewText);
    ASSERT_TRUE(result.started());
    ASSERT_TRUE(result.isNew());
    std::ostream out(&result.words());
    out << kNewText;
    if (c.commit) {
      EXPECT_EQ(result.commit(folder.output.c_str()), CommitOutcome::kFailed);
    } else {
      result.discard();
    }
    std::set<std::string> names = namesWith(c.old);
    if (c.removable) {
      EXPECT_EQ(result.leftover(), "");
    } else {
      ASSERT_NE(result.leftover(), "");
      EXPECT_NE(result.leftover().find(kPending), std::string::npos);
      EXPECT_EQ(readFile(result.leftover()), "");
      names.insert(baseName(result.leftover()));
    }
    EXPECT_EQ(namesIn(folder.dir.path()), names);
    if (c.old) {
      EXPECT_EQ(readFile(folder.output), kOldText);
    }
  }
}

TEST(WindowsFileChecks, AMissingOutputIsRefusedExactlyWhereTheNewFileIs) {
  struct Case {
    DWORD error;
    OpenFailure failure;
  };
  const Case cases[] = {
      {ERROR_ACCESS_DENIED, OpenFailure::kNoNewFile},
      {ERROR_WRITE_PROTECT, OpenFailure::kNoNewFile},
      {ERROR_DISK_FULL, OpenFailure::kFailed},
      {ERROR_IO_DEVICE, OpenFailure::kFailed},
      {ERROR_SHARING_VIOLATION, OpenFailure::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("the new file's error: " + std::to_string(c.error));
    RunFolder folder(false);
    ASSERT_TRUE(folder.input);
    FailingWindowsCalls calls(systemWindowsCalls());
    calls.fail(onNewFile(Call::kCreateFile, c.error));
    const OpenedFile opened = openForWritingUnemptied(calls, folder.output.c_str());
    EXPECT_FALSE(opened.file);
    EXPECT_EQ(opened.failure, c.failure);
    // Where the check finds the folder refusing, the result's new file is
    // refused too: written in place over an "output.txt", and the same
    // errors that fail one fail the other.
    RunFolder withOutput(true);
    ASSERT_TRUE(withOutput.existing);
    ResultFile result =
        ResultFile::start(makeWindowsResultPlatform(calls), withOutput.output.c_str(),
                          std::move(withOutput.existing), *withOutput.input, 0);
    EXPECT_EQ(result.started(), c.failure == OpenFailure::kNoNewFile);
    EXPECT_FALSE(result.isNew());
  }
  // With nothing failing the check leaves no name behind.
  RunFolder folder(false);
  FailingWindowsCalls calls(systemWindowsCalls());
  const OpenedFile opened = openForWritingUnemptied(calls, folder.output.c_str());
  EXPECT_FALSE(opened.file);
  EXPECT_EQ(opened.failure, OpenFailure::kNone);
  EXPECT_EQ(namesIn(folder.dir.path()), namesWith(false));
}

TEST(WindowsFileChecks, EachFailingOpenOfTheTwoFilesIsToldApart) {
  struct Case {
    const char* name;
    bool reading;
    WindowsFault fault;
    bool opened;
    OpenFailure failure;
  };
  const Case cases[] = {
      {"input.txt: ERROR_ACCESS_DENIED",
       true,
       {Call::kCreateFile, ERROR_ACCESS_DENIED},
       false,
       OpenFailure::kUnreadable},
      {"input.txt: ERROR_SHARING_VIOLATION",
       true,
       {Call::kCreateFile, ERROR_SHARING_VIOLATION},
       false,
       OpenFailure::kUnreadable},
      {"input.txt: ERROR_FILE_NOT_FOUND",
       true,
       {Call::kCreateFile, ERROR_FILE_NOT_FOUND},
       false,
       OpenFailure::kMissing},
      {"input.txt, its descriptor",
       true,
       {Call::kOpenDescriptor, ERROR_TOO_MANY_OPEN_FILES},
       false,
       OpenFailure::kUnreadable},
      // Its access rules may not be read: it is opened without them.
      {"output.txt: ERROR_ACCESS_DENIED once",
       false,
       {Call::kCreateFile, ERROR_ACCESS_DENIED, 1},
       true,
       OpenFailure::kNone},
      {"output.txt: ERROR_ACCESS_DENIED",
       false,
       {Call::kCreateFile, ERROR_ACCESS_DENIED},
       false,
       OpenFailure::kWriteProtected},
      {"output.txt: ERROR_WRITE_PROTECT",
       false,
       {Call::kCreateFile, ERROR_WRITE_PROTECT},
       false,
       OpenFailure::kWriteProtected},
      {"output.txt: ERROR_SHARING_VIOLATION",
       false,
       {Call::kCreateFile, ERROR_SHARING_VIOLATION},
       false,
       OpenFailure::kFailed},
      {"output.txt, its descriptor",
       false,
       {Call::kOpenDescriptor, ERROR_TOO_MANY_OPEN_FILES},
       false,
       OpenFailure::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFolder folder(true);
    FailingWindowsCalls calls(systemWindowsCalls());
    calls.fail(c.fault);
    const OpenedFile opened = c.reading
                                  ? openForReading(calls, folder.dir.file("input.txt").c_str())
                                  : openForWritingUnemptied(calls, folder.output.c_str());
    EXPECT_EQ(opened.file != nullptr, c.opened);
    EXPECT_EQ(opened.failure, c.failure);
  }
}

TEST(WindowsFileChecks, AFileThatCannotBeIdentifiedIsNoneOfTheOthers) {
  RunFolder folder(true);
  ASSERT_TRUE(folder.existing);
  FailingWindowsCalls calls(systemWindowsCalls());
  EXPECT_TRUE(nameLeadsTo(calls, folder.output.c_str(), *folder.existing));
  EXPECT_FALSE(sameOpenFile(calls, *folder.input, *folder.existing));
  std::uint64_t size = 0;
  EXPECT_TRUE(sizeOfOpenFile(calls, *folder.existing, size));
  EXPECT_EQ(size, sizeof kOldText - 1);

  calls.fail({Call::kFileIdInfo, ERROR_INVALID_PARAMETER});
  calls.fail({Call::kFileInformation, ERROR_IO_DEVICE});
  calls.fail({Call::kFileSize, ERROR_IO_DEVICE});
  EXPECT_FALSE(nameLeadsTo(calls, folder.output.c_str(), *folder.existing));
  EXPECT_FALSE(sameOpenFile(calls, *folder.existing, *folder.existing));
  EXPECT_FALSE(isStandardInput(calls, *folder.existing));
  const StreamsOnFiles on = standardStreamsOn(calls, folder.input.get(), folder.existing.get());
  EXPECT_FALSE(on.output);
  EXPECT_FALSE(on.error);
  EXPECT_FALSE(sizeOfOpenFile(calls, *folder.existing, size));
}

}  // namespace
