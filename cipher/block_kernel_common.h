// What the kernels of the block transform share: the scalar side of a
// pass over a block, written once for all of them, and the tables of the
// kernels that spread key bytes and pack out white space with byte
// shuffles. Each kernel steps through a block some lanes at a time (8, 16
// or 64) with its own vector code; what it finds of each step's white
// space, as one bit per lane, goes through the pass below: the walk of the
// key bytes, the rule of what white space is dropped and its carry from
// step to step, the lanes of a block's last step, and the block's end,
// with its carry and separator flag.

#ifndef VALDRIN_CIPHER_BLOCK_KERNEL_COMMON_H_
#define VALDRIN_CIPHER_BLOCK_KERNEL_COMMON_H_

#include <cstddef>
#include <cstdint>

#include "cipher/block_kernel.h"
#include "cipher/keystream_table.h"

// The pass needs no instruction set of its own, so it inlines into the
// steps of a kernel compiled for any.
#if defined(__GNUC__)
#define VALDRIN_PASS_INLINE __attribute__((always_inline)) inline
#else
#define VALDRIN_PASS_INLINE inline
#endif

// A kernel's pass over one block, kept in the kernel's locals: stores of
// results through a byte pointer could alias fields reached through a
// pointer, but not a copy of them.
struct BlockPass {
  // The key bytes from the next word character on, the first of the cycle
  // and the end of the cycle, for the walk's wrap.
  const std::uint8_t* keys;
  const std::uint8_t* keyBytes;
  const std::uint8_t* cycleEnd;
  std::size_t cycle;
  // 1 when the byte before the next step is white space or the text's
  // start, 0 when it is a word character.
  std::uint64_t previousWhite;
  // Where the next result byte goes.
  unsigned char* to;
  // The steps so far that dropped white space.
  std::size_t droppingSteps;
};

// The pass over a block that writes at `out`, with `keys` from where
// `carry` stands on.
VALDRIN_PASS_INLINE BlockPass startPass(const KernelKeys& keys, const BlockCarry& carry,
                                        unsigned char* out) {
  BlockPass pass;
  pass.keyBytes = keys.bytes;
  pass.keys = keys.bytes + carry.position;
  pass.cycleEnd = keys.bytes + keys.cycle;
  pass.cycle = keys.cycle;
  pass.previousWhite = carry.inWord ? 0 : 1;
  pass.to = out;
  pass.droppingSteps = 0;
  return pass;
}

// Wraps the key bytes ahead to the start of the cycle once they are past
// its end; after at most kKeyTableRun characters since the last wrap.
VALDRIN_PASS_INLINE void wrapKeys(BlockPass& pass) {
  if (pass.keys >= pass.cycleEnd) pass.keys -= pass.cycle;
}

// Moves the key bytes ahead on by `count` word characters (at most
// kKeyTableRun), wrapping at the end of the cycle.
VALDRIN_PASS_INLINE void stepKeys(BlockPass& pass, std::size_t count) {
  pass.keys += count;
  wrapKeys(pass);
}

// The bits of the first `left` lanes of a step (0 to 64): the lanes of a
// block's last step that belong to the block.
VALDRIN_PASS_INLINE std::uint64_t lanesBelow(std::size_t left) {
  return left >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
}

// The lanes of a step's `white` space (one bit per lane, lane 0 lowest;
// lanes past the first `left`, 1 to 64, may be set, and do not count) that are
// dropped: each one that follows white space, or the start of the text.
// The rest ends a word and becomes its space. Carries whether the last of
// the `left` lanes is white space to the next step.
VALDRIN_PASS_INLINE std::uint64_t droppedLanes(BlockPass& pass, std::uint64_t white,
                                               std::size_t left) {
  const std::uint64_t dropped = white & ((white << 1) | pass.previousWhite) & lanesBelow(left);
  pass.previousWhite = (white >> (left - 1)) & 1;
  pass.droppingSteps += dropped != 0 ? 1 : 0;
  return dropped;
}

// A step of `count` characters of one word, with no white space, whose
// results went to where the pass stood.
VALDRIN_PASS_INLINE void passOneWord(BlockPass& pass, std::size_t count) {
  pass.to += count;
  stepKeys(pass, count);
  pass.previousWhite = 0;
}

// Ends the pass over a block of `count` bytes, in steps of `kLanes`, that
// wrote from `out`; `separatorMade` tells whether any result byte is a
// separator. Moves `carry` on to the end of the block and gives the
// block's result.
template <std::size_t kLanes>
VALDRIN_PASS_INLINE BlockResult finishPass(BlockCarry& carry, const BlockPass& pass,
                                           std::size_t count, const unsigned char* out,
                                           bool separatorMade) {
  carry.position = static_cast<std::size_t>(pass.keys - pass.keyBytes);
  if (count > 0) {
    carry.inWord = pass.previousWhite == 0;
    const std::size_t steps = (count + kLanes - 1) / kLanes;
    carry.dropsOften = pass.droppingSteps * kDropsOftenEvery > steps;
  }
  BlockResult block;
  block.written = static_cast<std::size_t>(pass.to - out);
  block.producedSeparator = separatorMade;
  return block;
}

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
