// The SSSE3 kernel, for processors before AVX2: 64 bytes a step under one
// mask of white space, as four vectors of 16 bytes, in the order of work of
// cipher/block_kernel_x86.h. SSSE3 has no byte blend, so white space
// becomes the space by an and and an exclusive or on the results with
// their white lanes set, which the separator check makes anyway.

#include "cipher/block_kernel.h"

#if VALDRIN_X86_KERNELS

#include <immintrin.h>

#include "cipher/block_kernel_common.h"
#include "cipher/block_kernel_x86.h"

#define VALDRIN_SSSE3_FEATURES "ssse3,popcnt"
#define VALDRIN_SSSE3 __attribute__((target(VALDRIN_SSSE3_FEATURES)))
#define VALDRIN_SSSE3_INLINE __attribute__((target(VALDRIN_SSSE3_FEATURES), always_inline)) inline

namespace {

VALDRIN_SSSE3_INLINE __m128i set1(int value) { return _mm_set1_epi8(static_cast<char>(value)); }

VALDRIN_SSSE3_INLINE __m128i load(const void* from) {
  return _mm_loadu_si128(static_cast<const __m128i*>(from));
}

VALDRIN_SSSE3_INLINE void store(void* to, __m128i bytes) {
  _mm_storeu_si128(static_cast<__m128i*>(to), bytes);
}

VALDRIN_SSSE3_INLINE std::uint64_t bitsOf(__m128i lanes) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(lanes));
}

// The 64 bytes of a step.
struct StepBytes {
  __m128i part[4];
};

// The vectors that the steps of a block read.
struct StepLookups {
  __m128i whiteLookup;
};

// All ones in each lane of `bytes` that is white space.
VALDRIN_SSSE3_INLINE __m128i whiteLanes(__m128i bytes, __m128i lookup) {
  return _mm_cmpeq_epi8(_mm_shuffle_epi8(lookup, bytes), bytes);
}

// `results` with each lane of `white` set to 0xFF: 0xFF is no separator.
VALDRIN_SSSE3_INLINE __m128i outsideWhite(__m128i results, __m128i white) {
  return _mm_or_si128(results, white);
}

// Nonzero in each lane of `masked` (results with their white lanes set)
// that is a separator: white space or byte 26.
VALDRIN_SSSE3_INLINE __m128i separatorLanes(__m128i masked, __m128i lookup) {
  const __m128i found = _mm_cmpeq_epi8(_mm_shuffle_epi8(lookup, masked), masked);
  return _mm_or_si128(found, _mm_cmpeq_epi8(masked, set1(26)));
}

// The rank of each lane among the word characters of its 16 bytes: the
// lane's number less the white space up to it (`white` is -1 in each white
// lane), counted by byte shifts, which need no vector of their own.
VALDRIN_SSSE3_INLINE __m128i ranksOf(__m128i white) {
  __m128i sum = _mm_add_epi8(white, _mm_slli_si128(white, 1));
  sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 2));
  sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 4));
  sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 8));
  return _mm_add_epi8(sum, _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

// Stores the lanes of `bytes` that `kept` marks, in order, at `to`, in
// pieces of 8; returns the end of what it stored.
VALDRIN_SSSE3_INLINE unsigned char* storeKept(unsigned char* to, __m128i bytes,
                                              std::uint32_t kept) {
  const std::uint32_t lower = kept & 0xFF;
  const std::uint32_t upper = (kept >> 8) & 0xFF;
  const __m128i packed =
      _mm_shuffle_epi8(bytes, _mm_set_epi64x(static_cast<long long>(kChunkTables.packUpper[upper]),
                                             static_cast<long long>(kChunkTables.pack[lower])));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), packed);
  to += bitCount(lower);
  _mm_storeh_pi(reinterpret_cast<__m64*>(to), _mm_castsi128_ps(packed));
  return to + bitCount(upper);
}

// One step over the 64 bytes at `from`, of which the first `left` count
// (all of them when `kFull`).
template <bool kFull>
VALDRIN_SSSE3_INLINE void transformStep(BlockPass& steps, std::uint64_t& separators,
                                        const StepLookups& constants, const unsigned char* from,
                                        std::size_t left) {
  // The bytes are loaded twice, for the white space and for the results,
  // with two kinds of load that the compiler does not merge: a value kept
  // from the first to the second would not fit the 16 registers.
  __m128i white[4];
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_lddqu_si128(reinterpret_cast<const __m128i*>(from + 16 * i));
    white[i] = whiteLanes(bytes, constants.whiteLookup);
    // The lanes past the block count as white space: they take no key
    // byte and give no separator.
    if (!kFull) white[i] = _mm_or_si128(white[i], load(lanesFrom(left) + 16 * i));
  }
  const std::uint64_t whiteBits =
      bitsOf(white[0]) | bitsOf(white[1]) << 16 | bitsOf(white[2]) << 32 | bitsOf(white[3]) << 48;
  const std::uint8_t* keyBytes = steps.keys;
  if (kFull && whiteBits == 0) {
    // Sixty-four characters of one word: nothing to spread or pack.
    __m128i found = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
      const __m128i result = _mm_xor_si128(load(from + 16 * i), load(keyBytes + 16 * i));
      found = _mm_or_si128(found, separatorLanes(result, constants.whiteLookup));
      store(steps.to + 16 * i, result);
    }
    separators |= bitsOf(found);
    passOneWord(steps, 64);
    return;
  }
  // The scalar side first: the word characters' key bytes, the step of
  // the walk, and what is dropped.
  const std::uint64_t word = ~whiteBits;
  const std::size_t keysFrom[4] = {0, bitCount(word & 0xFFFF), bitCount(word & 0xFFFFFFFF),
                                   bitCount(word << 16)};
  stepKeys(steps, bitCount(word));
  // White space right after white space (or at the start of the text) is
  // dropped; the rest ends a word and becomes its space.
  const std::uint64_t dropped = droppedLanes(steps, whiteBits, left);

  // 0xFF in a white lane becomes the space.
  const __m128i toSpace = set1(0xFF ^ ' ');
  StepBytes combined;
  __m128i found = _mm_setzero_si128();
  for (int i = 0; i < 4; ++i) {
    const __m128i keys = load(keyBytes + keysFrom[i]);
    const __m128i result =
        _mm_xor_si128(load(from + 16 * i), _mm_shuffle_epi8(keys, ranksOf(white[i])));
    const __m128i masked = outsideWhite(result, white[i]);
    combined.part[i] = _mm_xor_si128(masked, _mm_and_si128(white[i], toSpace));
    found = _mm_or_si128(found, separatorLanes(masked, constants.whiteLookup));
  }
  // Kept as bits rather than in a vector, which would not fit the 16
  // registers beside the others.
  separators |= bitsOf(found);
  if (dropped == 0) {
    // Each white space of the step ends a word: nothing to take out.
    for (int i = 0; i < 4; ++i) store(steps.to + 16 * i, combined.part[i]);
    steps.to += kFull ? 64 : left;
    return;
  }
  // Packed in pieces of 8: without cross-lane moves to pay for, that is
  // fewer instructions here than shifting even one drop out.
  unsigned char* const next = steps.to + (kFull ? 64 : left) - bitCount(dropped);
  const std::uint64_t kept = ~dropped;
  unsigned char* to = steps.to;
  for (int i = 0; i < 4; ++i) {
    to = storeKept(to, combined.part[i], static_cast<std::uint32_t>(kept >> (16 * i)));
  }
  // Past the end of a block, `kept` marks lanes that are no result.
  steps.to = next;
}

VALDRIN_SSSE3 BlockResult transformBlockSsse3(const KernelKeys& keys, BlockCarry& carry,
                                              const unsigned char* in, std::size_t count,
                                              unsigned char* out) {
  StepLookups constants;
  constants.whiteLookup = _mm_load_si128(reinterpret_cast<const __m128i*>(kWhiteByLowHalf));
  std::uint64_t separators = 0;
  BlockPass steps = startPass(keys, carry, out);
  const unsigned char* from = in;
  const unsigned char* const fullEnd = in + (count & ~std::size_t{63});
  for (; from != fullEnd; from += 64) {
    transformStep<true>(steps, separators, constants, from, 64);
  }
  if (count % 64 != 0) {
    transformStep<false>(steps, separators, constants, from, count % 64);
  }
  return finishPass<64>(carry, steps, count, out, separators != 0);
}

}  // namespace

extern const BlockKernelEntry kBlockKernelSsse3 = {"ssse3", VALDRIN_SSSE3_FEATURES,
                                                   transformBlockSsse3};

#endif  // VALDRIN_X86_KERNELS
