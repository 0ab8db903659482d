// The NEON kernel, for 64-bit ARM: 16 bytes at a time and no branch per
// word. The key bytes are spread over the word characters of a chunk with
// one table lookup, white space that ends a word becomes the space, and the
// white space that is dropped, when there is some, is packed out with a
// second lookup. Every AArch64 processor has NEON, so the kernel needs
// nothing of the processor beyond its family.

#include "cipher/block_kernel.h"

#if VALDRIN_NEON_KERNEL

#include <arm_neon.h>

#include "cipher/block_kernel_common.h"
#include "cipher/character_class.h"

namespace {

// The weight of each lane's bit in its half's mask.
constexpr std::uint8_t kLaneWeights[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                           1, 2, 4, 8, 16, 32, 64, 128};

// White space is the space and the bytes from kFirstControl on to
// kFirstControl + kControlSpan: taking kFirstControl off turns those into 0
// to kControlSpan, and wraps every other byte above kControlSpan.
constexpr std::uint8_t kFirstControl = 9;
constexpr std::uint8_t kControlSpan = 4;

// The lane arithmetic of whiteSpaceLanes, a byte at a time.
constexpr bool whiteByLaneArithmetic(unsigned char c) {
  return static_cast<std::uint8_t>(c - kFirstControl) <= kControlSpan || c == ' ';
}

constexpr bool whiteArithmeticHolds() {
  for (unsigned c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    if (whiteByLaneArithmetic(byte) != isWhiteSpaceByte(byte)) return false;
  }
  return true;
}
static_assert(whiteArithmeticHolds(),
              "the white-space arithmetic must find exactly the white space");

// All ones in each lane of `bytes` that is white space, zero elsewhere.
inline uint8x16_t whiteSpaceLanes(uint8x16_t bytes) {
  const uint8x16_t control =
      vcleq_u8(vsubq_u8(bytes, vdupq_n_u8(kFirstControl)), vdupq_n_u8(kControlSpan));
  return vorrq_u8(control, vceqq_u8(bytes, vdupq_n_u8(' ')));
}

// The lanes of `lanes` (each all ones or zero) as two masks of 8 bits, of
// lanes 0 to 7 and of lanes 8 to 15.
struct HalfMasks {
  unsigned low;
  unsigned high;
};

inline HalfMasks halfMasks(uint8x16_t lanes, uint8x16_t weights) {
  const uint8x16_t weighted = vandq_u8(lanes, weights);
  HalfMasks masks;
  masks.low = vaddv_u8(vget_low_u8(weighted));
  masks.high = vaddv_u8(vget_high_u8(weighted));
  return masks;
}

// The vector of the two halves given, `lower` in lanes 0 to 7.
inline uint8x16_t vectorOf(std::uint64_t upper, std::uint64_t lower) {
  return vreinterpretq_u8_u64(vcombine_u64(vcreate_u64(lower), vcreate_u64(upper)));
}

inline unsigned bitCount(unsigned bits) { return static_cast<unsigned>(__builtin_popcount(bits)); }

BlockResult transformBlockNeon(const KernelKeys& keys, BlockCarry& carry, const unsigned char* in,
                               std::size_t count, unsigned char* out) {
  BlockPass pass = startPass(keys, carry, out);
  const uint8x16_t space = vdupq_n_u8(' ');
  const uint8x16_t weights = vld1q_u8(kLaneWeights);
  // The one byte besides white space that a transformed character must not
  // be.
  const uint8x16_t alsoEnds = vdupq_n_u8(26);
  uint8x16_t separators = vdupq_n_u8(0);
  for (std::size_t at = 0; at < count; at += 16) {
    const std::size_t left = count - at;
    const std::size_t lanes = left >= 16 ? 16 : left;
    const auto valid = static_cast<unsigned>(lanesBelow(lanes));
    const uint8x16_t bytes = vld1q_u8(in + at);
    const uint8x16_t white = whiteSpaceLanes(bytes);
    const HalfMasks whiteHalves = halfMasks(white, weights);
    const unsigned whiteBits = (whiteHalves.low | (whiteHalves.high << 8)) & valid;
    const uint8x16_t keyBytes = vld1q_u8(pass.keys);
    if (whiteBits == 0 && left >= 16) {
      // Sixteen characters of one word: nothing to spread or pack.
      const uint8x16_t result = veorq_u8(bytes, keyBytes);
      separators =
          vorrq_u8(separators, vorrq_u8(whiteSpaceLanes(result), vceqq_u8(result, alsoEnds)));
      vst1q_u8(pass.to, result);
      passOneWord(pass, 16);
      continue;
    }
    const unsigned wordBits = ~whiteBits & valid;
    const auto dropped = static_cast<unsigned>(droppedLanes(pass, whiteBits, lanes));
    const unsigned kept = valid & ~dropped;

    const unsigned wordLow = wordBits & 0xFF;
    const unsigned wordHigh = wordBits >> 8;
    // The upper half takes the key bytes that follow those of the lower.
    const std::uint64_t upperRanks = kChunkTables.rank[wordHigh] + bitCount(wordLow) * kEachLane;
    const uint8x16_t spread =
        vqtbl1q_u8(keyBytes, vectorOf(upperRanks, kChunkTables.rank[wordLow]));
    const uint8x16_t result = veorq_u8(bytes, spread);
    // Only the word lanes of the block count: its white lanes hold white
    // space, and lanes past it hold bytes of no meaning.
    const uint8x16_t wordLanes =
        vtstq_u8(vectorOf(wordHigh * kEachLane, wordLow * kEachLane), weights);
    separators = vorrq_u8(
        separators,
        vandq_u8(vorrq_u8(whiteSpaceLanes(result), vceqq_u8(result, alsoEnds)), wordLanes));
    const uint8x16_t combined = vbslq_u8(white, space, result);

    if (dropped == 0) {
      // Each white space of the chunk ends a word: nothing to pack out.
      vst1q_u8(pass.to, combined);
      pass.to += lanes;
    } else {
      const unsigned keptLow = kept & 0xFF;
      const unsigned keptHigh = kept >> 8;
      const uint8x16_t packed = vqtbl1q_u8(
          combined, vectorOf(kChunkTables.packUpper[keptHigh], kChunkTables.pack[keptLow]));
      vst1_u8(pass.to, vget_low_u8(packed));
      pass.to += bitCount(keptLow);
      vst1_u8(pass.to, vget_high_u8(packed));
      pass.to += bitCount(keptHigh);
    }
    stepKeys(pass, bitCount(wordBits));
  }
  return finishPass<16>(carry, pass, count, out, vmaxvq_u8(separators) != 0);
}

}  // namespace

extern const BlockKernelEntry kBlockKernelNeon = {"neon", "", transformBlockNeon};

#endif  // VALDRIN_NEON_KERNEL
