/*
 * Tests how the way to a result is chosen among a new file that replaces "output.txt", writing it
 * in place, and no result at all. The first test hands made-up facts straight to decideResultWay,
 * so no file is touched. The second takes a real folder through start, the writing of the text and
 * commit, on a platform told which call is to fail, and then looks at what the folder holds. Both
 * are tables with one row a case, and no row depends on what another left behind.
 */
#include "app/result_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>

#include "app/files.h"
#include "app/result_file_platform.h"
#include "app/testing/failing_platform_testing.h"
#include "app/testing/process_testing.h"
#include "app/testing/result_folder_testing.h"

namespace {

using Folder = OutputFacts::Folder;
using NewFile = OutputFacts::NewFile;
using Kept = OutputFacts::Kept;

// The facts of an "output.txt" that a new file can replace, changed by
// `change`.
template <typename Change>
OutputFacts existing(Change change) {
  // Only `exists` is set here, so the defaults of OutputFacts must themselves describe a file that
  // can be replaced. The row with an empty change checks just that: were a default to change, it
  // would fail along with others whose single change no longer decides alone.
  OutputFacts facts;
  facts.exists = true;
  change(facts);
  return facts;
}

// Rows that change one fact show what it leads to by itself; the last five of the table change two
// facts that would lead to different ways, and so fix the order in which they count.
TEST(ResultWay, EachFactGivesItsWay) {
  struct Case {
    const char* name;
    OutputFacts facts;
    ResultWay way;
  };
  const Case cases[] = {
      // No "output.txt": a new file takes the name, or there is no result.
      {"no output.txt", OutputFacts(), ResultWay::kReplace},
      {"no output.txt, in a drop box",
       [] {
         OutputFacts f;
         // The same folder gives kInPlace when there is an "output.txt"; without one there is
         // nothing to write in place, and a new file can still take the name.
         f.folder = Folder::kMayNotBeRead;
         return f;
       }(),
       ResultWay::kReplace},
      {"no output.txt, the folder's open failed",
       [] {
         OutputFacts f;
         f.folder = Folder::kFailed;
         return f;
       }(),
       ResultWay::kFail},
      {"no output.txt, a folder that takes no new file",
       [] {
         OutputFacts f;
         // With an "output.txt" a refusal falls back to kInPlace; here there is no file to fall
         // back on.
         f.newFile = NewFile::kRefused;
         return f;
       }(),
       ResultWay::kFail},
      {"no output.txt, the new file failed",
       [] {
         OutputFacts f;
         f.newFile = NewFile::kFailed;
         return f;
       }(),
       ResultWay::kFail},
      {"no output.txt, input.txt unknown",
       [] {
         OutputFacts f;
         // With no "output.txt", this flag speaks of "input.txt"; further down the same flag
         // speaks of "output.txt" itself, and both fail.
         f.openFileDescribed = false;
         return f;
       }(),
       ResultWay::kFail},

      {"a regular file of one name", existing([](OutputFacts&) {}), ResultWay::kReplace},
      // What a new file would not be is written in place.
      {"a device or a pipe", existing([](OutputFacts& f) { f.regularFile = false; }),
       ResultWay::kInPlace},
      {"two names", existing([](OutputFacts& f) { f.names = 2; }), ResultWay::kInPlace},
      {"a symbolic link", existing([](OutputFacts& f) { f.nameIsLinkOrElsewhere = true; }),
       ResultWay::kInPlace},
      {"a drop box", existing([](OutputFacts& f) { f.folder = Folder::kMayNotBeRead; }),
       ResultWay::kInPlace},
      {"a folder that takes no new file",
       existing([](OutputFacts& f) { f.newFile = NewFile::kRefused; }), ResultWay::kInPlace},
      {"an owner, mode or attribute the new file cannot have",
       existing([](OutputFacts& f) { f.kept = Kept::kNo; }), ResultWay::kInPlace},
      // A failure of the system, or a name moved, is no result.
      {"the file unknown", existing([](OutputFacts& f) { f.openFileDescribed = false; }),
       ResultWay::kFail},
      {"the name leads elsewhere", existing([](OutputFacts& f) { f.nameLeadsToIt = false; }),
       ResultWay::kFail},
      {"the folder's open failed", existing([](OutputFacts& f) { f.folder = Folder::kFailed; }),
       ResultWay::kFail},
      {"the new file failed", existing([](OutputFacts& f) { f.newFile = NewFile::kFailed; }),
       ResultWay::kFail},
      {"giving what it is failed", existing([](OutputFacts& f) { f.kept = Kept::kFailed; }),
       ResultWay::kFail},
      // The facts found first decide: those after them are never looked for.
      {"a link whose name leads elsewhere", existing([](OutputFacts& f) {
         // A link alone gives kInPlace and a name that leads elsewhere gives kFail; kFail here
         // means that where the name leads counts first.
         f.nameIsLinkOrElsewhere = true;
         f.nameLeadsToIt = false;
       }),
       ResultWay::kFail},
      {"a pipe in a folder that failed", existing([](OutputFacts& f) {
         // A pipe alone gives kInPlace and a failed folder kFail; kInPlace here means that the
         // kind of file is settled before the folder matters.
         f.regularFile = false;
         f.folder = Folder::kFailed;
       }),
       ResultWay::kInPlace},
      {"a drop box where the new file would fail", existing([](OutputFacts& f) {
         // The folder counts before the new file: the drop box's kInPlace wins over the kFail of
         // the new file.
         f.folder = Folder::kMayNotBeRead;
         f.newFile = NewFile::kFailed;
       }),
       ResultWay::kInPlace},
      {"a failed folder where nothing could be kept", existing([](OutputFacts& f) {
         // The folder also counts before what can be kept, so its kFail wins over the kInPlace of
         // Kept::kNo.
         f.folder = Folder::kFailed;
         f.kept = Kept::kNo;
       }),
       ResultWay::kFail},
      {"a refused new file, nothing kept either", existing([](OutputFacts& f) {
         // Without a new file there is nothing to give an owner or mode to, so the refusal's
         // kInPlace wins over the kFail of Kept::kFailed.
         f.newFile = NewFile::kRefused;
         f.kept = Kept::kFailed;
       }),
       ResultWay::kInPlace},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decideResultWay(c.facts), c.way) << c.name;
  }
}

}  // namespace

namespace {

// Starts from failures in which no call fails, the same as the `{}` of the first rows, so a row
// fails only what its `change` sets.
template <typename Change>
ResultFailures failing(Change change) {
  ResultFailures failures;
  change(failures);
  return failures;
}

// Also given to "input.txt" below. It must differ from kNewText, or the check of "output.txt"
// could not tell which text survived.
constexpr char kOldText[] = "the old text";
// No line end, which a text file on Windows writes as two bytes.
constexpr char kNewText[] = "the new text";

TEST(ResultSequence, EachFailingCallOfTheSystemGivesItsWayAndLeavesTheFolderAsSaid) {
  // kNone is a result that did not start; the other two are told apart by isNew().
  enum class Way { kNone, kNewFile, kInPlace };
  struct Case {
    const char* name;
    bool old;  // whether there is an "output.txt" before
    // What is injected is this value alone; the error names in `name` are labels for the reader.
    ResultFailures failures;
    Way way;
    // Not compared where `way` is kNone; those rows hold kFailed. The outcome alone does not tell
    // what the file holds: kFailed goes with the old text after a failed rename, but with the new
    // text after a failed flush in place.
    CommitOutcome outcome;  // of the commit, when started
    const char* after;      // what "output.txt" holds afterwards; null for none
  };
  const Case cases[] = {
      {"nothing fails", true, {}, Way::kNewFile, CommitOutcome::kDone, kNewText},
      {"nothing fails, no output.txt", false, {}, Way::kNewFile, CommitOutcome::kDone, kNewText},
      {"the status of output.txt: EIO", true, failing([](ResultFailures& f) { f.facts = true; }),
       Way::kNone, CommitOutcome::kFailed, kOldText},
      {"the folder's open: EIO, EMFILE", true,
       failing([](ResultFailures& f) { f.folder = FolderOpening::kFailed; }), Way::kNone,
       CommitOutcome::kFailed, kOldText},
      {"the folder's open: EIO, EMFILE, no output.txt", false,
       failing([](ResultFailures& f) { f.folder = FolderOpening::kFailed; }), Way::kNone,
       CommitOutcome::kFailed, nullptr},
      {"the folder's open: EACCES (a drop box)", true,
       failing([](ResultFailures& f) { f.folder = FolderOpening::kMayNotBeRead; }), Way::kInPlace,
       CommitOutcome::kDone, kNewText},
      {"the folder's open: EACCES (a drop box), no output.txt", false,
       failing([](ResultFailures& f) { f.folder = FolderOpening::kMayNotBeRead; }), Way::kNewFile,
       CommitOutcome::kDone, kNewText},
      {"the new file: EACCES, EPERM, EROFS", true,
       failing([](ResultFailures& f) { f.newFile = NewFileTaken::kRefused; }), Way::kInPlace,
       CommitOutcome::kDone, kNewText},
      {"the new file: EACCES, EPERM, EROFS, no output.txt", false,
       failing([](ResultFailures& f) { f.newFile = NewFileTaken::kRefused; }), Way::kNone,
       CommitOutcome::kFailed, nullptr},
      {"the new file: ENOSPC, EIO", true,
       failing([](ResultFailures& f) { f.newFile = NewFileTaken::kFailed; }), Way::kNone,
       CommitOutcome::kFailed, kOldText},
      {"the new file: ENOSPC, EIO, no output.txt", false,
       failing([](ResultFailures& f) { f.newFile = NewFileTaken::kFailed; }), Way::kNone,
       CommitOutcome::kFailed, nullptr},
      {"the owner, mode or attributes: EPERM, ENOTSUP", true,
       failing([](ResultFailures& f) { f.kept = Kept::kNo; }), Way::kInPlace, CommitOutcome::kDone,
       kNewText},
      {"the owner, mode or attributes: EIO", true,
       failing([](ResultFailures& f) { f.kept = Kept::kFailed; }), Way::kNone,
       CommitOutcome::kFailed, kOldText},
      {"emptying in place: EIO", true, failing([](ResultFailures& f) {
         // The refusal is needed to reach the in-place way at all; otherwise a new file would be
         // made and the emptying never tried.
         f.newFile = NewFileTaken::kRefused;
         f.empty = true;
       }),
       Way::kNone, CommitOutcome::kFailed, kOldText},
      // Written in place, the text is there, but not known to be on the
      // disk: the run fails.
      {"the flush in place: EIO", true, failing([](ResultFailures& f) {
         f.newFile = NewFileTaken::kRefused;
         f.flushInPlace = true;
       }),
       Way::kInPlace, CommitOutcome::kFailed, kNewText},
      {"the new file's flush: EIO, ENOSPC", true,
       failing([](ResultFailures& f) { f.flushNewFile = true; }), Way::kNewFile,
       CommitOutcome::kFailed, kOldText},
      {"the new file's flush: EIO, ENOSPC, no output.txt", false,
       failing([](ResultFailures& f) { f.flushNewFile = true; }), Way::kNewFile,
       CommitOutcome::kFailed, nullptr},
      {"the rename: EXDEV, EIO", true, failing([](ResultFailures& f) { f.put = true; }),
       Way::kNewFile, CommitOutcome::kFailed, kOldText},
      {"the rename: EXDEV, EIO, no output.txt", false,
       failing([](ResultFailures& f) { f.put = true; }), Way::kNewFile, CommitOutcome::kFailed,
       nullptr},
      {"the folder's flush: EIO", true, failing([](ResultFailures& f) { f.folderFlush = true; }),
       Way::kNewFile, CommitOutcome::kNotConfirmed, kNewText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each row; a null second text makes one without "output.txt".
    ResultFolder folder(kOldText, c.old ? kOldText : nullptr);
    const std::string& path = folder.output;
    {
      ASSERT_TRUE(folder.input);
      ASSERT_EQ(folder.existing != nullptr, c.old);
      // The result takes over the open "output.txt", while "input.txt" stays with the folder. It
      // is declared in this inner block so that it is gone before the folder is listed: a new file
      // not committed would otherwise still be there under its own name.
      ResultFile result = ResultFile::start(makeFailingResultPlatform(c.failures), path.c_str(),
                                            std::move(folder.existing), *folder.input, 0);
      EXPECT_EQ(result.started(), c.way != Way::kNone);
      if (result.started()) {
        EXPECT_EQ(result.isNew(), c.way == Way::kNewFile);
        // Nothing is flushed here, so it is up to commit to bring the text to the file.
        std::ostream out(&result.words());
        out << kNewText;
        EXPECT_EQ(result.commit(path.c_str()), c.outcome);
      }
      // Discarded, where it was not committed, as it goes.
    }
    const std::set<std::string> two = {"input.txt", "output.txt"};
    // The whole set of names is compared, so a new file left behind under its temporary name fails
    // the row, as does an "output.txt" where `after` is null.
    EXPECT_EQ(namesIn(folder.dir.path()), c.after ? two : std::set<std::string>{"input.txt"});
    if (c.after != nullptr) {
      EXPECT_EQ(readFile(path), c.after);
    }
  }
}

}  // namespace
