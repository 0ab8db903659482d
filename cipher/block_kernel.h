// The kernels of the block transform: what a kernel is given and gives,
// and the registry of the kernels compiled in, for the transform
// (cipher/block_transform.h), the kernels themselves, and the tests and
// benchmarks that hold kernels to one another.
//
// A kernel sees only the key bytes of the run, its carry from the block
// before, the input, its count and the output. Each kernel file defines one
// BlockKernelEntry: the kernel's name, the instruction-set features it is
// compiled for, and its function. The feature list is written once, as a
// macro that gives both the kernel's target attribute and the entry's
// `features`, from which the run-time check is made, so the two cannot
// drift apart:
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
//
// Buffer rules for a kernel (and for transformBlock, which hands them on):
// - `in` has kBlockInputSlack readable bytes past its `count`; what they
//   hold does not matter and does not change the result.
// - `out` has room for `count` + kBlockOutputSlack bytes. The result, never
//   longer than `count`, comes first; the bytes after it may be
//   overwritten with bytes of no meaning, up to kBlockOutputSlack of them.
//   Nothing in `out` is read.
// - `in` and `out` do not overlap.

#ifndef VALDRIN_CIPHER_BLOCK_KERNEL_H_
#define VALDRIN_CIPHER_BLOCK_KERNEL_H_

#include <cstddef>
#include <cstdint>
#include <vector>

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

// Bytes past the end of the input that a kernel may read.
constexpr std::size_t kBlockInputSlack = 64;
// Bytes past the end of its result that a kernel may overwrite.
constexpr std::size_t kBlockOutputSlack = 64;

// How seldom the steps of a block may drop white space for the next block
// to take a kernel's form for text that drops it often: one in this many.
constexpr std::size_t kDropsOftenEvery = 16;

// The key bytes of a run, as a kernel reads them: `bytes[i]` is the key
// byte of character i of a cycle of `cycle` characters, after which they
// repeat; the bytes go on past the cycle's end for a whole step of any
// kernel (cipher/keystream_table.h).
struct KernelKeys {
  const std::uint8_t* bytes = nullptr;
  std::size_t cycle = 0;
};

// What a kernel carries from one block of a text to the next.
struct BlockCarry {
  // Where the keystream stands in the key bytes, below their cycle.
  std::size_t position = 0;
  // Whether the last block ended inside a word.
  bool inWord = false;
  // Whether more than one in kDropsOftenEvery of the steps of the last
  // block dropped white space, for a kernel with a form for such text;
  // false before the first block.
  bool dropsOften = false;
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

// A kernel: transforms the `count` bytes at `in` into `out` under the
// buffer rules above, with the key bytes `keys` from where `carry` stands
// on, and moves `carry` on to the end of the block (a block of 0 bytes
// leaves `inWord` as it was).
using BlockKernelFunction = BlockResult (*)(const KernelKeys& keys, BlockCarry& carry,
                                            const unsigned char* in, std::size_t count,
                                            unsigned char* out);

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

// The fastest kernel that this processor can run of those of
// compiledBlockKernels up to `cap` (all of them for null).
const BlockKernelEntry& fastestRunnableKernelUpTo(const BlockKernelEntry* cap);

// The process's choice of kernel is process state, kept in this module
// for the whole process beside the one record of app/run_signals.h: the
// cap that bounds it, set before the first transform starts, and the
// choice, made once, at the first call of fastestBlockKernel, and cached.
// Both belong to the one thread that starts transforms.

// Keeps the kernels after the one named `name` in compiledBlockKernels out
// of the choice of fastestBlockKernel, for the rest of the process, so that
// a benchmark or a test can run what a processor without them would.
// Returns false, and changes nothing, when no compiled kernel has that name
// or the choice is already made.
bool capBlockKernels(const char* name);

// The fastest kernel that this processor can run, within the cap: the
// choice of fastestRunnableKernelUpTo, made at the first call and the same
// at every later one.
const BlockKernelEntry& fastestBlockKernel();

#endif  // VALDRIN_CIPHER_BLOCK_KERNEL_H_
