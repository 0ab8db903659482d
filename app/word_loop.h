// The loop that carries the words of the input file through the keystream.
//
// The input is read in large blocks through the stream; each goes through
// the block transform (cipher/block_transform.h), and the output leaves in
// blocks of the size that suits its file system (that of the blocks read
// unless told), whole blocks of the file, what is left waiting for the
// next one. A word that runs on past the end of a block is carried into
// the next one, never gathered whole, so the memory used is fixed whatever
// the input.

#ifndef VALDRIN_APP_WORD_LOOP_H_
#define VALDRIN_APP_WORD_LOOP_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>

#include "cipher/block_transform.h"
#include "cipher/keystream.h"

// The size of the blocks that the input is read in, and by default
// written in.
constexpr std::size_t kWordLoopBlock = 128 * 1024;

// The size of a page: the output is written from memory aligned to it,
// and it is the least piece of a block that the loop transforms at once.
constexpr std::size_t kWordLoopPage = 4096;

// What a pass of the word loop tells its caller beyond the bytes written.
struct WordLoopResult {
  // Whether some transformed character is white space, so that a second
  // run, on any platform, cannot restore the words from the first one on.
  bool producedWhiteSpace = false;
  // Whether some transformed character is byte 26, which ends the reading
  // of a file in Windows text mode, so that a second run there stops at
  // the first one (elsewhere it restores them).
  bool producedByte26 = false;
};

// How the loop asks for the writeback of its output as it goes: each time
// the bytes written to the output pass another `step` of them, `start` is
// called with the range of that step, its offset from the start of the
// output and its length (`step`), once the output has taken all of it. The
// last part of the output, short of a whole step, is never asked for.
// Nothing is asked when `step` is 0 or `start` is empty.
struct WritebackSteps {
  std::uint64_t step = 0;
  std::function<void(std::uint64_t offset, std::uint64_t length)> start;
};

// The memory that the loop works in, for reads of `blockSize` bytes and
// writes of up to `largestWrite`, and the block transform started: made by
// makeWordLoopSpace before a run writes anything, so that a run short of
// memory learns it before it has emptied or made a file. The blocks are
// left as they come, so that the system gives their pages only as they are
// first written: a short input never pays for the whole of a block.
struct WordLoopSpace {
  std::size_t blockSize = 0;
  std::size_t largestWrite = 0;
  std::unique_ptr<unsigned char[]> input;
  std::unique_ptr<unsigned char[]> output;
  BlockTransform transform;
};

// The space for reads of `blockSize` bytes (at least 1) and writes of up to
// `largestWrite` (0 for `blockSize`), its
// transform started from `keystream` (one that makeKeystream made); throws
// std::bad_alloc when the memory cannot be had.
WordLoopSpace makeWordLoopSpace(std::size_t blockSize, std::size_t largestWrite,
                                const Keystream& keystream);

// Reads every word of `input`, transforms its characters with `keystream`
// and writes it to `output` followed by one space. White space between
// words is dropped and does not advance the keystream. Stops at the end of
// `input` or at the first failed write, which is left in the state of
// `output`; `keystream` then stands after the characters read.
// A read error travels one way only: the file's stream buffer (FileBuffer,
// app/file_buffer.h) ends the input there, as at its end, so the loop
// writes the words of what was read and returns as it would at the end;
// the caller learns of the error from that buffer (FileBuffer::failed())
// once the loop has returned, and must ask it before taking the output as
// whole. Reads blocks of `blockSize` bytes, and after each one calls
// `onBlock`, when given, with the number of bytes read so far. Writes
// blocks of `writeSize` bytes (`blockSize` when 0), each at a whole
// multiple of it from the start of `output`, and at the end the rest,
// shorter; it holds the two blocks and a few pages whatever the input.
// `keystream` must be one that makeKeystream made and that only the
// transforms moved on, and `blockSize` at least 1: anything else is a
// programming error that ends the process with std::abort before anything
// is read.
WordLoopResult transformWords(std::istream& input, std::ostream& output, Keystream& keystream,
                              std::size_t blockSize = kWordLoopBlock,
                              const std::function<void(std::uint64_t)>& onBlock = {},
                              const WritebackSteps& writeback = {}, std::size_t writeSize = 0);

// The same loop in `space`, made by makeWordLoopSpace from `keystream` as
// it is now, in its blocks, writing blocks of `writeSize` bytes (the size
// of its reads when 0), at most its `largestWrite`; used once.
WordLoopResult transformWords(std::istream& input, std::ostream& output, Keystream& keystream,
                              WordLoopSpace& space,
                              const std::function<void(std::uint64_t)>& onBlock = {},
                              const WritebackSteps& writeback = {}, std::size_t writeSize = 0);

#endif  // VALDRIN_APP_WORD_LOOP_H_
