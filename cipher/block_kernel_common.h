// What the kernels of the block transform share: the tables of the
// kernels that spread key bytes and pack out white space with byte
// shuffles.

#ifndef VALDRIN_CIPHER_BLOCK_KERNEL_COMMON_H_
#define VALDRIN_CIPHER_BLOCK_KERNEL_COMMON_H_

#include <cstddef>
#include <cstdint>

#include "cipher/block_kernel.h"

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

#endif  // VALDRIN_CIPHER_BLOCK_KERNEL_COMMON_H_
