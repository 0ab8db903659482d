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
// The way is decided once, from facts that each platform finds; the
// sequence of start, commit and discard is written once over the platform's
// few calls (app/result_file_platform.h), which the driver never sees.

#ifndef VALDRIN_APP_RESULT_FILE_H_
#define VALDRIN_APP_RESULT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/file_buffer.h"

// What a result is made of while it is made (app/result_file_platform.h).
struct ResultState;
// The calls of the system that a result is made with
// (app/result_file_platform.h).
class ResultPlatform;

// How a commit ended.
enum class CommitOutcome {
  kDone,          // the result is in place and on the disk
  kFailed,        // nothing changed (but what was written in place)
  kNotConfirmed,  // the result is in place, but its folder could not be flushed to the disk
};

// The largest size of the writes of a result (ResultFile::writeSize), for
// which the word loop's space is made before the result is started.
constexpr std::size_t kLargestResultWrite = std::size_t{1} << 20;

// A result being made: it owns its file from start to commit, and a result
// that is not committed is discarded when it goes, "output.txt" left as it
// was (but where it is written in place).
class ResultFile {
 public:
  // No result: started() is false.
  ResultFile();

  // Starts the result for `output`, the file open at `path` ("output.txt"),
  // or, when `output` is null, for a new "output.txt" at `path`. A new file
  // takes the permission bits, owner, group, access list and extended
  // attributes of `output`; with no `output`, it gets no more permission
  // than `input` ("input.txt") has, less the umask. Written in place,
  // `output` is emptied. Its buffer is made, and it is got ready for about
  // `expectedSize` bytes as its file system gains from it: room reserved at
  // once (so that the file system lays the new file out in one go rather
  // than piece by piece as it is written out; given back at the commit, it
  // never shows as part of the file), the writeback started as it is
  // written, the size of its writes.
  // While a RunSignals lives, a signal that ends the process removes the
  // new file. It fails when `path` no longer leads to `output` (renamed
  // since it was checked), and on any failure of the system: the result is
  // then not started, and `output` is left as it was.
  static ResultFile start(const char* path, std::unique_ptr<FileBuffer> output,
                          const FileBuffer& input, std::uint64_t expectedSize);
  // The same on the calls of `platform`, which the tests fail at will.
  static ResultFile start(std::unique_ptr<ResultPlatform> platform, const char* path,
                          std::unique_ptr<FileBuffer> output, const FileBuffer& input,
                          std::uint64_t expectedSize);

  ResultFile(ResultFile&& other) noexcept;
  // Discards the result held before, as the destructor does.
  ResultFile& operator=(ResultFile&& other) noexcept;
  // Discards the result unless it was committed.
  ~ResultFile();

  // Whether the result was started, and words() can be written.
  bool started() const;
  // Whether the result is a new file (rather than "output.txt" in place).
  bool isNew() const;
  // Where the words of a started result are written.
  FileBuffer& words();

  // The size of each write of the result, each at a whole multiple of it
  // from its start; 0 for the size of the blocks that the input is read in.
  std::size_t writeSize() const;
  // After each how many bytes written the writeback of them is to be
  // started (startWriteback); 0 for none.
  std::uint64_t writebackStep() const;
  // Asks the system to start writing out to the disk the `length` bytes
  // from `offset`, already written, waiting for none of it. Only advice:
  // whatever the system does with it, nothing fails.
  void startWriteback(std::uint64_t offset, std::uint64_t length) const;

  // Makes the result the file at `path`, whole, on the disk: its buffer
  // written out, the room reserved and not written given back, the file
  // flushed to the disk, the new file renamed over `path` and the folder
  // flushed to the disk in turn (in place, only the file flushed). On
  // kFailed a new file has been discarded and `path` holds what it held.
  CommitOutcome commit(const char* path);

  // Removes the new file of a result that is not to be committed, leaving
  // "output.txt" as it was; when the file system would not remove it while
  // it was open, it is removed again once closed. Nothing to remove for one
  // written in place, or once committed; again, it does nothing.
  void discard();

  // The name of a new file that could not be removed when the result was
  // discarded (a folder that takes no removal), emptied first so that it
  // holds nothing; empty otherwise.
  std::string leftover() const;

 private:
  explicit ResultFile(std::unique_ptr<ResultState> state);

  std::unique_ptr<ResultState> state_;
};

#endif  // VALDRIN_APP_RESULT_FILE_H_
