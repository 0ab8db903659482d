#include <gtest/gtest.h>

#include "app/result_file_platform.h"

namespace {

using Folder = OutputFacts::Folder;
using NewFile = OutputFacts::NewFile;
using Kept = OutputFacts::Kept;

// The facts of an "output.txt" that a new file can replace, changed by
// `change`.
template <typename Change>
OutputFacts existing(Change change) {
  OutputFacts facts;
  facts.exists = true;
  change(facts);
  return facts;
}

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
         f.known = false;
         return f;
       }(),
       ResultWay::kFail},

      {"a regular file of one name", existing([](OutputFacts&) {}), ResultWay::kReplace},
      // What a new file would not be is written in place.
      {"a device or a pipe", existing([](OutputFacts& f) { f.regularFile = false; }),
       ResultWay::kInPlace},
      {"two names", existing([](OutputFacts& f) { f.names = 2; }), ResultWay::kInPlace},
      {"a symbolic link", existing([](OutputFacts& f) { f.nameIsLink = true; }),
       ResultWay::kInPlace},
      {"a drop box", existing([](OutputFacts& f) { f.folder = Folder::kMayNotBeRead; }),
       ResultWay::kInPlace},
      {"a folder that takes no new file",
       existing([](OutputFacts& f) { f.newFile = NewFile::kRefused; }), ResultWay::kInPlace},
      {"an owner, mode or attribute the new file cannot have",
       existing([](OutputFacts& f) { f.kept = Kept::kNo; }), ResultWay::kInPlace},
      // A failure of the system, or a name moved, is no result.
      {"the file unknown", existing([](OutputFacts& f) { f.known = false; }), ResultWay::kFail},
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
         f.nameIsLink = true;
         f.nameLeadsToIt = false;
       }),
       ResultWay::kFail},
      {"a pipe in a folder that failed", existing([](OutputFacts& f) {
         f.regularFile = false;
         f.folder = Folder::kFailed;
       }),
       ResultWay::kInPlace},
      {"a drop box where the new file would fail", existing([](OutputFacts& f) {
         f.folder = Folder::kMayNotBeRead;
         f.newFile = NewFile::kFailed;
       }),
       ResultWay::kInPlace},
      {"a failed folder where nothing could be kept", existing([](OutputFacts& f) {
         f.folder = Folder::kFailed;
         f.kept = Kept::kNo;
       }),
       ResultWay::kFail},
      {"a refused new file, nothing kept either", existing([](OutputFacts& f) {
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
