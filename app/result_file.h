// The result of a run and how it takes the place of "output.txt".
//
// Where the words of a run go. Either a new file beside "output.txt", in
// its folder, that takes its place in one step once it is whole (or takes
// the name, when there was no "output.txt"), or, where replacing
// "output.txt" would change what it is, the open "output.txt" itself,
// emptied and written in place. The cases written in place are decided
// from what the file and its folder are, before a byte is written: a
// symbolic link (written through, the link kept), a file with more than
// one name, anything but a regular file, a folder where no new file can be
// made or that may not be read to flush the rename, and an owner, group,
// access list or extended attribute that the new file could not be given,
// or permission bits that it would show wider than the old file's. Any
// other failure fails the result.
//
// The way is decided once, by decideResultWay from facts that each
// platform finds (app/result_file_posix.cpp, app/result_file_windows.cpp);
// the sequence of start, commit and discard is written once
// (app/result_file.cpp) over the few calls of the platform declared at the
// end.

#ifndef VALDRIN_APP_RESULT_FILE_H_
#define VALDRIN_APP_RESULT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/file_buffer.h"
#include "app/files.h"

// A result being made, as startResult started it.
struct ResultFile {
  // Where the words are written; null when the result could not be
  // started.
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
  // The name of a new file that could not be removed when the result was
  // discarded (a folder that takes no removal), emptied first so that it
  // holds nothing; empty otherwise.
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
  // Whether the system told what the open file (and, without one, the
  // model) is; it failed otherwise.
  bool known = true;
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
  bool nameIsLink = false;

  // How the folder did when opened to be flushed once the new file has the
  // name.
  enum class Folder {
    kOpens,
    kMayNotBeRead,  // a drop box: the name can be given but not flushed
    kFailed,        // the system failed (too many open files, an input or output error)
  };
  Folder folder = Folder::kOpens;

  // How the making of the new file in the folder went.
  enum class NewFile {
    kMade,
    kRefused,  // the folder takes no new file (a read-only folder or file system)
    kFailed,   // the system failed (a full disk, too many open files)
  };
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
// that objects deciding. In place only for an "output.txt" that a new file
// would not be: a link, a file of more names, not a regular file, in a
// folder that may not be read or takes no new file, or one whose owner,
// attributes or mode the new file could not be given. A failure of the
// system fails, and so does a name that no longer leads to the file. With
// no "output.txt", nothing can be written in place: a folder that may not
// be read still takes the new file, and a new file refused fails.
ResultWay decideResultWay(const OutputFacts& facts);

// Starts the result for `output`, the file open at `path` ("output.txt"),
// or, when `output` is null, for a new "output.txt" at `path`. A new file
// takes the permission bits, owner, group, access list and extended
// attributes of `output`; with no `output`, it gets no more permission
// than `model` ("input.txt") has, less the umask. Written in place,
// `output` is emptied. While a RunSignals lives, a signal that ends the
// process removes the new file. It fails when `path` no longer leads to
// `output` (renamed since it was checked), and on any failure of the
// system. On failure `words` is null and `output` is left as it was.
ResultFile startResult(const char* path, std::unique_ptr<FileBuffer> output,
                       const FileBuffer& model);

// How a commit ended.
enum class CommitOutcome {
  kDone,          // the result is in place and on the disk
  kFailed,        // nothing changed (but what was written in place)
  kNotConfirmed,  // the result is in place, but its folder could not be flushed to the disk
};

// Makes `result` the file at `path`, whole, on the disk: its buffer written
// out and flushed to the disk, the new file renamed over `path` and the
// folder flushed to the disk in turn (in place, only the file flushed). On
// kFailed a new file has been removed and `path` holds what it held.
CommitOutcome commitResult(ResultFile& result, const char* path);

// Removes the new file of a result that is not to be committed, leaving
// "output.txt" as it was; when the file system would not remove it while
// it was open, it is removed again once closed. A name that cannot be
// removed at all is left empty and named in `leftover`. Nothing to remove
// for one written in place.
void discardResult(ResultFile& result);

// How the new file of a result is helped to the disk while it is made,
// where its file system gains from it.
struct ResultWriting {
  // Whether room was reserved for the file past its end, to be freed with
  // releaseUnusedRoom before the result is committed.
  bool roomReserved = false;
  // After each how many bytes written the writeback of them is to be
  // started (startWriteback); 0 for none.
  std::uint64_t writebackStep = 0;
  // The size of each write of the result, each at a whole multiple of it
  // from its start; 0 for the size of the blocks that the input is read
  // in.
  std::size_t writeSize = 0;
};

// The file systems that a result is written on in a way of their own; the
// platform tells which one holds a file.
enum class ResultFileSystem { kOther, kExt4, kXfs, kBtrfs, kTmpfs };

// What the result's file system gains from, as measured in whole runs.
struct FileSystemGain {
  // Whether reserving the room of a large result at once pays.
  bool reserve = false;
  // Whether starting the writeback as the result is made pays.
  bool writeback = false;
  // The size of the writes that pays (ResultWriting::writeSize).
  std::size_t writeSize = 0;
};

// What a result gains from on a file system of `type`; nothing for one
// not told apart.
FileSystemGain gainOf(ResultFileSystem type);

// The largest size of the writes of a result that gainOf gives, for which
// the word loop's space is made before the result is started.
constexpr std::size_t kLargestResultWrite = std::size_t{1} << 20;

// Gets the new file of a started `result` ready for about `expectedSize`
// bytes, as its file system gains from it (gainOf): reserves that room for
// it at once (for a result large enough to gain), keeping its size as it
// is, and tells whether and how often to start its writeback, and in what
// size to write it. A result written in place, or a new file where there
// was no "output.txt", gets only the size of its writes. A reservation
// that fails is no error: the file is written as it would have been.
ResultWriting prepareResultWriting(const ResultFile& result, std::uint64_t expectedSize);

// Asks the system to start writing out to the disk the `length` bytes
// from `offset` of `file`, already written, waiting for none of it. Only
// advice: whatever the system does with it, nothing fails.
void startWriteback(const FileBuffer& file, std::uint64_t offset, std::uint64_t length);

// Frees the room reserved past the end of `file` (prepareResultWriting),
// once everything has been written to it; its size and bytes stay.
void releaseUnusedRoom(const FileBuffer& file);

// Whether the folder of `path` takes a new file, found by making one there
// and removing it at once, which leaves no name behind: kNone, kNoNewFile,
// or kFailed when the system failed.
OpenFailure probeNewFile(const char* path);

// The platform's part of the sequence (app/result_file_posix.cpp,
// app/result_file_windows.cpp), for result_file.cpp alone.

// The facts about the open `output`, found at `path`: all but those of the
// folder and of a new file.
OutputFacts factsOfOutput(const char* path, const FileBuffer& output);

// How the folder of `path` opens to be flushed.
OutputFacts::Folder probeFolderOf(const char* path);

// Makes the new file of `result` beside `path`, empty, registered for an
// ending signal to remove: with `replacing`, to take on what "output.txt"
// is; without, with no more permission than `model` has. On kMade, `words`,
// `pendingName` and `isNew` are set; otherwise nothing is left of it.
OutputFacts::NewFile makeNewFile(const char* path, bool replacing, const FileBuffer& model,
                                 ResultFile& result);

// Gives the new file of `result` what `output` is but for its bytes.
OutputFacts::Kept keepWhatOutputIs(const FileBuffer& output, ResultFile& result);

// `output` emptied, as the result written in place; `words` is null when
// it could not be emptied (a device or a pipe holds nothing to empty).
ResultFile writeInPlace(std::unique_ptr<FileBuffer> output);

// Flushes a result written in place to the disk, where it has one.
bool flushInPlace(FileBuffer& words);

// Flushes the whole new file of `result` to the disk.
bool flushNewFile(ResultFile& result);

// Puts the flushed new file of `result` in place of `path` in one step,
// and flushes its folder: kFailed (nothing changed) when it could not be
// put there, kNotConfirmed when the folder could not be flushed. It is no
// longer pending once in place.
CommitOutcome putInPlace(ResultFile& result, const char* path);

// Removes the new file of `result` and forgets it as pending, with the
// file still open where the system allows it; a name that cannot be
// removed is emptied and set as `leftover`.
void removeNewFile(ResultFile& result);

#endif  // VALDRIN_APP_RESULT_FILE_H_
