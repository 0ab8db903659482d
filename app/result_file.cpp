// The way of a result and the sequence that makes it, the same on every
// system: the facts and the calls of the system come from the platform's
// file.

#include "app/result_file.h"

#include <memory>
#include <utility>

#include "app/result_file_platform.h"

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
  if (!facts.openFileDescribed) return ResultWay::kFail;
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
  if (!facts.regularFile || facts.names > 1 || facts.nameIsLinkOrElsewhere)
    return ResultWay::kInPlace;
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

ResultFile::ResultFile() = default;

ResultFile::ResultFile(std::unique_ptr<ResultState> state) : state_(std::move(state)) {}

ResultFile::ResultFile(ResultFile&& other) noexcept = default;

ResultFile& ResultFile::operator=(ResultFile&& other) noexcept {
  if (this != &other) {
    discard();
    state_ = std::move(other.state_);
  }
  return *this;
}

ResultFile::~ResultFile() { discard(); }

ResultFile ResultFile::start(const char* path, std::unique_ptr<FileBuffer> output,
                             const FileBuffer& input, std::uint64_t expectedSize) {
  return start(makeSystemResultPlatform(), path, std::move(output), input, expectedSize);
}

ResultFile ResultFile::start(std::unique_ptr<ResultPlatform> platform, const char* path,
                             std::unique_ptr<FileBuffer> output, const FileBuffer& input,
                             std::uint64_t expectedSize) {
  // Made before anything is, so that a run short of memory stops with
  // nothing made or emptied.
  auto state = std::make_unique<ResultState>();
  state->platform = std::move(platform);
  ResultPlatform& system = *state->platform;
  // Each fact is found only while those before it leave the way to
  // replace, so that nothing is made that the way does not need.
  OutputFacts facts;
  if (output) facts = system.factsOfOutput(path, *output);
  ResultWay way = decideResultWay(facts);
  if (way == ResultWay::kReplace) {
    facts.folder = system.probeFolderOf(path);
    way = decideResultWay(facts);
  }
  if (way == ResultWay::kReplace) {
    facts.newFile = system.makeNewFile(path, output != nullptr, input, *state);
    way = decideResultWay(facts);
  }
  if (way == ResultWay::kReplace && output) {
    facts.kept = system.keepWhatOutputIs(*output, *state);
    way = decideResultWay(facts);
    if (way != ResultWay::kReplace) {
      discardNewFile(*state);
      state->leftover.clear();
    }
  }
  switch (way) {
    case ResultWay::kReplace:
      state->replaced = std::move(output);
      state->folder = facts.folder;
      break;
    case ResultWay::kInPlace:
      system.emptyInPlace(std::move(output), *state);
      break;
    case ResultWay::kFail:
      return ResultFile();
  }
  if (!state->words) return ResultFile();
  // Held from here, so that a buffer that cannot be had discards it.
  ResultFile result(std::move(state));
  result.state_->words->makeBuffer();
  system.prepareResultWriting(*result.state_, expectedSize);
  return result;
}

bool ResultFile::started() const { return state_ && state_->words; }

bool ResultFile::isNew() const { return state_ && state_->isNew; }

FileBuffer& ResultFile::words() { return *state_->words; }

std::size_t ResultFile::writeSize() const { return state_ ? state_->writeSize : 0; }

std::uint64_t ResultFile::writebackStep() const { return state_ ? state_->writebackStep : 0; }

void ResultFile::startWriteback(std::uint64_t offset, std::uint64_t length) const {
  if (started()) state_->platform->startWriteback(*state_->words, offset, length);
}

CommitOutcome ResultFile::commit(const char* path) {
  if (!started()) return CommitOutcome::kFailed;
  ResultState& state = *state_;
  ResultPlatform& system = *state.platform;
  if (!state.isNew) {
    return state.words->flushAll() && system.flushInPlace(*state.words) ? CommitOutcome::kDone
                                                                        : CommitOutcome::kFailed;
  }
  if (!state.words->flushAll()) {
    discard();
    return CommitOutcome::kFailed;
  }
  // What was reserved and not written is given back before the flush.
  if (state.roomReserved) system.releaseUnusedRoom(*state.words);
  if (!system.flushNewFile(state)) {
    discard();
    return CommitOutcome::kFailed;
  }
  switch (system.putInPlace(state, path)) {
    case Placing::kPlaced:
      break;
    case Placing::kNotPlaced:
      discard();
      return CommitOutcome::kFailed;
    case Placing::kFolderNotFlushed:
      return CommitOutcome::kNotConfirmed;
  }
  return CommitOutcome::kDone;
}

void ResultFile::discard() {
  if (state_) discardNewFile(*state_);
}

std::string ResultFile::leftover() const { return state_ ? state_->leftover : std::string(); }

void discardNewFile(ResultState& state) {
  if (!state.isNew) return;
  state.platform->removeNewFile(state);
  state.words.reset();
  state.replaced.reset();
  state.isNew = false;
}
