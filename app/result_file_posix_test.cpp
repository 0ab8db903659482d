// The result and the file checks on POSIX systems with single system calls
// failing as a failing disk, a full one or a file system without some
// feature makes them fail.

#include "app/result_file_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/files.h"
#include "app/files_posix.h"
#include "app/folder_facts_posix.h"
#include "app/result_file.h"
#include "app/testing/posix_faults_testing.h"
#include "app/testing/process_testing.h"
#include "app/testing/result_folder_testing.h"

namespace {

using Call = PosixCall;

constexpr char kOldText[] = "the old text";
constexpr char kNewText[] = "the new text, longer than the old";

// The file system types that decide how a result is written.
constexpr long kExt4 = 0xEF53;
constexpr long kTmpfs = 0x01021994;

enum class Way { kNone, kNewFile, kInPlace };

// What the old "output.txt" is, beyond its text.
enum class Old {
  kNone,       // there is none
  kPlain,      // a file of the user's own, mode 0644
  kOwned,      // owned by another user and group (the tests run as root)
  kAttribute,  // with an extended attribute of the user namespace
};

struct Row {
  const char* name;
  Old old;
  std::vector<PosixFault> faults;
  Way way;
  CommitOutcome outcome;  // of the commit, when started
  // What "output.txt" holds afterwards; null for none.
  const char* after;
  // Whether a pending name is left behind, emptied, as the leftover.
  bool leftover = false;
  // The file system type that fstatfs answers; 0 for the system's own.
  long fileSystem = 0;
};

Row row(const char* name, Old old, std::vector<PosixFault> faults, Way way, CommitOutcome outcome,
        const char* after, bool leftover = false, long fileSystem = 0) {
  return Row{name, old, std::move(faults), way, outcome, after, leftover, fileSystem};
}

bool ownedByOther(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && status.st_uid != geteuid();
}

// Runs the result of `r` in a fresh folder with its faults: started for
// the old "output.txt" (if any), written, committed, and let go, then
// checks the way, the outcome, "output.txt" byte for byte and the names
// left in the folder.
void runRow(const Row& r) {
  SCOPED_TRACE(r.name);
  ResultFolder folder(kOldText, r.old != Old::kNone ? kOldText : nullptr);
  const std::string& path = folder.output;
  if (r.old != Old::kNone) {
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  }
  if (r.old == Old::kOwned) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a file another owner";
    ASSERT_EQ(::chown(path.c_str(), 4321, 4321), 0);
  }
  if (r.old == Old::kAttribute && ::setxattr(path.c_str(), "user.valdrin", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "the temporary folder's file system has no user attributes";
  }
  std::string leftover;
  {
    ASSERT_TRUE(folder.input);
    ASSERT_EQ(folder.existing != nullptr, r.old != Old::kNone);
    FaultyPosixCalls calls;
    for (const PosixFault& fault : r.faults) calls.fail(fault);
    calls.reportFileSystemType(r.fileSystem);
    ResultFile result = ResultFile::start(makePosixResultPlatform(calls), path.c_str(),
                                          std::move(folder.existing), *folder.input, 4 << 20);
    EXPECT_EQ(result.started(), r.way != Way::kNone);
    if (result.started()) {
      EXPECT_EQ(result.isNew(), r.way == Way::kNewFile);
      std::ostream out(&result.words());
      out << kNewText;
      EXPECT_EQ(result.commit(path.c_str()), r.outcome);
    }
    result.discard();
    leftover = result.leftover();
    // Let go with the calls it was made with still there.
  }
  if (r.after != nullptr) {
    EXPECT_EQ(readFile(path), r.after);
  } else {
    EXPECT_FALSE(nameExists(path.c_str()));
  }
  if (r.old == Old::kOwned && r.after != nullptr) {
    EXPECT_TRUE(ownedByOther(path));
  }
  EXPECT_EQ(!leftover.empty(), r.leftover) << leftover;
  std::set<std::string> expected = {"input.txt"};
  if (r.after != nullptr) expected.insert("output.txt");
  if (r.leftover && !leftover.empty()) {
    const std::string name = leftover.substr(leftover.rfind('/') + 1);
    expected.insert(name);
    EXPECT_EQ(readFile(leftover), "") << "the leftover holds text";
  }
  EXPECT_EQ(namesIn(folder.dir.path()), expected);
}

TEST(PosixResult, EachFailingSystemCallGivesItsWayAndLeavesTheFolderAsSaid) {
  const CommitOutcome kDone = CommitOutcome::kDone;
  const CommitOutcome kFailed = CommitOutcome::kFailed;
  const CommitOutcome kNotConfirmed = CommitOutcome::kNotConfirmed;
  const Old kNone = Old::kNone;
  const Old kPlain = Old::kPlain;
  // Written but not committed: "output.txt" as it was, nothing made left.
  const Way kNo = Way::kNone;
  const Way kNew = Way::kNewFile;
  const Way kIn = Way::kInPlace;
  const std::vector<Row> rows = {
      row("nothing fails", kPlain, {}, kNew, kDone, kNewText),
      row("nothing fails, no output.txt", kNone, {}, kNew, kDone, kNewText),

      // The facts of "output.txt".
      row("fstat of output.txt: EIO", kPlain, {{Call::kFstat, EIO, 1}}, kNo, kFailed, kOldText),
      row("stat of the name: EIO", kPlain, {{Call::kStat, EIO, 1}}, kNo, kFailed, kOldText),
      row("lstat of the name: EIO", kPlain, {{Call::kLstat, EIO, 1}}, kNo, kFailed, kOldText),

      // The folder, opened to be flushed.
      row("the folder: EACCES (a drop box)", kPlain, {{Call::kOpenFolder, EACCES}}, kIn, kDone,
          kNewText),
      row("the folder: EACCES (a drop box), no output.txt", kNone, {{Call::kOpenFolder, EACCES}},
          kNew, kDone, kNewText),
      row("the folder: EMFILE", kPlain, {{Call::kOpenFolder, EMFILE}}, kNo, kFailed, kOldText),
      row("the folder: EIO, no output.txt", kNone, {{Call::kOpenFolder, EIO}}, kNo, kFailed,
          nullptr),

      // The new file: unnamed first, named where the unnamed one is not had.
      row("no /proc: a named new file", kPlain, {{Call::kAccess, ENOENT}}, kNew, kDone, kNewText),
      row("unnamed files: EOPNOTSUPP", kPlain, {{Call::kOpenUnnamed, EOPNOTSUPP}}, kNew, kDone,
          kNewText),
      row("unnamed files: EACCES, named ones taken", kPlain, {{Call::kOpenUnnamed, EACCES}}, kNew,
          kDone, kNewText),
      row("unnamed files: EPERM, named ones taken, no output.txt", kNone,
          {{Call::kOpenUnnamed, EPERM}}, kNew, kDone, kNewText),
      row("unnamed files: ENOSPC", kPlain, {{Call::kOpenUnnamed, ENOSPC}}, kNo, kFailed, kOldText),
      row("unnamed files: EDQUOT, no output.txt", kNone, {{Call::kOpenUnnamed, EDQUOT}}, kNo,
          kFailed, nullptr),
      row("unnamed files: EMFILE", kPlain, {{Call::kOpenUnnamed, EMFILE}}, kNo, kFailed, kOldText),
      row("every new file: EACCES", kPlain, {{Call::kOpenUnnamed, EACCES}, {Call::kCreate, EACCES}},
          kIn, kDone, kNewText),
      row("every new file: EROFS", kPlain, {{Call::kOpenUnnamed, EROFS}, {Call::kCreate, EROFS}},
          kIn, kDone, kNewText),
      row("every new file: EACCES, no output.txt", kNone,
          {{Call::kOpenUnnamed, EACCES}, {Call::kCreate, EACCES}}, kNo, kFailed, nullptr),
      row("a named new file: ENOSPC", kPlain,
          {{Call::kOpenUnnamed, EOPNOTSUPP}, {Call::kCreate, ENOSPC}}, kNo, kFailed, kOldText),
      row("a named new file: EEXIST once, another name taken", kPlain,
          {{Call::kOpenUnnamed, EOPNOTSUPP}, {Call::kCreate, EEXIST, 1}}, kNew, kDone, kNewText),

      // What makes "output.txt" what it is.
      row("flistxattr: ENOTSUP on both", kPlain, {{Call::kFlistxattr, ENOTSUP}}, kNew, kDone,
          kNewText),
      row("flistxattr: EIO", kPlain, {{Call::kFlistxattr, EIO}}, kNo, kFailed, kOldText),
      row("flistxattr: EACCES", kPlain, {{Call::kFlistxattr, EACCES}}, kIn, kDone, kNewText),
      // The new file, private, shows no bit that the old one does not.
      row("fchmod: EPERM", kPlain, {{Call::kFchmod, EPERM}}, kNew, kDone, kNewText),
      row("fchmod: EIO", kPlain, {{Call::kFchmod, EIO}}, kNo, kFailed, kOldText),
      row("fchmod: EIO, no output.txt", kNone, {{Call::kFchmod, EIO}}, kNo, kFailed, nullptr),
      row("fchmod: EPERM, no output.txt", kNone, {{Call::kFchmod, EPERM}}, kNew, kDone, kNewText),
      row("removing the access list: EIO, no output.txt", kNone, {{Call::kFremovexattr, EIO}}, kNo,
          kFailed, nullptr),

      // In place, in a drop box.
      row("emptying in place: EIO", kPlain, {{Call::kOpenFolder, EACCES}, {Call::kFtruncate, EIO}},
          kNo, kFailed, kOldText),
      row("fsync in place: EIO", kPlain, {{Call::kOpenFolder, EACCES}, {Call::kFsync, EIO}}, kIn,
          kFailed, kNewText),
      row("fsync in place: EINTR once", kPlain,
          {{Call::kOpenFolder, EACCES}, {Call::kFsync, EINTR, 1}}, kIn, kDone, kNewText),
      row("fstat in place before the flush: EIO", kPlain,
          {{Call::kOpenFolder, EACCES}, {Call::kFstat, EIO, 4}}, kIn, kFailed, kNewText),

      // The tuning of the writes: advice, which fails nothing.
      row("fstatfs: EIO", kPlain, {{Call::kFstatfs, EIO}}, kNew, kDone, kNewText),
      row("on ext4, fallocate: ENOSPC", kPlain, {{Call::kFallocate, ENOSPC}}, kNew, kDone, kNewText,
          false, kExt4),
      row("on ext4, fallocate: EOPNOTSUPP", kPlain, {{Call::kFallocate, EOPNOTSUPP}}, kNew, kDone,
          kNewText, false, kExt4),
      row("on ext4, the room's release: EIO", kPlain, {{Call::kFtruncate, EIO}}, kNew, kDone,
          kNewText, false, kExt4),

      // The commit of a new file.
      row("fsync of the new file: EIO", kPlain, {{Call::kFsync, EIO}}, kNew, kFailed, kOldText),
      row("fsync of the new file: ENOSPC, no output.txt", kNone, {{Call::kFsync, ENOSPC}}, kNew,
          kFailed, nullptr),
      row("fsync of the new file: EINTR once", kPlain, {{Call::kFsync, EINTR, 1}}, kNew, kDone,
          kNewText),
      row("naming the unnamed file: ENOSPC", kPlain, {{Call::kLinkat, ENOSPC}}, kNew, kFailed,
          kOldText),
      row("naming the unnamed file: EIO, no output.txt", kNone, {{Call::kLinkat, EIO}}, kNew,
          kFailed, nullptr),
      row("naming the unnamed file: EEXIST once, another name taken", kPlain,
          {{Call::kLinkat, EEXIST, 1}}, kNew, kDone, kNewText),
      row("the folder at the commit: EMFILE", kPlain, {{Call::kOpenFolder, EMFILE, 2}}, kNew,
          kFailed, kOldText),
      // Found readable at the start, the folder is no drop box now.
      row("the folder at the commit: EACCES", kPlain, {{Call::kOpenFolder, EACCES, 2}}, kNew,
          kFailed, kOldText),
      row("the folder at the commit: EACCES, no output.txt", kNone,
          {{Call::kOpenFolder, EACCES, 2}}, kNew, kFailed, nullptr),
      row("rename: EXDEV", kPlain, {{Call::kRename, EXDEV}}, kNew, kFailed, kOldText),
      row("rename: EIO, no output.txt", kNone, {{Call::kRename, EIO}}, kNew, kFailed, nullptr),
      row("rename: EDQUOT, named new files", kPlain,
          {{Call::kOpenUnnamed, EOPNOTSUPP}, {Call::kRename, EDQUOT}}, kNew, kFailed, kOldText),
      row("fsync of the folder: EIO", kPlain, {{Call::kFsyncFolder, EIO}}, kNew, kNotConfirmed,
          kNewText),
      row("fsync of the folder: EINVAL (nothing to flush)", kPlain, {{Call::kFsyncFolder, EINVAL}},
          kNew, kDone, kNewText),
      // In a drop box the new file is flushed again once it has the name.
      row("the new file's second fsync in a drop box: EIO, no output.txt", kNone,
          {{Call::kOpenFolder, EACCES}, {Call::kFsync, EIO, 2}}, kNew, kNotConfirmed, kNewText),

      // The removal of the new file.
      row("unlink once, the open file (ntfs-3g): EPERM", kPlain,
          {{Call::kRename, EXDEV}, {Call::kUnlink, EPERM, 1}}, kNew, kFailed, kOldText),
      row("unlink: EPERM, the pending name left emptied", kPlain,
          {{Call::kRename, EXDEV}, {Call::kUnlink, EPERM}}, kNew, kFailed, kOldText, true),
      row("unlink: EROFS after a failed flush, named new files", kPlain,
          {{Call::kOpenUnnamed, EOPNOTSUPP}, {Call::kFsync, EIO}, {Call::kUnlink, EROFS}}, kNew,
          kFailed, kOldText, true),
      row("unlink: EIO, no output.txt", kNone, {{Call::kRename, EIO}, {Call::kUnlink, EIO}}, kNew,
          kFailed, nullptr, true),
      // An unnamed file has no name to remove.
      row("unlink: EPERM, the unnamed file never named", kPlain,
          {{Call::kFsync, EIO}, {Call::kUnlink, EPERM}}, kNew, kFailed, kOldText),
  };
  for (const Row& r : rows) runRow(r);
}

// The owner and the attributes of "output.txt", kept by a new file or,
// where they cannot be given, the reason to write in place; in a table of
// its own, since giving a file to another user needs root.
TEST(PosixResult, EachFailingCallOfTheOwnerAndAttributesGivesItsWay) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a file another owner";
  const CommitOutcome kDone = CommitOutcome::kDone;
  const CommitOutcome kFailed = CommitOutcome::kFailed;
  const Way kNo = Way::kNone;
  const Way kNew = Way::kNewFile;
  const Way kIn = Way::kInPlace;
  const std::vector<Row> rows = {
      row("another owner kept", Old::kOwned, {}, kNew, kDone, kNewText),
      row("fchown: EPERM", Old::kOwned, {{Call::kFchown, EPERM}}, kIn, kDone, kNewText),
      row("fchown: EIO", Old::kOwned, {{Call::kFchown, EIO}}, kNo, kFailed, kOldText),
      row("an attribute kept", Old::kAttribute, {}, kNew, kDone, kNewText),
      row("fgetxattr: EIO", Old::kAttribute, {{Call::kFgetxattr, EIO}}, kNo, kFailed, kOldText),
      row("fsetxattr: ENOTSUP", Old::kAttribute, {{Call::kFsetxattr, ENOTSUP}}, kIn, kDone,
          kNewText),
      row("fsetxattr: ENOSPC", Old::kAttribute, {{Call::kFsetxattr, ENOSPC}}, kNo, kFailed,
          kOldText),
  };
  for (const Row& r : rows) runRow(r);
}

// How a result prepares its writes on a file system, by the calls it
// makes: ext4 gains from room reserved and from a writeback started as it
// goes, tmpfs from neither, and a new file where there was no "output.txt"
// gets neither.
TEST(PosixResult, ReservesRoomOnlyWhereItReplacesOnAFileSystemThatGains) {
  struct Case {
    const char* name;
    bool old;
    long fileSystem;
    unsigned fallocates;
    bool writeback;
  };
  const Case cases[] = {
      {"ext4", true, kExt4, 1, true},
      {"ext4, no output.txt", false, kExt4, 0, false},
      {"tmpfs", true, kTmpfs, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResultFolder folder(kOldText, c.old ? kOldText : nullptr);
    const std::string& path = folder.output;
    ASSERT_TRUE(folder.input);
    FaultyPosixCalls calls;
    calls.reportFileSystemType(c.fileSystem);
    ResultFile result = ResultFile::start(makePosixResultPlatform(calls), path.c_str(),
                                          std::move(folder.existing), *folder.input, 4 << 20);
    ASSERT_TRUE(result.started());
    EXPECT_EQ(calls.count(Call::kFallocate), c.fallocates);
    EXPECT_EQ(result.writebackStep() != 0, c.writeback);
    std::ostream out(&result.words());
    out << kNewText;
    out.flush();
    // Advice that fails is no failure.
    calls.fail({Call::kSyncFileRange, EIO});
    result.startWriteback(0, sizeof kNewText - 1);
    EXPECT_EQ(result.commit(path.c_str()), CommitOutcome::kDone);
    EXPECT_EQ(readFile(path), kNewText);
    struct stat status;
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // No room past the end is kept where it was reserved.
    EXPECT_LE(static_cast<std::uint64_t>(status.st_blocks) * 512, std::uint64_t{64} << 10);
  }
}

// Whether the folder takes a new file is asked twice: when "output.txt"
// is missing at the start (the probe), and when the result is made. Both
// answer by one rule.
TEST(PosixFiles, TheProbeAndTheResultAnswerAlikeWhetherTheFolderTakesANewFile) {
  struct Case {
    const char* name;
    std::vector<PosixFault> faults;
    NewFileTaken taken;
  };
  const Case cases[] = {
      {"nothing fails", {}, NewFileTaken::kMade},
      {"no /proc", {{Call::kAccess, ENOENT}}, NewFileTaken::kMade},
      {"unnamed files: EOPNOTSUPP", {{Call::kOpenUnnamed, EOPNOTSUPP}}, NewFileTaken::kMade},
      {"unnamed files: EACCES", {{Call::kOpenUnnamed, EACCES}}, NewFileTaken::kMade},
      {"unnamed files: EROFS", {{Call::kOpenUnnamed, EROFS}}, NewFileTaken::kMade},
      {"unnamed files: ENOSPC", {{Call::kOpenUnnamed, ENOSPC}}, NewFileTaken::kFailed},
      {"unnamed files: EMFILE", {{Call::kOpenUnnamed, EMFILE}}, NewFileTaken::kFailed},
      {"every new file: EACCES",
       {{Call::kOpenUnnamed, EACCES}, {Call::kCreate, EACCES}},
       NewFileTaken::kRefused},
      {"every new file: EPERM",
       {{Call::kOpenUnnamed, EPERM}, {Call::kCreate, EPERM}},
       NewFileTaken::kRefused},
      {"a named file: EROFS",
       {{Call::kOpenUnnamed, EOPNOTSUPP}, {Call::kCreate, EROFS}},
       NewFileTaken::kRefused},
      {"a named file: EDQUOT",
       {{Call::kOpenUnnamed, EOPNOTSUPP}, {Call::kCreate, EDQUOT}},
       NewFileTaken::kFailed},
      {"a named file, its removal once refused while open",
       {{Call::kOpenUnnamed, EOPNOTSUPP}, {Call::kUnlink, EPERM, 1}},
       NewFileTaken::kMade},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string path = dir.file("output.txt");
    writeFile(dir.file("input.txt"), kOldText);
    {
      FaultyPosixCalls calls;
      for (const PosixFault& fault : c.faults) calls.fail(fault);
      EXPECT_EQ(probeNewFile(calls, path.c_str()), c.taken);
      // What the start of a run says of the missing "output.txt".
      FaultyPosixCalls again;
      for (const PosixFault& fault : c.faults) again.fail(fault);
      EXPECT_EQ(openForWritingUnemptied(again, path.c_str()).failure, failureOfMissing(c.taken));
    }
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"input.txt"});
    FaultyPosixCalls calls;
    for (const PosixFault& fault : c.faults) calls.fail(fault);
    OpenedFile input = openForReading(dir.file("input.txt").c_str());
    ASSERT_TRUE(input.file);
    ResultFile result =
        ResultFile::start(makePosixResultPlatform(calls), path.c_str(), nullptr, *input.file, 0);
    EXPECT_EQ(result.started(), c.taken == NewFileTaken::kMade);
  }
}

// How the two files of a run open when single calls fail.
TEST(PosixFiles, EachFailingCallOfTheOpenGivesItsFailure) {
  struct Case {
    const char* name;
    bool reading;  // input.txt, read; output.txt, written, otherwise
    std::vector<PosixFault> faults;
    OpenFailure failure;
  };
  const Case cases[] = {
      {"input.txt: ENOENT", true, {{Call::kOpen, ENOENT}}, OpenFailure::kMissing},
      {"input.txt: EACCES", true, {{Call::kOpen, EACCES}}, OpenFailure::kUnreadable},
      {"input.txt: EMFILE", true, {{Call::kOpen, EMFILE}}, OpenFailure::kUnreadable},
      {"input.txt, fstat: EIO", true, {{Call::kFstat, EIO}}, OpenFailure::kUnreadable},
      {"output.txt: EACCES", false, {{Call::kOpen, EACCES}}, OpenFailure::kWriteProtected},
      {"output.txt: EPERM", false, {{Call::kOpen, EPERM}}, OpenFailure::kWriteProtected},
      {"output.txt: EROFS", false, {{Call::kOpen, EROFS}}, OpenFailure::kWriteProtected},
      {"output.txt: EIO", false, {{Call::kOpen, EIO}}, OpenFailure::kFailed},
      {"output.txt: EMFILE", false, {{Call::kOpen, EMFILE}}, OpenFailure::kFailed},
      {"output.txt, fcntl: EIO", false, {{Call::kFcntl, EIO}}, OpenFailure::kFailed},
      // A folder whose status is unknown is taken as shared: a file of the
      // user's own is still opened.
      {"output.txt, the folder's stat: EIO", false, {{Call::kStat, EIO}}, OpenFailure::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string path = dir.file(c.reading ? "input.txt" : "output.txt");
    writeFile(path, kOldText);
    FaultyPosixCalls calls;
    for (const PosixFault& fault : c.faults) calls.fail(fault);
    OpenedFile opened = c.reading ? openForReading(calls, path.c_str())
                                  : openForWritingUnemptied(calls, path.c_str());
    EXPECT_EQ(opened.failure, c.failure);
    EXPECT_EQ(opened.file != nullptr, c.failure == OpenFailure::kNone);
    EXPECT_EQ(readFile(path), kOldText);
  }
}

}  // namespace

namespace {

// The checks of the files, each where its one call fails: what each
// contract says of a name or a file the system cannot tell about.
TEST(PosixFiles, EachCheckWhoseCallFailsAnswersAsItsContractSays) {
  const TempDir dir;
  const std::string path = dir.file("output.txt");
  writeFile(path, kOldText);
  OpenedFile output = openForWritingUnemptied(path.c_str());
  ASSERT_TRUE(output.file);
  {
    SCOPED_TRACE("nothing fails");
    FaultyPosixCalls calls;
    EXPECT_TRUE(nameLeadsTo(calls, path.c_str(), *output.file));
    EXPECT_TRUE(nameExists(calls, path.c_str()));
    std::uint64_t size = 0;
    EXPECT_TRUE(sizeOfOpenFile(calls, *output.file, size));
    EXPECT_EQ(size, sizeof kOldText - 1);
    EXPECT_EQ(currentFolder(calls)[0], '/');
  }
  struct Named {
    const char* name;
    PosixFault fault;
  };
  for (const Named& c :
       {Named{"stat: EIO", {Call::kStat, EIO}}, Named{"fstat: EIO", {Call::kFstat, EIO}},
        Named{"stat: ENOENT", {Call::kStat, ENOENT}}}) {
    SCOPED_TRACE(c.name);
    FaultyPosixCalls calls;
    calls.fail(c.fault);
    // Not known to lead to it is not "output.txt".
    EXPECT_FALSE(nameLeadsTo(calls, path.c_str(), *output.file));
  }
  {
    FaultyPosixCalls calls;
    calls.fail({Call::kStat, EIO});
    EXPECT_FALSE(nameExists(calls, path.c_str()));
  }
  {
    FaultyPosixCalls calls;
    calls.fail({Call::kFstat, EIO});
    std::uint64_t size = 7;
    EXPECT_FALSE(sizeOfOpenFile(calls, *output.file, size));
  }
  for (const int error : {ENOENT, EACCES}) {
    SCOPED_TRACE(std::strerror(error));
    FaultyPosixCalls calls;
    calls.fail({Call::kGetcwd, error});
    EXPECT_EQ(currentFolder(calls), ".");
  }
}

}  // namespace
