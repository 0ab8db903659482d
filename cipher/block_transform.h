// The block transform: the words of one block of text, their characters
// combined with the keystream, each finished word followed by one space and
// the white space between words dropped.
//
// A text goes through in blocks of any sizes: a BlockTransform, started
// once from the run's Keystream, carries from one block to the next the
// place in the keystream and whether the last block ended inside a word,
// so that the blocks give the bytes of the whole text at once. The work is
// done by the fastest kernel that the processor can run; every kernel
// gives the same bytes.
//
// Buffer rules for transformBlock:
// - `in` has kBlockInputSlack readable bytes past its `count`; what they
//   hold does not matter and does not change the result.
// - `out` has room for `count` + kBlockOutputSlack bytes. The result, never
//   longer than `count`, comes first; the bytes after it may be
//   overwritten with bytes of no meaning, up to kBlockOutputSlack of them.
//   Nothing in `out` is read.
// - `in` and `out` do not overlap.

#ifndef VALDRIN_CIPHER_BLOCK_TRANSFORM_H_
#define VALDRIN_CIPHER_BLOCK_TRANSFORM_H_

#include <cstddef>

#include "cipher/keystream.h"
#include "cipher/keystream_table.h"

// Bytes past the end of the input that a kernel may read.
constexpr std::size_t kBlockInputSlack = 64;
// Bytes past the end of its result that a kernel may overwrite.
constexpr std::size_t kBlockOutputSlack = 64;

// How seldom the steps of a block may drop white space for the next block
// to take a kernel's form for text that drops it often: one in this many.
constexpr std::size_t kDropsOftenEvery = 16;

// A kernel of the block transform (cipher/block_kernel.h).
struct BlockKernelEntry;

// What the transform carries from one block of a text to the next.
struct BlockCarry {
  // Where the keystream stands in the transform's table, below its cycle.
  std::size_t position = 0;
  // Whether the last block ended inside a word.
  bool inWord = false;
  // Whether more than one in kDropsOftenEvery of the steps of 64 bytes of
  // the last block dropped white space, for a kernel with a form for such
  // text; false before the first block.
  bool dropsOften = false;
};

// A transform under way. Its fields belong to the transform and its
// kernels; callers only pass it on.
struct BlockTransform {
  // The key bytes of the run's keystream, from where the transform started.
  KeystreamTable table;
  BlockCarry carry;
  // The kernel that does the work; never null in a started transform.
  const BlockKernelEntry* kernel = nullptr;
};

// What one block gave.
struct BlockResult {
  // The number of bytes of the result at the start of `out`.
  std::size_t written = 0;
  // Whether a transformed character of this block is a separator: one that
  // reading the output back would take as the end of a word (white space)
  // or, on a platform whose text mode ends a file there, of the file (byte
  // 26). The same on every platform, since the files travel between them.
  bool producedSeparator = false;
};

// Starts a transform of a text from `keystream` on, outside any word, with
// the fastest kernel that this processor can run. `keystream` must be one
// that makeKeystream made and that only transformChar, transformWord and
// block transforms moved on; starting from any other state is a
// programming error and ends the process with std::abort.
BlockTransform startBlockTransform(const Keystream& keystream);

// The same with the kernel `kernel`, which this processor must be able to
// run (processorRunsKernel in cipher/block_kernel.h).
BlockTransform startBlockTransform(const Keystream& keystream, const BlockKernelEntry& kernel);

// Transforms the `count` bytes at `in` into `out`, under the buffer rules
// above: the characters of its words combined with the keystream from where
// `transform` stands on, each word that ends within the block followed by
// one space, white space dropped; moves `transform` on to the end of the
// block. A block of 0 bytes changes nothing.
BlockResult transformBlock(BlockTransform& transform, const unsigned char* in, std::size_t count,
                           unsigned char* out);

// Ends the text: when the last block ended inside a word, writes the space
// that follows it at `out` and returns 1; otherwise writes nothing and
// returns 0. Either way `transform` then stands outside any word.
std::size_t endBlockTransform(BlockTransform& transform, unsigned char* out);

// The keystream where `transform` stands: the state that transformWord
// would have left after the same characters.
Keystream keystreamOf(const BlockTransform& transform);

// Whether the last block of `transform` ended inside a word, so that
// endBlockTransform would write a space.
bool endsInsideWord(const BlockTransform& transform);

// The name of the kernel that does the work of `transform`.
const char* kernelNameOf(const BlockTransform& transform);

#endif  // VALDRIN_CIPHER_BLOCK_TRANSFORM_H_
