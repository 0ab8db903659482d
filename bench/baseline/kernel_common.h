// The baseline copy of what the kernels of the block transform shared: the end of a pass, the
// lookups that find separators by the two halves of a byte, and the tables
// of the kernels that spread key bytes and pack out white space with byte
// shuffles.

#ifndef VALDRIN_BENCH_BASELINE_KERNEL_COMMON_H_
#define VALDRIN_BENCH_BASELINE_KERNEL_COMMON_H_

#include <cstddef>
#include <cstdint>

#include "bench/baseline/kernels.h"

namespace baseline {
// Ends a kernel's pass over a block of `count` bytes: puts where `walk`
// got to and, for a block that is not empty, whether it ended inside a word
// into `carry`, and gives the result.
inline BlockResult finishBlock(const KeyWalk& walk, std::size_t count, bool endsInWord,
                               std::size_t written, bool producedSeparator, BlockCarry& carry) {
  if (count > 0) carry.inWord = endsInWord;
  endKeyWalk(walk, carry.cursor);
  BlockResult block;
  block.written = written;
  block.producedSeparator = producedSeparator;
  return block;
}

// Lookups by the low and by the high half of a byte whose entries share a
// bit only for a separator: bit 1 for 9 to 13 (high half 0), bit 2 for 32
// (high half 2), and bit 4 for 26 (high half 1), which the low lookup
// holds only where byte 26 ends reading.
constexpr std::uint8_t kSeparatorLow[2][16] = {
    {2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0},
    {2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 5, 1, 1, 1, 0, 0},
};
constexpr std::uint8_t kSeparatorHigh[16] = {1, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Tables indexed by the mask of 8 bytes of a chunk.
struct ChunkTables {
  // For each of the 8 lanes, how many set bits of the mask lie below it.
  std::uint64_t rank[256];
  // The lanes of the set bits, in order, then lanes that shuffle in 0; and
  // the same for the upper half of 16 bytes, lanes 8 to 15.
  std::uint64_t pack[256];
  std::uint64_t packUpper[256];
};

constexpr ChunkTables makeChunkTables() {
  ChunkTables tables{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    std::uint64_t rank = 0;
    std::uint64_t pack = 0;
    unsigned set = 0;
    for (unsigned lane = 0; lane < 8; ++lane) {
      rank |= std::uint64_t{set} << (8 * lane);
      if ((mask >> lane) & 1) pack |= std::uint64_t{lane} << (8 * set++);
    }
    for (unsigned lane = set; lane < 8; ++lane) pack |= std::uint64_t{0x80} << (8 * lane);
    tables.rank[mask] = rank;
    tables.pack[mask] = pack;
    tables.packUpper[mask] = pack + 0x0808080808080808u;
  }
  return tables;
}

inline constexpr ChunkTables kChunkTables = makeChunkTables();

// The same value in each of the 8 bytes, times this.
constexpr std::uint64_t kEachLane = 0x0101010101010101u;
}  // namespace baseline

#endif  // VALDRIN_BENCH_BASELINE_KERNEL_COMMON_H_
