// The result's own: what a result is made of, the one decision of its
// way, and the few calls of the platform that the sequence of
// app/result_file.cpp is written over (app/result_file_posix.cpp,
// app/result_file_windows.cpp). Of those three files only.

#ifndef VALDRIN_APP_RESULT_FILE_PLATFORM_H_
#define VALDRIN_APP_RESULT_FILE_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/file_buffer.h"
#include "app/folder_facts.h"

class ResultPlatform;

// A result being made, as ResultFile holds it.
struct ResultState {
  // The calls of the system that the result is made with.
  std::unique_ptr<ResultPlatform> platform;
  // Where the words are written; null while nothing is.
  std::unique_ptr<FileBuffer> words;
  // The open "output.txt" that the new file is to replace; null when the
  // result is written in place, where `words` is that file, or when there
  // is no old file.
  std::unique_ptr<FileBuffer> replaced;
  // The name that the new file has until it is committed; empty while it
  // has none (an unnamed file, or in place).
  std::string pendingName;
  // Whether `words` is a new file (rather than "output.txt" in place).
  bool isNew = false;
  // How the folder opened to be flushed when the result was started: a new
  // file in a folder that may not be read is flushed itself once it has
  // the name.
  FolderOpening folder = FolderOpening::kOpens;
  // Whether room was reserved for the new file past its end, so that its
  // file system lays it out at once (prepareResultWriting), to be given
  // back before it is flushed.
  bool roomReserved = false;
  // ResultFile::writebackStep and ResultFile::writeSize.
  std::uint64_t writebackStep = 0;
  std::size_t writeSize = 0;
  // ResultFile::leftover.
  std::string leftover;
};

// What decides the way of a result: the facts about "output.txt", its
// folder and a new file made there, each found by the platform in the
// order below and only while the facts found so far leave the result to
// replace "output.txt". Each starts as the fact that objects to nothing.
struct OutputFacts {
  // Whether there is an "output.txt" to replace; without one the result is
  // a new file that takes the name.
  bool exists = false;
  // Whether the system told what the open file is; it failed otherwise.
  bool openFileDescribed = true;
  // Whether the name, followed through links, still leads to the open
  // file: one that lost the name is no longer "output.txt", and written in
  // place, the result would land in a copy saved aside.
  bool nameLeadsToIt = true;
  // Whether it is a regular file (not a device, a pipe, a folder).
  bool regularFile = true;
  // How many names the file has.
  unsigned long names = 1;
  // Whether the name itself, not followed, is a link (a symbolic link, or
  // on Windows another reparse point that stands for a name), or is not
  // the open file.
  bool nameIsLinkOrElsewhere = false;

  // How the folder opens to be flushed once the new file has the name.
  using Folder = FolderOpening;
  Folder folder = Folder::kOpens;

  // How the making of the new file in the folder went.
  using NewFile = NewFileTaken;
  NewFile newFile = NewFile::kMade;

  // Whether the new file could be given what makes "output.txt" what it
  // is: its owner and group, its access list and extended attributes, and
  // permission bits no wider than its own, as the new file shows them
  // afterwards (where a file system has none of its own, it is what it
  // shows that counts).
  enum class Kept {
    kYes,
    kNo,      // the file system or the user's rights cannot give it
    kFailed,  // the system failed
  };
  Kept kept = Kept::kYes;
};

// The way of a result.
enum class ResultWay {
  kReplace,  // a new file, put in place of "output.txt" (or given the name) once whole
  kInPlace,  // "output.txt" itself, emptied and written
  kFail,     // no result: "output.txt" stays as it is
};

// The way that `facts` give, weighed in the order of the record, the first
// that objects deciding: in place for the cases that app/result_file.h
// names, each a field of the record above. A failure of the system fails,
// and so does a name that no longer leads to the file. With no
// "output.txt", nothing can be written in place: a folder that may not be
// read still takes the new file, and a new file refused fails.
ResultWay decideResultWay(const OutputFacts& facts);

// Removes the new file of `state`, if any, and closes it: what
// ResultFile::discard does (app/result_file.cpp).
void discardNewFile(ResultState& state);

// The file systems that a result is written on in a way of their own; the
// platform tells which one holds a file.
enum class ResultFileSystem { kOther, kExt4, kXfs, kBtrfs, kTmpfs };

// What the result's file system gains from, as measured in whole runs.
struct FileSystemGain {
  // Whether reserving the room of a large result at once pays.
  bool reserve = false;
  // Whether starting the writeback as the result is made pays.
  bool writeback = false;
  // The size of the writes that pays (ResultFile::writeSize).
  std::size_t writeSize = 0;
};

// What a result gains from on a file system of `type`; nothing for one
// not told apart.
FileSystemGain gainOf(ResultFileSystem type);

// How a new file went into place.
enum class Placing {
  kPlaced,            // in place and on the disk
  kNotPlaced,         // nothing changed
  kFolderNotFlushed,  // in place, but its folder could not be flushed to the disk
};

// The calls of the system that the sequence is written over, behind one
// interface in the way of a file system's driver: the system's own
// (makeSystemResultPlatform) on each platform, and in the tests a wrapper
// that fails any of them as the system would.
class ResultPlatform {
 public:
  virtual ~ResultPlatform() = default;

  // The facts about the open `output`, found at `path`: all but those of
  // the folder and of a new file.
  virtual OutputFacts factsOfOutput(const char* path, const FileBuffer& output) = 0;

  // How the folder of `path` opens to be flushed (probeFolderOf,
  // app/folder_facts.h).
  virtual FolderOpening probeFolderOf(const char* path) = 0;

  // Makes the new file of `state` beside `path`, empty, registered for an
  // ending signal to remove: with `replacing`, to take on what
  // "output.txt" is; without, with no more permission than `model` has
  // (one that cannot be held to that is no new file: kFailed). The folder
  // refuses it exactly where probeNewFile finds it refused. On kMade,
  // `words`, `pendingName` and `isNew` are set; otherwise nothing is left
  // of it.
  virtual NewFileTaken makeNewFile(const char* path, bool replacing, const FileBuffer& model,
                                   ResultState& state) = 0;

  // Gives the new file of `state` what `output` is but for its bytes.
  virtual OutputFacts::Kept keepWhatOutputIs(const FileBuffer& output, ResultState& state) = 0;

  // Empties `output` as the result written in place and makes it the
  // `words` of `state`; `words` stays null when it could not be emptied
  // (a device or a pipe holds nothing to empty).
  virtual void emptyInPlace(std::unique_ptr<FileBuffer> output, ResultState& state) = 0;

  // Gets the new file of a started `state` ready for about `expectedSize`
  // bytes, as its file system gains from it (gainOf): reserves that room
  // for it at once (for a result large enough to gain), keeping its size
  // as it is, and sets whether and how often to start its writeback, and
  // in what size to write it. A result written in place, or a new file
  // where there was no "output.txt", gets only the size of its writes. A
  // reservation that fails is no error: the file is written as it would
  // have been.
  virtual void prepareResultWriting(ResultState& state, std::uint64_t expectedSize) = 0;

  // Asks the system to start writing out to the disk the `length` bytes
  // from `offset` of `file`, already written, waiting for none of it.
  virtual void startWriteback(const FileBuffer& file, std::uint64_t offset,
                              std::uint64_t length) = 0;

  // Gives back the room reserved past the end of `file`, once everything
  // has been written to it; its size and bytes stay.
  virtual void releaseUnusedRoom(const FileBuffer& file) = 0;

  // Flushes a result written in place to the disk, where it has one.
  virtual bool flushInPlace(FileBuffer& words) = 0;

  // Flushes the whole new file of `state` to the disk.
  virtual bool flushNewFile(ResultState& state) = 0;

  // Puts the flushed new file of `state` in place of `path` in one step,
  // and flushes its folder (in a folder that may not be read, as `folder`
  // says, the file itself). It is no longer pending once in place.
  virtual Placing putInPlace(ResultState& state, const char* path) = 0;

  // Removes the new file of `state` and forgets it as pending, with the
  // file still open where the system allows it; a name that cannot be
  // removed is emptied and set as `leftover`.
  virtual void removeNewFile(ResultState& state) = 0;
};

// The system's own calls on this platform (app/result_file_posix.cpp,
// app/result_file_windows.cpp), which ResultFile::start takes unless it
// is given others.
std::unique_ptr<ResultPlatform> makeSystemResultPlatform();

#endif  // VALDRIN_APP_RESULT_FILE_PLATFORM_H_
