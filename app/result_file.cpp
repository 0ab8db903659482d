// The way of a result and the sequence that makes it, the same on every
// system: the facts and the calls of the system come from the platform's
// file.

#include "app/result_file.h"

#include <utility>

FileSystemGain gainOf(ResultFileSystem type) {
  // Measured in whole runs in pairs on 256 MiB inputs (bench/README.md).
  // Reserving the room of a large result at once spares ext4 finding room
  // for it piece by piece as the writeback goes (xfs and btrfs gained
  // nothing from it); starting the writeback as the result is made keeps
  // the disk busy while the program works, so that the flush before the
  // rename has little left to wait for (ext4 and xfs gained; btrfs did
  // not). ext4, xfs and btrfs take the pages of a large write at a lower
  // cost each than those of many smaller ones. A file system in memory
  // (tmpfs) gains from none of these, and pays for the reservation.
  constexpr std::size_t kMebibyte = std::size_t{1} << 20;
  static_assert(kMebibyte <= kLargestResultWrite, "the word loop's space is made for less");
  FileSystemGain gain;
  switch (type) {
    case ResultFileSystem::kExt4:
      gain.reserve = true;
      gain.writeback = true;
      gain.writeSize = kMebibyte;
      break;
    case ResultFileSystem::kXfs:
      gain.writeback = true;
      gain.writeSize = kMebibyte;
      break;
    case ResultFileSystem::kBtrfs:
      gain.writeSize = kMebibyte;
      break;
    case ResultFileSystem::kTmpfs:
    case ResultFileSystem::kOther:
      break;
  }
  return gain;
}

ResultWay decideResultWay(const OutputFacts& facts) {
  using Folder = OutputFacts::Folder;
  using NewFile = OutputFacts::NewFile;
  using Kept = OutputFacts::Kept;
  if (!facts.known) return ResultWay::kFail;
  if (!facts.exists) {
    // A new file is flushed again once it has the name, in a folder that
    // may not be read (a drop box).
    if (facts.folder == Folder::kFailed || facts.newFile != NewFile::kMade) return ResultWay::kFail;
    return ResultWay::kReplace;
  }
  if (!facts.nameLeadsToIt) return ResultWay::kFail;
  // Replacing the name would change what "output.txt" is: a link would
  // lose its target, other names would keep the old text, a device or a
  // pipe would become a file.
  if (!facts.regularFile || facts.names > 1 || facts.nameIsLink) return ResultWay::kInPlace;
  // The rename lasts only once the folder is flushed, which needs the
  // folder open; in a folder that may not be read, the file's own flush
  // makes the result last in place.
  if (facts.folder == Folder::kMayNotBeRead) return ResultWay::kInPlace;
  if (facts.folder == Folder::kFailed) return ResultWay::kFail;
  if (facts.newFile == NewFile::kRefused) return ResultWay::kInPlace;
  if (facts.newFile == NewFile::kFailed) return ResultWay::kFail;
  // A new file that could not be given what the old one is would not be
  // "output.txt"; one that the system failed to give it is not started.
  if (facts.kept == Kept::kNo) return ResultWay::kInPlace;
  if (facts.kept == Kept::kFailed) return ResultWay::kFail;
  return ResultWay::kReplace;
}

ResultFile startResult(const char* path, std::unique_ptr<FileBuffer> output,
                       const FileBuffer& model) {
  // Each fact is found only while those before it leave the way to
  // replace, so that nothing is made that the way does not need.
  OutputFacts facts;
  if (output) facts = factsOfOutput(path, *output);
  ResultWay way = decideResultWay(facts);
  if (way == ResultWay::kReplace) {
    facts.folder = probeFolderOf(path);
    way = decideResultWay(facts);
  }
  ResultFile result;
  if (way == ResultWay::kReplace) {
    facts.newFile = makeNewFile(path, output != nullptr, model, result);
    way = decideResultWay(facts);
  }
  if (way == ResultWay::kReplace && output) {
    facts.kept = keepWhatOutputIs(*output, result);
    way = decideResultWay(facts);
    if (way != ResultWay::kReplace) discardResult(result);
  }
  switch (way) {
    case ResultWay::kReplace:
      result.replaced = std::move(output);
      return result;
    case ResultWay::kInPlace:
      return writeInPlace(std::move(output));
    case ResultWay::kFail:
      break;
  }
  return ResultFile();
}

CommitOutcome commitResult(ResultFile& result, const char* path) {
  if (!result.words) return CommitOutcome::kFailed;
  if (!result.isNew) {
    return result.words->flushAll() && flushInPlace(*result.words) ? CommitOutcome::kDone
                                                                   : CommitOutcome::kFailed;
  }
  if (!result.words->flushAll() || !flushNewFile(result)) {
    discardResult(result);
    return CommitOutcome::kFailed;
  }
  const CommitOutcome outcome = putInPlace(result, path);
  if (outcome == CommitOutcome::kFailed) discardResult(result);
  return outcome;
}

void discardResult(ResultFile& result) {
  if (!result.isNew) return;
  removeNewFile(result);
  result.words.reset();
  result.replaced.reset();
}
