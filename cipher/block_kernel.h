// The kernels of the block transform, for the kernels themselves, the
// transform and the tests and benchmarks that hold kernels to one another.
//
// Each kernel file defines one BlockKernelEntry: the kernel's name, the
// instruction-set features it is compiled for, and its function. The
// feature list is written once, as a macro that gives both the kernel's
// target attribute and the entry's `features`, from which the run-time
// check is made, so the two cannot drift apart:
//
//   #define VALDRIN_SSSE3_FEATURES "ssse3,popcnt"
//   __attribute__((target(VALDRIN_SSSE3_FEATURES))) BlockResult f(...);
//   extern const BlockKernelEntry kBlockKernelSsse3 = {"ssse3",
//       VALDRIN_SSSE3_FEATURES, f};
//
// A kernel's file and the list of entries in block_kernel.cpp are built
// under the same condition below. The list orders the entries from the
// slowest to the fastest; the transform takes the last one that the
// processor can run.

#ifndef VALDRIN_CIPHER_BLOCK_KERNEL_H_
#define VALDRIN_CIPHER_BLOCK_KERNEL_H_

#include <cstddef>
#include <vector>

#include "cipher/block_transform.h"
#include "cipher/keystream_table.h"

// Whether the x86 kernels, each compiled for its own instruction set with a
// target attribute, are built.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VALDRIN_X86_KERNELS 1
#else
#define VALDRIN_X86_KERNELS 0
#endif

// Whether the NEON kernel is built: on 64-bit ARM, where every processor
// has NEON.
#if defined(__aarch64__)
#define VALDRIN_NEON_KERNEL 1
#else
#define VALDRIN_NEON_KERNEL 0
#endif

// A kernel: transforms the `count` bytes at `in` into `out` under the
// buffer rules of cipher/block_transform.h, from where `transform` stands
// on, and moves its carry on to the end of the block.
using BlockKernelFunction = BlockResult (*)(BlockTransform& transform, const unsigned char* in,
                                            std::size_t count, unsigned char* out);

// A kernel as the list knows it.
struct BlockKernelEntry {
  // The name it goes by in tests and benchmarks ("portable", "avx2", ...).
  const char* name;
  // The instruction-set features that it is compiled for and that the
  // processor must have, separated by commas, as its target attribute
  // names them; empty for a kernel that runs wherever it is built.
  const char* features;
  BlockKernelFunction transform;
};

// Every kernel compiled into this build, runnable here or not: the
// portable one first, then the others from the slowest to the fastest.
std::vector<const BlockKernelEntry*> compiledBlockKernels();

// Whether this processor has every feature that `kernel` needs.
bool processorRunsKernel(const BlockKernelEntry& kernel);

// Whether the run-time check knows every feature that `kernel` names; a
// name that it does not know counts as missing.
bool kernelFeaturesKnown(const BlockKernelEntry& kernel);

// Keeps the kernels after the one named `name` in compiledBlockKernels out
// of the choice of fastestBlockKernel, for the rest of the process, so that
// a benchmark or a test can run what a processor without them would.
// Returns false, and changes nothing, when no compiled kernel has that name
// or the choice is already made; call it before the first transform starts,
// from the one thread.
bool capBlockKernels(const char* name);

// The fastest kernel that this processor can run, within the cap; chosen
// once per process, at the first call.
const BlockKernelEntry& fastestBlockKernel();

// The fastest kernel that this processor can run of those of
// compiledBlockKernels up to `cap` (all of them for null): the choice that
// fastestBlockKernel makes.
const BlockKernelEntry& fastestRunnableKernelUpTo(const BlockKernelEntry* cap);

// The walk of the key bytes of `transform` from where it stands on.
inline KeyWalk startKeyWalk(const BlockTransform& transform) {
  KeyWalk walk;
  walk.keyBytes = transform.table.keyBytes.data();
  walk.cycle = transform.table.cycle;
  walk.position = transform.carry.position;
  return walk;
}

// Ends a kernel's pass over a block of `count` bytes: puts where `walk`
// got to and, for a block that is not empty, whether it ended inside a word
// into the carry of `transform`, and gives the result.
inline BlockResult finishBlock(BlockTransform& transform, const KeyWalk& walk, std::size_t count,
                               bool endsInWord, std::size_t written, bool producedSeparator) {
  if (count > 0) transform.carry.inWord = endsInWord;
  transform.carry.position = walk.position;
  BlockResult block;
  block.written = written;
  block.producedSeparator = producedSeparator;
  return block;
}

#endif  // VALDRIN_CIPHER_BLOCK_KERNEL_H_
