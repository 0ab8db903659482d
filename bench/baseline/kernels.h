// The kernels of the block transform as they stood at commit 42e9691
// (portable, SSSE3 and AVX2), with the keystream table they walk, kept in
// the benchmark alone so that today's kernels can be measured against
// them on the same machine in the same run. Nothing of the program uses
// them; they live in a namespace of their own so that the names cannot
// meet the program's.

#ifndef VALDRIN_BENCH_BASELINE_KERNELS_H_
#define VALDRIN_BENCH_BASELINE_KERNELS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VALDRIN_BASELINE_X86 1
#else
#define VALDRIN_BASELINE_X86 0
#endif

namespace baseline {

// The longest run that one step of a KeyWalk covers.
constexpr std::size_t kKeyTableRun = 4096;
// Entries past the longest run, so that a whole vector of key bytes can be
// read from any position of the cycle.
constexpr std::size_t kKeyTablePadding = 64;

// The key bytes of a keystream of one span, from the start of its offset
// swing and from key byte 0, over a whole number of its periods.
struct KeystreamTable {
  std::int32_t span = 0;
  std::size_t phaseCount = 0;
  // A whole number of periods of the key bytes, at least kKeyTableRun.
  std::size_t cycle = 0;
  // cycle + kKeyTableRun + kKeyTablePadding key bytes, from character 0.
  std::vector<std::uint8_t> keyBytes;
};

// Where a keystream stands in a table: its key byte is
// keyBytes[position] + shift, modulo 256.
struct KeystreamCursor {
  std::size_t position = 0;
  std::uint8_t shift = 0;
};

// Builds the table for keystreams of `span` (0 to 9).
KeystreamTable makeKeystreamTable(std::int32_t span);

// A cursor's walk through the key bytes of its table, in locals.
struct KeyWalk {
  const std::uint8_t* keyBytes = nullptr;
  std::size_t cycle = 0;
  std::size_t position = 0;
  std::uint8_t shift = 0;
};

inline KeyWalk startKeyWalk(const KeystreamTable& table, const KeystreamCursor& cursor) {
  KeyWalk walk;
  walk.keyBytes = table.keyBytes.data();
  walk.cycle = table.cycle;
  walk.position = cursor.position;
  walk.shift = cursor.shift;
  return walk;
}

inline const std::uint8_t* keyBytesAhead(const KeyWalk& walk) {
  return walk.keyBytes + walk.position;
}

inline void stepKeyWalk(KeyWalk& walk, std::size_t count) {
  walk.position += count;
  if (walk.position >= walk.cycle) walk.position -= walk.cycle;
}

inline std::uint8_t nextKeyByte(KeyWalk& walk) {
  const auto keyByte = static_cast<std::uint8_t>(walk.keyBytes[walk.position] + walk.shift);
  stepKeyWalk(walk, 1);
  return keyByte;
}

inline void endKeyWalk(const KeyWalk& walk, KeystreamCursor& cursor) {
  cursor.position = walk.position;
}

// Bytes past the end of the input that a kernel may read, and past the end
// of its result that it may overwrite.
constexpr std::size_t kBlockInputSlack = 64;
constexpr std::size_t kBlockOutputSlack = 64;

inline bool isWhiteSpaceByte(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

struct BlockCarry {
  KeystreamCursor cursor;
  bool inWord = false;
};

struct BlockResult {
  std::size_t written = 0;
  bool producedSeparator = false;
};

using BlockKernel = BlockResult (*)(const unsigned char* in, std::size_t count, unsigned char* out,
                                    bool byte26EndsReading, const KeystreamTable& table,
                                    BlockCarry& carry);

BlockResult transformBlockPortable(const unsigned char* in, std::size_t count, unsigned char* out,
                                   bool byte26EndsReading, const KeystreamTable& table,
                                   BlockCarry& carry);
#if VALDRIN_BASELINE_X86
BlockResult transformBlockSsse3(const unsigned char* in, std::size_t count, unsigned char* out,
                                bool byte26EndsReading, const KeystreamTable& table,
                                BlockCarry& carry);
BlockResult transformBlockAvx2(const unsigned char* in, std::size_t count, unsigned char* out,
                               bool byte26EndsReading, const KeystreamTable& table,
                               BlockCarry& carry);
#endif

struct NamedKernel {
  const char* name;
  BlockKernel kernel;
};

// The kernels of those three that this processor can run, by the checks
// the program made then.
std::vector<NamedKernel> runnableKernels();

}  // namespace baseline

#endif  // VALDRIN_BENCH_BASELINE_KERNELS_H_
