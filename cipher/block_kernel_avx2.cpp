// The AVX2 kernel, 64 bytes a step under one mask of white space, as two
// halves of 32 bytes (cipher/block_kernel_x86.h gives the order of work).
// In the branching form, for text that seldom drops white space, a step of
// one word, with no white space, needs no ranks; a step whose white space
// all ends words needs no packing; one or two dropped bytes are shifted
// out in registers, and only more go through the pack tables. After a
// block that dropped white space often (CR LF line ends), the next takes
// the branch-free form, which packs every step through the tables: on
// lines longer than a step the branches on drops mispredict.

#include "cipher/block_kernel.h"

#if VALDRIN_X86_KERNELS

#include <immintrin.h>

#include "cipher/block_kernel_common.h"
#include "cipher/block_kernel_x86.h"

#define VALDRIN_AVX2_FEATURES "avx2,popcnt"
#define VALDRIN_AVX2 __attribute__((target(VALDRIN_AVX2_FEATURES)))
#define VALDRIN_AVX2_INLINE __attribute__((target(VALDRIN_AVX2_FEATURES), always_inline)) inline

namespace {

VALDRIN_AVX2_INLINE __m256i set1(int value) { return _mm256_set1_epi8(static_cast<char>(value)); }

VALDRIN_AVX2_INLINE __m256i load(const void* from) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(from));
}

VALDRIN_AVX2_INLINE void store(void* to, __m256i bytes) {
  _mm256_storeu_si256(static_cast<__m256i*>(to), bytes);
}

// All ones in each lane of `bytes` that is white space.
VALDRIN_AVX2_INLINE __m256i whiteLanes(__m256i bytes, __m256i lookup) {
  return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(lookup, bytes), bytes);
}

// Nonzero in each lane of `results` that is a separator, apart from the
// lanes of `white`, whose results mean nothing: white space or byte 26.
VALDRIN_AVX2_INLINE __m256i separatorLanes(__m256i results, __m256i white, __m256i lookup) {
  const __m256i outsideWhite = _mm256_or_si256(results, white);
  const __m256i found = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(lookup, outsideWhite), outsideWhite);
  return _mm256_or_si256(found, _mm256_cmpeq_epi8(outsideWhite, set1(26)));
}

// For each word lane, its rank among the word characters of its 16 bytes,
// plus 16 (`white` is -1 in each white lane, 0 in each word lane): the
// same lane of the key bytes to the shuffle, which reads only the low 4
// bits. Each word lane counts 1, and lane 0 of each 16 counts 15 more, so
// that a word lane's sum of the counts up to it, its own included, is its
// rank plus 16; no sum passes 31, so no byte carries into the next and the
// top bit stays clear. A product with 0x01010101 gives the sums within
// each 4 bytes in one instruction, and two shuffles of the last sums of
// the 4 before add them up across 16.
VALDRIN_AVX2_INLINE __m256i ranksOf(__m256i white) {
  const __m256i counts =
      _mm256_add_epi8(white, _mm256_setr_epi8(16, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 16,
                                              1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1));
  __m256i eachByte = _mm256_set1_epi32(0x01010101);
  // Hidden from the optimizer, which would otherwise turn the product
  // back into four shifts and adds.
  __asm__("" : "+x"(eachByte));
  __m256i sum = _mm256_mullo_epi32(counts, eachByte);
  // Then each 4 bytes take the total of the 4 right below them, and next,
  // from those sums, the totals of the 4 or 8 below that.
  const __m256i fourBelow =
      _mm256_setr_epi8(-1, -1, -1, -1, 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, -1, -1, -1, -1, 3, 3,
                       3, 3, 7, 7, 7, 7, 11, 11, 11, 11);
  sum = _mm256_add_epi8(sum, _mm256_shuffle_epi8(sum, fourBelow));
  const __m256i eightBelow =
      _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 3, 3, 3, 3, 7, 7, 7, 7, -1, -1, -1, -1, -1,
                       -1, -1, -1, 3, 3, 3, 3, 7, 7, 7, 7);
  return _mm256_add_epi8(sum, _mm256_shuffle_epi8(sum, eightBelow));
}

// The key bytes from `lower` on in the lower 16 lanes and from `upper` on
// in the upper 16.
VALDRIN_AVX2_INLINE __m256i keysAt(const std::uint8_t* keyBytes, std::size_t lower,
                                   std::size_t upper) {
  const __m128i lowerKeys = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keyBytes + lower));
  const __m128i upperKeys = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keyBytes + upper));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lowerKeys), upperKeys, 1);
}

// How many drops a step takes out in registers; more go through the pack
// tables.
constexpr unsigned kDropsShiftedOut = 2;

// Where the second of one or two drops (the set bits of `dropped`, which
// is not 0) stands once the first is taken out, which moves the lanes
// after it down by one. With one drop, lane 63, which is then past the
// result: a step takes out two lanes either way, with no branch on how
// many.
VALDRIN_AVX2_INLINE std::size_t secondDropLane(std::uint64_t dropped) {
  const std::uint64_t second = dropped & (dropped - 1);
  return static_cast<std::size_t>(__builtin_ctzll((second >> 1) | (std::uint64_t{1} << 63)));
}

// Takes the lanes `first` and, once that is out, `second` (not before
// `first`) out of the 64 bytes of `low` and `high`: the lanes between
// them move down by one and those after both by two. The 64 bytes moved
// down by one and by two are made from the same two lane crossings and
// then blended in, so that neither take-out waits for the other.
VALDRIN_AVX2_INLINE void dropTwoLanes(__m256i& low, __m256i& high, std::size_t first,
                                      std::size_t second) {
  const __m256i lowCross = _mm256_permute2x128_si256(low, high, 0x21);
  const __m256i highCross = _mm256_permute2x128_si256(high, high, 0x81);
  const std::uint8_t* fromFirst = lanesFrom(first);
  const std::uint8_t* fromSecond = lanesFrom(second);
  low = _mm256_blendv_epi8(
      _mm256_blendv_epi8(low, _mm256_alignr_epi8(lowCross, low, 1), load(fromFirst)),
      _mm256_alignr_epi8(lowCross, low, 2), load(fromSecond));
  high = _mm256_blendv_epi8(
      _mm256_blendv_epi8(high, _mm256_alignr_epi8(highCross, high, 1), load(fromFirst + 32)),
      _mm256_alignr_epi8(highCross, high, 2), load(fromSecond + 32));
}

VALDRIN_AVX2_INLINE void storeEighth(unsigned char* to, __m128i lower) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), lower);
}

VALDRIN_AVX2_INLINE void storeUpperEighth(unsigned char* to, __m128i upper) {
  _mm_storeh_pi(reinterpret_cast<__m64*>(to), _mm_castsi128_ps(upper));
}

// Stores the lanes of the 16 bytes `bytes` that the 16 bits of `kept`
// mark, in order, at `to`, in two pieces of 8; returns the end of what it
// stored. One 16 bytes after another keeps few registers in use, so that
// the loop's own stay in theirs.
VALDRIN_AVX2_INLINE unsigned char* storeKept(unsigned char* to, __m128i bytes, std::uint64_t kept) {
  const std::uint64_t lower = kept & 0xFF;
  const std::uint64_t upper = (kept >> 8) & 0xFF;
  const __m128i packed =
      _mm_shuffle_epi8(bytes, _mm_set_epi64x(static_cast<long long>(kChunkTables.packUpper[upper]),
                                             static_cast<long long>(kChunkTables.pack[lower])));
  storeEighth(to, packed);
  to += bitCount(lower);
  storeUpperEighth(to, packed);
  return to + bitCount(upper);
}

// The vectors that the steps of a block read.
struct StepLookups {
  __m256i whiteLookup;
};

// One step over the 64 bytes at `from`, of which the first `left` count
// (all of them when `kFull`), in the branch-free form when `kDropsOften`.
template <bool kFull, bool kDropsOften>
VALDRIN_AVX2_INLINE void transformStep(BlockPass& steps, __m256i& separators,
                                       const StepLookups& constants, const unsigned char* from,
                                       std::size_t left) {
  const __m256i low = load(from);
  const __m256i high = load(from + 32);
  __m256i whiteLow = whiteLanes(low, constants.whiteLookup);
  __m256i whiteHigh = whiteLanes(high, constants.whiteLookup);
  if (!kFull) {
    // The lanes past the block count as white space: they take no key
    // byte and give no separator.
    const std::uint8_t* past = lanesFrom(left);
    whiteLow = _mm256_or_si256(whiteLow, load(past));
    whiteHigh = _mm256_or_si256(whiteHigh, load(past + 32));
  }
  const std::uint64_t white =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(whiteLow)) |
      static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(whiteHigh))) << 32;
  const std::uint8_t* keyBytes = steps.keys;
  // Ordinary text has white space in nearly every step, and most of it
  // ends a word: that path is the loop's straight line, with no jump out
  // and back, and the step of one word is the one moved aside.
  if (!kDropsOften && kFull && __builtin_expect(white == 0, 0)) {
    // Sixty-four characters of one word: nothing to spread or pack.
    const __m256i noLanes = _mm256_setzero_si256();
    const __m256i resultLow = _mm256_xor_si256(low, load(keyBytes));
    const __m256i resultHigh = _mm256_xor_si256(high, load(keyBytes + 32));
    separators = _mm256_or_si256(
        separators, _mm256_or_si256(separatorLanes(resultLow, noLanes, constants.whiteLookup),
                                    separatorLanes(resultHigh, noLanes, constants.whiteLookup)));
    store(steps.to, resultLow);
    store(steps.to + 32, resultHigh);
    passOneWord(steps, 64);
    return;
  }
  // The scalar side first: the word characters' key bytes, the step of
  // the walk, and what is dropped.
  const std::uint64_t word = ~white;
  const std::size_t firstWords = bitCount(word & 0xFFFF);
  const std::size_t halfWords = bitCount(word & 0xFFFFFFFF);
  const std::size_t thirdWords = bitCount(word << 16);
  stepKeys(steps, bitCount(word));
  // White space right after white space (or at the start of the text) is
  // dropped; the rest ends a word and becomes its space.
  const std::uint64_t dropped = droppedLanes(steps, white, left);

  const __m256i keysLow = keysAt(keyBytes, 0, firstWords);
  const __m256i keysHigh = keysAt(keyBytes, halfWords, thirdWords);
  const __m256i resultLow = _mm256_xor_si256(low, _mm256_shuffle_epi8(keysLow, ranksOf(whiteLow)));
  const __m256i resultHigh =
      _mm256_xor_si256(high, _mm256_shuffle_epi8(keysHigh, ranksOf(whiteHigh)));
  separators = _mm256_or_si256(
      separators, _mm256_or_si256(separatorLanes(resultLow, whiteLow, constants.whiteLookup),
                                  separatorLanes(resultHigh, whiteHigh, constants.whiteLookup)));
  __m256i combinedLow = _mm256_blendv_epi8(resultLow, set1(' '), whiteLow);
  __m256i combinedHigh = _mm256_blendv_epi8(resultHigh, set1(' '), whiteHigh);
  if (!kDropsOften && __builtin_expect(dropped == 0, 1)) {
    // Each white space of the step ends a word: nothing to take out.
    store(steps.to, combinedLow);
    store(steps.to + 32, combinedHigh);
    steps.to += kFull ? 64 : left;
    return;
  }
  unsigned char* const next = steps.to + (kFull ? 64 : left) - bitCount(dropped);
  if (!kDropsOften && bitCount(dropped) <= kDropsShiftedOut) {
    dropTwoLanes(combinedLow, combinedHigh, static_cast<std::size_t>(__builtin_ctzll(dropped)),
                 secondDropLane(dropped));
    store(steps.to, combinedLow);
    store(steps.to + 32, combinedHigh);
  } else {
    const std::uint64_t kept = ~dropped;
    unsigned char* to = storeKept(steps.to, _mm256_castsi256_si128(combinedLow), kept);
    to = storeKept(to, _mm256_extracti128_si256(combinedLow, 1), kept >> 16);
    to = storeKept(to, _mm256_castsi256_si128(combinedHigh), kept >> 32);
    storeKept(to, _mm256_extracti128_si256(combinedHigh, 1), kept >> 48);
  }
  steps.to = next;
}

// The steps of a block of `count` bytes in one form.
template <bool kDropsOften>
VALDRIN_AVX2_INLINE void transformSteps(BlockPass& steps, __m256i& separators,
                                        const StepLookups& constants, const unsigned char* in,
                                        std::size_t count) {
  const unsigned char* from = in;
  const unsigned char* const fullEnd = in + (count & ~std::size_t{63});
  for (; from != fullEnd; from += 64) {
    transformStep<true, kDropsOften>(steps, separators, constants, from, 64);
  }
  if (count % 64 != 0) {
    transformStep<false, kDropsOften>(steps, separators, constants, from, count % 64);
  }
}

VALDRIN_AVX2 BlockResult transformBlockAvx2(const KernelKeys& keys, BlockCarry& carry,
                                            const unsigned char* in, std::size_t count,
                                            unsigned char* out) {
  StepLookups constants;
  constants.whiteLookup = _mm256_broadcastsi128_si256(
      _mm_load_si128(reinterpret_cast<const __m128i*>(kWhiteByLowHalf)));
  __m256i separators = _mm256_setzero_si256();
  BlockPass steps = startPass(keys, carry, out);
  if (carry.dropsOften) {
    transformSteps<true>(steps, separators, constants, in, count);
  } else {
    transformSteps<false>(steps, separators, constants, in, count);
  }
  return finishPass<64>(carry, steps, count, out, !_mm256_testz_si256(separators, separators));
}

}  // namespace

extern const BlockKernelEntry kBlockKernelAvx2 = {"avx2", VALDRIN_AVX2_FEATURES,
                                                  transformBlockAvx2};

#endif  // VALDRIN_X86_KERNELS
