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
// Blocks go through under the buffer rules of cipher/block_kernel.h (a
// readable slack past the input, a writable slack past the result, no
// overlap).

#ifndef VALDRIN_CIPHER_BLOCK_TRANSFORM_H_
#define VALDRIN_CIPHER_BLOCK_TRANSFORM_H_

#include <cstddef>
#include <memory>

#include "cipher/block_kernel.h"
#include "cipher/keystream.h"

// What a transform under way holds: the run's key bytes, the carry and the
// kernel, seen only by the functions below.
struct BlockTransformState;

// Frees a transform's state.
struct BlockTransformStateDeleter {
  void operator()(BlockTransformState* state) const;
};

// A transform under way, which callers only pass on. A moved-from one is
// empty and may only be destroyed or assigned to.
struct BlockTransform {
  std::unique_ptr<BlockTransformState, BlockTransformStateDeleter> state;
};

// Starts a transform of a text from `keystream` on, outside any word, with
// the fastest kernel that this processor can run. `keystream` must be one
// that makeKeystream made and that only transformChar and block
// transforms moved on; starting from any other state is a
// programming error and ends the process with std::abort.
BlockTransform startBlockTransform(const Keystream& keystream);

// The same with the kernel `kernel`, which this processor must be able to
// run (processorRunsKernel in cipher/block_kernel.h).
BlockTransform startBlockTransform(const Keystream& keystream, const BlockKernelEntry& kernel);

// Transforms the `count` bytes at `in` into `out`, under the buffer rules: the characters of its
// words combined with the keystream from where `transform` stands on, each word that ends within
// the block followed by one space, white space dropped; moves `transform` on to the end of the
// block. A block of 0 bytes changes nothing.
BlockResult transformBlock(BlockTransform& transform, const unsigned char* in, std::size_t count,
                           unsigned char* out);

// Ends the text: when the last block ended inside a word, writes the space
// that follows it at `out` and returns 1; otherwise writes nothing and
// returns 0. Either way `transform` then stands outside any word.
std::size_t endBlockTransform(BlockTransform& transform, unsigned char* out);

// The keystream where `transform` stands: the state that transformChar
// would have left after the same characters.
Keystream keystreamOf(const BlockTransform& transform);

// Whether the last block of `transform` ended inside a word, so that
// endBlockTransform would write a space.
bool endsInsideWord(const BlockTransform& transform);

// The name of the kernel that does the work of `transform`.
const char* kernelNameOf(const BlockTransform& transform);

#endif  // VALDRIN_CIPHER_BLOCK_TRANSFORM_H_
