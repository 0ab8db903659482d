// The block transform: the words of one block of text, their characters
// combined with the key bytes of a KeystreamTable, each finished word
// followed by one space and the white space between words dropped.
//
// A block may start or end inside a word: what the transform carries from
// one block to the next (the place in the keystream, and whether the last
// block ended inside a word) lives in a BlockCarry, so the blocks of a text
// can be fed in any sizes and give the bytes of the whole text at once. The
// word that the last block leaves open gets its space from the caller.
//
// There is one kernel per instruction set, all with the same results: the
// portable one in plain C++, which the others are held to, and on x86
// processors SSSE3, AVX2 and AVX-512 (VBMI2 with BW) ones, each compiled for
// its own instruction set alone, so that the program runs on any processor
// and uses the best kernel that it finds there.
//
// Buffer rules, the same for every kernel:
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
#include <vector>

#include "cipher/keystream.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VALDRIN_X86_KERNELS 1
#else
#define VALDRIN_X86_KERNELS 0
#endif

// Bytes past the end of the input that a kernel may read.
constexpr std::size_t kBlockInputSlack = 64;
// Bytes past the end of its result that a kernel may overwrite.
constexpr std::size_t kBlockOutputSlack = 64;

// Whether `c` is white space: 9 to 13 or 32, as in the classic "C" locale.
inline bool isWhiteSpaceByte(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

// What the transform carries from one block of a text to the next. Starts
// as the cursor of the keystream in its table and outside any word.
struct BlockCarry {
  KeystreamCursor cursor;
  // Whether the last block ended inside a word.
  bool inWord = false;
};

// What one block gave.
struct BlockResult {
  // The number of bytes of the result at the start of `out`.
  std::size_t written = 0;
  // Whether a transformed character of this block is one that reading the
  // output back would take as the end of a word or of the file: white
  // space, and byte 26 when `byte26EndsReading`.
  bool producedSeparator = false;
};

// Transforms the `count` bytes at `in` into `out`, under the buffer rules
// above: the characters of its words combined with the key bytes from
// `carry.cursor` on, each word that ends within the block followed by one
// space, white space dropped; moves `carry` on to the end of the block.
// `table` is the one the cursor was found in.
using BlockKernel = BlockResult (*)(const unsigned char* in, std::size_t count, unsigned char* out,
                                    bool byte26EndsReading, const KeystreamTable& table,
                                    BlockCarry& carry);

// The reference kernel, one byte at a time in plain C++; it reads nothing
// past `count` and writes nothing past its result.
BlockResult transformBlockPortable(const unsigned char* in, std::size_t count, unsigned char* out,
                                   bool byte26EndsReading, const KeystreamTable& table,
                                   BlockCarry& carry);

#if VALDRIN_X86_KERNELS
// Sixteen bytes at a time; needs SSSE3 and POPCNT.
BlockResult transformBlockSsse3(const unsigned char* in, std::size_t count, unsigned char* out,
                                bool byte26EndsReading, const KeystreamTable& table,
                                BlockCarry& carry);

// Thirty-two bytes at a time; needs AVX2 and POPCNT.
BlockResult transformBlockAvx2(const unsigned char* in, std::size_t count, unsigned char* out,
                               bool byte26EndsReading, const KeystreamTable& table,
                               BlockCarry& carry);

// Sixty-four bytes at a time; needs AVX-512 F, BW and VBMI2, and POPCNT.
BlockResult transformBlockAvx512(const unsigned char* in, std::size_t count, unsigned char* out,
                                 bool byte26EndsReading, const KeystreamTable& table,
                                 BlockCarry& carry);
#endif

// A kernel and the name it goes by in tests and benchmarks.
struct NamedBlockKernel {
  const char* name;
  BlockKernel kernel;
};

// The kernels that this processor can run: the portable one first, then
// the others from the slowest to the fastest.
std::vector<NamedBlockKernel> runnableBlockKernels();

// The fastest kernel that this processor can run.
BlockKernel fastestBlockKernel();

#endif  // VALDRIN_CIPHER_BLOCK_TRANSFORM_H_
