// The portable kernel: eight bytes at a time in a 64-bit word, in plain
// C++, for every processor without a kernel of its own. Each byte of the
// word is a lane, and the arithmetic on the word never carries from one
// lane into the next: white space is found with lane-wise comparisons, the
// key bytes of a chunk are spread over its word characters by a network of
// three lane shifts whose masks come from a table, and eight characters of
// one word take their key bytes as they lie in the keystream table. Only a
// chunk in which white space is dropped is written out byte by byte.

#include <cstring>

#include "cipher/block_kernel_common.h"

namespace {

// The top bit of every lane.
constexpr std::uint64_t kLaneTops = 0x8080808080808080u;

// The 8 bytes at `p`, the first in the lowest lane, whatever the byte order
// of the processor.
inline std::uint64_t loadLanes(const unsigned char* p) {
  std::uint64_t lanes;
  std::memcpy(&lanes, p, sizeof lanes);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  lanes = __builtin_bswap64(lanes);
#endif
  return lanes;
}

// Stores the 8 lanes of `lanes` at `p`, the lowest first.
inline void storeLanes(unsigned char* p, std::uint64_t lanes) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  lanes = __builtin_bswap64(lanes);
#endif
  std::memcpy(p, &lanes, sizeof lanes);
}

// Each lane of `a` plus the same lane of `b`, modulo 256.
inline std::uint64_t addLanes(std::uint64_t a, std::uint64_t b) {
  return ((a & ~kLaneTops) + (b & ~kLaneTops)) ^ ((a ^ b) & kLaneTops);
}

// The top bit of each lane of `lanes` that holds 0.
inline std::uint64_t zeroLanes(std::uint64_t lanes) {
  // A lane with its top bit set is not 0; the others stay at least 1 once
  // their top bit is set, so the subtraction borrows from no other lane.
  return ~((lanes | kLaneTops) - kEachLane) & ~lanes & kLaneTops;
}

// The top bit of each lane of `lanes` that is white space (9 to 13, 32).
inline std::uint64_t whiteSpaceLanes(std::uint64_t lanes) {
  // With its top bit set, no lane borrows from the next one: the top bit
  // of a difference then tells whether the lane's low seven bits are at
  // least 9, at least 14, or (after the space is turned into 0) at least 1.
  const std::uint64_t raised = lanes | kLaneTops;
  const std::uint64_t control = (raised - 9 * kEachLane) & ~(raised - 14 * kEachLane);
  const std::uint64_t space = ~((raised ^ (' ' * kEachLane)) - kEachLane);
  return (control | space) & ~lanes & kLaneTops;
}

// The top bit of each lane of a result that reading it back would take as
// the end of a word, or of the file where `byte26Ends`.
template <bool byte26Ends>
inline std::uint64_t separatorLanes(std::uint64_t lanes) {
  if (!byte26Ends) return whiteSpaceLanes(lanes);
  return whiteSpaceLanes(lanes) | zeroLanes(lanes ^ (26 * kEachLane));
}

// One bit for each lane whose top bit is set in `tops`, lane 0 in bit 0.
inline unsigned laneBits(std::uint64_t tops) {
  // Lane i's bit 8i lands on bit 56 + i, and no two products meet.
  return static_cast<unsigned>(((tops >> 7) * 0x0102040810204080u) >> 56);
}

// How the key bytes of a chunk reach its word characters, for one mask of
// the word lanes: key byte r goes to the lane of word character r, moved
// by 4, 2 and 1 lanes in turn as the number of white lanes below that
// lane has those bits. Elements that move at one stage never land on
// one that stays, so each stage is a masked shift.
struct Spread {
  // The lanes of the key bytes that the chunk takes.
  std::uint64_t taken;
  // The lanes that move by 4, 2 and 1 lanes, before the move.
  std::uint64_t moves[3];
  // All bits of each word lane.
  std::uint64_t wordLanes;
  // The number of word lanes.
  unsigned count;
};

struct SpreadTable {
  Spread spreads[256];
};

constexpr unsigned kStageLanes[3] = {4, 2, 1};

constexpr SpreadTable makeSpreadTable() {
  SpreadTable table{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    Spread spread{};
    unsigned rank = 0;
    for (unsigned lane = 0; lane < 8; ++lane) {
      if (((mask >> lane) & 1) == 0) continue;
      spread.wordLanes |= std::uint64_t{0xFF} << (8 * lane);
      const unsigned moveBy = lane - rank;
      unsigned at = rank++;
      for (unsigned stage = 0; stage < 3; ++stage) {
        if ((moveBy & kStageLanes[stage]) == 0) continue;
        spread.moves[stage] |= std::uint64_t{0xFF} << (8 * at);
        at += kStageLanes[stage];
      }
    }
    spread.count = rank;
    spread.taken = rank == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * rank)) - 1;
    table.spreads[mask] = spread;
  }
  return table;
}

constexpr SpreadTable kSpreadTable = makeSpreadTable();

// The key bytes `keys` spread over the word lanes of `spread`; the other
// lanes hold 0.
constexpr std::uint64_t spreadLanes(std::uint64_t keys, const Spread& spread) {
  std::uint64_t lanes = keys & spread.taken;
  for (unsigned stage = 0; stage < 3; ++stage) {
    const std::uint64_t moving = lanes & spread.moves[stage];
    lanes = (lanes ^ moving) | (moving << (8 * kStageLanes[stage]));
  }
  return lanes;
}

// Whether the network puts lane r of 0x0807060504030201 (the value r + 1)
// on the lane of word character r, for every mask.
constexpr bool spreadTableHolds() {
  for (unsigned mask = 0; mask < 256; ++mask) {
    const std::uint64_t lanes = spreadLanes(0x0807060504030201u, kSpreadTable.spreads[mask]);
    unsigned rank = 0;
    for (unsigned lane = 0; lane < 8; ++lane) {
      const unsigned value = static_cast<unsigned>(lanes >> (8 * lane)) & 0xFF;
      const unsigned expected = ((mask >> lane) & 1) != 0 ? ++rank : 0;
      if (value != expected) return false;
    }
  }
  return true;
}
static_assert(spreadTableHolds(), "the spread network must put each key byte on its character");

// The lanes of the white space in a chunk whose word lanes are `mask`
// that is dropped, and how the lanes that stay close up: each kept lane
// moves down by 1, 2 and 4 lanes in turn as the number of dropped lanes
// below it has those bits.
struct Pack {
  // The lanes that are kept.
  std::uint64_t kept;
  // The lanes that move down by 1, 2 and 4 lanes, before the move.
  std::uint64_t moves[3];
  // The number of lanes kept.
  unsigned count;
};

struct PackTable {
  Pack packs[256];
};

constexpr unsigned kPackLanes[3] = {1, 2, 4};

constexpr PackTable makePackTable() {
  PackTable table{};
  for (unsigned dropped = 0; dropped < 256; ++dropped) {
    Pack pack{};
    unsigned rank = 0;
    for (unsigned lane = 0; lane < 8; ++lane) {
      if (((dropped >> lane) & 1) != 0) continue;
      pack.kept |= std::uint64_t{0xFF} << (8 * lane);
      const unsigned moveBy = lane - rank++;
      unsigned at = lane;
      for (unsigned stage = 0; stage < 3; ++stage) {
        if ((moveBy & kPackLanes[stage]) == 0) continue;
        pack.moves[stage] |= std::uint64_t{0xFF} << (8 * at);
        at -= kPackLanes[stage];
      }
    }
    pack.count = rank;
    table.packs[dropped] = pack;
  }
  return table;
}

constexpr PackTable kPackTable = makePackTable();

// The lanes of `lanes` that `pack` keeps, closed up from lane 0 on; the
// lanes above them hold 0.
constexpr std::uint64_t packLanes(std::uint64_t lanes, const Pack& pack) {
  lanes &= pack.kept;
  for (unsigned stage = 0; stage < 3; ++stage) {
    const std::uint64_t moving = lanes & pack.moves[stage];
    lanes = (lanes ^ moving) | (moving >> (8 * kPackLanes[stage]));
  }
  return lanes;
}

// Whether the network closes up the kept lanes of 0x0807060504030201 in
// order, for every mask of dropped lanes.
constexpr bool packTableHolds() {
  for (unsigned dropped = 0; dropped < 256; ++dropped) {
    const std::uint64_t lanes = packLanes(0x0807060504030201u, kPackTable.packs[dropped]);
    unsigned rank = 0;
    for (unsigned lane = 0; lane < 8; ++lane) {
      if (((dropped >> lane) & 1) != 0) continue;
      if ((static_cast<unsigned>(lanes >> (8 * rank++)) & 0xFF) != lane + 1) return false;
    }
    if (rank < 8 && (lanes >> (8 * rank)) != 0) return false;
  }
  return true;
}
static_assert(packTableHolds(), "the pack network must close up the kept lanes in order");

// What a pass over a block carries from one chunk to the next.
struct Pass {
  KeyWalk walk;
  // The key bytes' shift, in every lane.
  std::uint64_t shift;
  // The top bit of every lane of a result that is a separator, or-ed.
  std::uint64_t separators;
  // Whether the byte before the chunk was white space (or none was).
  unsigned previousWhite;
  std::size_t written;
};

// Transforms the chunk of 8 bytes at `in`, of which the `valid` lowest
// lanes belong to the block (1 to 8), into `out` + `pass.written`.
template <bool byte26Ends>
inline void transformChunk(Pass& pass, const unsigned char* in, unsigned valid,
                           unsigned char* out) {
  const unsigned validBits = valid == 8 ? 0xFFu : (1u << valid) - 1;
  const std::uint64_t bytes = loadLanes(in);
  const unsigned whiteBits = laneBits(whiteSpaceLanes(bytes)) & validBits;
  const std::uint64_t keys = addLanes(loadLanes(keyBytesAhead(pass.walk)), pass.shift);
  if (whiteBits == 0 && valid == 8) {
    // Eight characters of one word: the key bytes as they lie.
    const std::uint64_t result = bytes ^ keys;
    pass.separators |= separatorLanes<byte26Ends>(result);
    storeLanes(out + pass.written, result);
    pass.written += 8;
    stepKeyWalk(pass.walk, 8);
    pass.previousWhite = 0;
    return;
  }
  const unsigned wordBits = ~whiteBits & validBits;
  // White space right after white space (or at the start of the text) is
  // dropped; the rest ends a word and becomes its space.
  const unsigned dropped = whiteBits & ((whiteBits << 1) | pass.previousWhite);
  pass.previousWhite = (whiteBits >> (valid - 1)) & 1;

  const Spread& spread = kSpreadTable.spreads[wordBits];
  const std::uint64_t result = bytes ^ spreadLanes(keys, spread);
  pass.separators |= (separatorLanes<byte26Ends>(result)) & spread.wordLanes;
  const std::uint64_t combined =
      (result & spread.wordLanes) | ((' ' * kEachLane) & ~spread.wordLanes);
  if (dropped == 0) {
    storeLanes(out + pass.written, combined);
    pass.written += valid;
  } else {
    // Lanes past the block count as dropped.
    const Pack& pack = kPackTable.packs[(dropped | ~validBits) & 0xFF];
    storeLanes(out + pass.written, packLanes(combined, pack));
    pass.written += pack.count;
  }
  stepKeyWalk(pass.walk, spread.count);
}

// The pass over a block, for one setting of byte 26.
template <bool byte26Ends>
void transformChunks(Pass& pass, const unsigned char* in, std::size_t count, unsigned char* out) {
  std::size_t at = 0;
  for (; count - at >= 8; at += 8) transformChunk<byte26Ends>(pass, in + at, 8, out);
  if (at < count) {
    transformChunk<byte26Ends>(pass, in + at, static_cast<unsigned>(count - at), out);
  }
}

}  // namespace

BlockResult transformBlockPortable(const unsigned char* in, std::size_t count, unsigned char* out,
                                   bool byte26EndsReading, const KeystreamTable& table,
                                   BlockCarry& carry) {
  Pass pass{};
  pass.walk = startKeyWalk(table, carry.cursor);
  pass.shift = pass.walk.shift * kEachLane;
  pass.previousWhite = carry.inWord ? 0 : 1;
  if (byte26EndsReading) {
    transformChunks<true>(pass, in, count, out);
  } else {
    transformChunks<false>(pass, in, count, out);
  }
  return finishBlock(pass.walk, count, pass.previousWhite == 0, pass.written, pass.separators != 0,
                     carry);
}
