// The portable kernel: eight bytes at a time in a 64-bit word, in plain
// C++, for every processor without a kernel of its own. Each byte of the
// word is a lane, and the arithmetic on the word never carries from one
// lane into the next. The key bytes of a chunk are spread over its word
// characters, and the lanes that stay are closed up where white space is
// dropped, by networks of three lane shifts whose masks come from tables;
// eight characters of one word take their key bytes as they lie. White
// space is found for 64 bytes at a time in a byte loop that the
// compiler's vectorizer takes, and otherwise with lane arithmetic, as the
// separators among the results always are.

#include <cstring>

#include "cipher/block_kernel.h"
#include "cipher/block_kernel_common.h"
#include "cipher/byte_order.h"
#include "cipher/character_class.h"

namespace {

// The top bit of every lane.
constexpr std::uint64_t kLaneTops = 0x8080808080808080u;

// The 8 bytes at `p`, the first in the lowest lane, whatever the byte order
// of the processor.
inline std::uint64_t loadLanes(const unsigned char* p) {
  std::uint64_t lanes;
  std::memcpy(&lanes, p, sizeof lanes);
  if constexpr (kBigEndian) lanes = __builtin_bswap64(lanes);
  return lanes;
}

// Stores the 8 lanes of `lanes` at `p`, the lowest first.
inline void storeLanes(unsigned char* p, std::uint64_t lanes) {
  if constexpr (kBigEndian) lanes = __builtin_bswap64(lanes);
  std::memcpy(p, &lanes, sizeof lanes);
}

// A word whose lanes have their top bit set exactly where the lanes of
// `lanes` are white space (9 to 13, 32), or, with `byte26Too`, white space
// or byte 26 (a separator); the lower bits of each lane mean nothing.
template <bool byte26Too>
constexpr std::uint64_t separatorSignal(std::uint64_t lanes) {
  // With its top bit set, no lane borrows from the next one: the top bit
  // of a difference then tells whether the lane's low seven bits are at
  // least 9, at least 14, or (once a byte sought is turned into 0) at
  // least 1. A lane whose own top bit is set is none of them.
  const std::uint64_t raised = lanes | kLaneTops;
  std::uint64_t found = ((raised - 9 * kEachLane) & ~(raised - 14 * kEachLane)) |
                        ~((raised ^ (' ' * kEachLane)) - kEachLane);
  if (byte26Too) found |= ~((raised ^ (26 * kEachLane)) - kEachLane);
  return found & ~lanes;
}

// The top bit of each lane of `lanes` that is white space.
constexpr std::uint64_t whiteSpaceLanes(std::uint64_t lanes) {
  return separatorSignal<false>(lanes) & kLaneTops;
}

// Whether the lane arithmetic tells exactly the separators of
// character_class.h: every byte value in the lowest, a middle and the
// highest lane, beside lanes of other values (0, 51, ..., 255), which
// must not sway it.
constexpr bool separatorSignalHolds() {
  constexpr std::uint64_t kSomeLanes = 0x0100000001000001u;  // lanes 0, 3 and 7
  constexpr std::uint64_t kTheirTops = kSomeLanes << 7;
  for (unsigned c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    const std::uint64_t white = isWhiteSpaceByte(byte) ? kTheirTops : 0;
    const std::uint64_t ends = isWhiteSpaceByte(byte) || c == 26 ? kTheirTops : 0;
    for (unsigned other = 0; other < 256; other += 51) {
      const std::uint64_t lanes = (other * kEachLane & ~(kSomeLanes * 0xFF)) | c * kSomeLanes;
      if ((separatorSignal<false>(lanes) & kTheirTops) != white) return false;
      if ((separatorSignal<true>(lanes) & kTheirTops) != ends) return false;
    }
  }
  return true;
}
static_assert(separatorSignalHolds(), "the lane arithmetic must find exactly the separators");

// One bit for each lane whose top bit is set in `tops`, lane 0 in bit 0.
inline unsigned laneBits(std::uint64_t tops) {
  // Lane i's bit 8i lands on bit 56 + i, and no two products meet.
  return static_cast<unsigned>(((tops >> 7) * 0x0102040810204080u) >> 56);
}

// All bits of each lane that is one of `count` lowest, 0 to 8.
constexpr std::uint64_t lowLanes(unsigned count) {
  return count == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
}

// How the key bytes of a chunk reach its word characters, for one mask of
// its white lanes: key byte r goes to the lane of word character r, moved
// up by 4, 2 and 1 lanes in turn as the number of white lanes below that
// lane has those bits. Elements that move at one stage never land on one
// that stays, so each stage is a masked shift.
struct alignas(64) Spread {
  // The lanes of the key bytes that the chunk takes.
  std::uint64_t taken;
  // The lanes that move up by 4, 2 and 1 lanes, before the move.
  std::uint64_t moves[3];
  // All bits of each word lane.
  std::uint64_t wordLanes;
  // The number of word lanes.
  std::uint64_t count;
};

// How the lanes that stay close up, for one mask of dropped lanes: each
// kept lane moves down by 1, 2 and 4 lanes in turn as the number of dropped
// lanes below it has those bits.
struct Pack {
  // The lanes that are kept.
  std::uint64_t kept;
  // The lanes that move down by 1, 2 and 4 lanes, before the move.
  std::uint64_t moves[3];
  // The number of lanes kept.
  unsigned count;
};

struct NetworkTables {
  Spread spreads[256];
  Pack packs[256];
};

constexpr unsigned kSpreadLanes[3] = {4, 2, 1};
constexpr unsigned kPackLanes[3] = {1, 2, 4};

constexpr NetworkTables makeNetworkTables() {
  NetworkTables tables{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    Spread spread{};
    Pack pack{};
    unsigned words = 0;
    unsigned kept = 0;
    for (unsigned lane = 0; lane < 8; ++lane) {
      if (((mask >> lane) & 1) != 0) continue;
      // A word lane of the spread: its key byte comes from lane `words`.
      spread.wordLanes |= std::uint64_t{0xFF} << (8 * lane);
      const unsigned up = lane - words;
      unsigned at = words++;
      for (unsigned stage = 0; stage < 3; ++stage) {
        if ((up & kSpreadLanes[stage]) == 0) continue;
        spread.moves[stage] |= std::uint64_t{0xFF} << (8 * at);
        at += kSpreadLanes[stage];
      }
      // A kept lane of the pack: it goes to lane `kept`.
      pack.kept |= std::uint64_t{0xFF} << (8 * lane);
      const unsigned down = lane - kept++;
      at = lane;
      for (unsigned stage = 0; stage < 3; ++stage) {
        if ((down & kPackLanes[stage]) == 0) continue;
        pack.moves[stage] |= std::uint64_t{0xFF} << (8 * at);
        at -= kPackLanes[stage];
      }
    }
    spread.taken = lowLanes(words);
    spread.count = words;
    pack.count = kept;
    tables.spreads[mask] = spread;
    tables.packs[mask] = pack;
  }
  return tables;
}

constexpr NetworkTables kNetworkTables = makeNetworkTables();

// The key bytes `keys` spread over the word lanes of `spread`; the other
// lanes hold 0.
constexpr std::uint64_t spreadLanes(std::uint64_t keys, const Spread& spread) {
  std::uint64_t lanes = keys & spread.taken;
  for (unsigned stage = 0; stage < 3; ++stage) {
    const std::uint64_t moving = lanes & spread.moves[stage];
    lanes = (lanes ^ moving) | (moving << (8 * kSpreadLanes[stage]));
  }
  return lanes;
}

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

// Whether both networks do what they are for on 0x0807060504030201 (lane
// i holds i + 1), for every mask: the spread puts lane r on the lane of the
// r-th word character and 0 on white lanes, and the pack closes up the
// kept lanes in order with 0 above them.
constexpr bool networksHold() {
  constexpr std::uint64_t kNumbered = 0x0807060504030201u;
  for (unsigned mask = 0; mask < 256; ++mask) {
    const std::uint64_t spread = spreadLanes(kNumbered, kNetworkTables.spreads[mask]);
    const std::uint64_t packed = packLanes(kNumbered, kNetworkTables.packs[mask]);
    std::uint64_t spreadWanted = 0;
    std::uint64_t packWanted = 0;
    unsigned rank = 0;
    for (unsigned lane = 0; lane < 8; ++lane) {
      if (((mask >> lane) & 1) != 0) continue;
      spreadWanted |= std::uint64_t{rank + 1} << (8 * lane);
      packWanted |= std::uint64_t{lane + 1} << (8 * rank++);
    }
    if (spread != spreadWanted || packed != packWanted) return false;
  }
  return true;
}
static_assert(networksHold(), "the networks must spread and close up lanes in order");

// The widest run of key bytes that the pass reads between two wraps of its
// place in the cycle: eight chunks, and the key bytes of one more.
constexpr std::size_t kChunksPerWrap = 8;
static_assert(kKeyTableRun >= 8 * kChunksPerWrap, "the table must hold the pass's run");

// What a pass over a block carries from one chunk to the next, the
// separators as the top bits of a word's byte lanes.
struct WordLaneChunkCarry {
  BlockPass pass;
  // The top bit of a lane is set where a result was a separator, or-ed
  // over the chunks; the lower bits mean nothing.
  std::uint64_t separators;
  // Not 0 when a result of a whole run was a separator.
  unsigned char runSeparators;
};

// The bytes of a run: eight chunks, between two wraps of the pass's place
// in the cycle. Its white space is found a byte at a time in a loop that
// the compiler's vectorizer takes, its separators eight lanes at a time.
constexpr std::size_t kRunBytes = 8 * kChunksPerWrap;

// 0x80 when `c` is white space, 0 otherwise.
inline unsigned char whiteFlag(unsigned char c) {
  return static_cast<unsigned char>(isWhiteSpaceByte(c) << 7);
}

// Transforms the chunk of 8 bytes at `in`, of which the `valid` lowest
// lanes belong to the block (1 to 8).
//
// Inside a run, `whiteFlags` holds the chunk's white flags, and the chunk
// leaves in `checks` its results, with its white lanes made 0xFF, for the
// run to look for separators among; elsewhere the chunk does both itself.
template <bool inRun>
inline void transformChunk(WordLaneChunkCarry& chunks, const unsigned char* in, unsigned valid,
                           const unsigned char* whiteFlags, unsigned char* checks) {
  BlockPass& pass = chunks.pass;
  const std::uint64_t bytes = loadLanes(in);
  // Lanes past the block count as white space here: they take no key byte.
  const auto pastBlock = static_cast<unsigned>(~lanesBelow(valid) & 0xFF);
  const unsigned whiteBits =
      laneBits(inRun ? loadLanes(whiteFlags) : whiteSpaceLanes(bytes)) | pastBlock;
  const std::uint64_t keys = loadLanes(pass.keys);
  if (whiteBits == 0) {
    // Eight characters of one word: the key bytes as they lie.
    const std::uint64_t result = bytes ^ keys;
    if (inRun) {
      storeLanes(checks, result);
    } else {
      chunks.separators |= separatorSignal<true>(result);
    }
    storeLanes(pass.to, result);
    pass.to += 8;
    pass.keys += 8;
    pass.previousWhite = 0;
    return;
  }
  const Spread& spread = kNetworkTables.spreads[whiteBits];
  const std::uint64_t result = bytes ^ spreadLanes(keys, spread);
  if (inRun) {
    storeLanes(checks, result | ~spread.wordLanes);
  } else {
    chunks.separators |= separatorSignal<true>(result) & spread.wordLanes;
  }
  const std::uint64_t combined =
      (result & spread.wordLanes) | ((' ' * kEachLane) & ~spread.wordLanes);
  const auto dropped = static_cast<unsigned>(droppedLanes(pass, whiteBits, valid));
  if (dropped == 0) {
    storeLanes(pass.to, combined);
    pass.to += valid;
  } else {
    const Pack& pack = kNetworkTables.packs[dropped | pastBlock];
    storeLanes(pass.to, packLanes(combined, pack));
    pass.to += pack.count;
  }
  // The wrap waits for the end of the run.
  pass.keys += spread.count;
}

// Transforms the run of kRunBytes bytes at `in`.
inline void transformRun(WordLaneChunkCarry& chunks, const unsigned char* in) {
  unsigned char whiteFlags[kRunBytes];
  for (std::size_t i = 0; i < kRunBytes; ++i) whiteFlags[i] = whiteFlag(in[i]);
  unsigned char checks[kRunBytes];
  for (std::size_t at = 0; at < kRunBytes; at += 8) {
    transformChunk<true>(chunks, in + at, 8, whiteFlags + at, checks + at);
  }
  // Eight lanes at a time, as the chunks outside runs do: a byte loop
  // that tests for byte 26 besides white space is one that the
  // vectorizer leaves, and it ran at a fifth of the speed.
  std::uint64_t found = 0;
  for (std::size_t at = 0; at < kRunBytes; at += 8) {
    found |= separatorSignal<true>(loadLanes(checks + at));
  }
  if ((found & kLaneTops) != 0) chunks.runSeparators = 1;
}

// The pass over a block.
void transformChunks(WordLaneChunkCarry& chunks, const unsigned char* in, std::size_t count) {
  const unsigned char* const end = in + count;
  for (; static_cast<std::size_t>(end - in) >= kRunBytes; in += kRunBytes) {
    transformRun(chunks, in);
    wrapKeys(chunks.pass);
  }
  for (; end - in >= 8; in += 8) transformChunk<false>(chunks, in, 8, nullptr, nullptr);
  if (in < end) {
    transformChunk<false>(chunks, in, static_cast<unsigned>(end - in), nullptr, nullptr);
  }
  wrapKeys(chunks.pass);
}

BlockResult transformBlockPortable(const KernelKeys& keys, BlockCarry& carry,
                                   const unsigned char* in, std::size_t count, unsigned char* out) {
  WordLaneChunkCarry chunks{};
  chunks.pass = startPass(keys, carry, out);
  transformChunks(chunks, in, count);
  return finishPass<8>(carry, chunks.pass, count, out,
                       (chunks.separators & kLaneTops) != 0 || chunks.runSeparators != 0);
}

}  // namespace

extern const BlockKernelEntry kBlockKernelPortable = {"portable", "", transformBlockPortable};
