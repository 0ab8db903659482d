// Baseline copy (commit 42e9691), for the benchmark alone.
// The AVX2 kernel, 32 bytes at a time and no branch per word. The key byte
// of each word character is picked by its rank among the word characters
// of its 16-byte lane, a prefix count done with byte shifts; the upper
// lane takes its key bytes from a load of its own, after those that the
// lower lane uses. White space that ends a word becomes the space, and the
// white space that is dropped, when there is some, is packed out with a
// shuffle per lane.

#include "bench/baseline/kernels.h"

#if VALDRIN_BASELINE_X86

#include <immintrin.h>

#include "bench/baseline/kernel_common.h"

#define VALDRIN_AVX2 __attribute__((target("avx2,popcnt")))
#define VALDRIN_AVX2_INLINE __attribute__((target("avx2,popcnt"), always_inline)) inline

namespace baseline {
namespace {

VALDRIN_AVX2_INLINE __m256i set1(int value) { return _mm256_set1_epi8(static_cast<char>(value)); }

// All ones in each lane of `bytes` that is white space, zero elsewhere.
VALDRIN_AVX2_INLINE __m256i whiteSpaceLanes(__m256i bytes) {
  // Bytes 9 to 13 become 0 to 4, and everything else wraps above 4.
  const __m256i fromTab = _mm256_sub_epi8(bytes, set1(9));
  const __m256i control = _mm256_cmpeq_epi8(_mm256_min_epu8(fromTab, set1(4)), fromTab);
  return _mm256_or_si256(control, _mm256_cmpeq_epi8(bytes, set1(' ')));
}

// The separator lookups of block_kernel_common.h in both lanes.
struct SeparatorLookup {
  __m256i low;
  __m256i high;
};

VALDRIN_AVX2_INLINE __m256i lookupOf(const std::uint8_t* table) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
}

// Nonzero in each lane of `bytes` that is a separator.
VALDRIN_AVX2_INLINE __m256i separatorLanes(__m256i bytes, const SeparatorLookup& lookup) {
  const __m256i nibble = set1(0x0F);
  const __m256i low = _mm256_shuffle_epi8(lookup.low, _mm256_and_si256(bytes, nibble));
  const __m256i high =
      _mm256_shuffle_epi8(lookup.high, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble));
  return _mm256_and_si256(low, high);
}

VALDRIN_AVX2_INLINE std::uint32_t bitsOf(__m256i lanes) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes));
}

VALDRIN_AVX2_INLINE unsigned bitCount(std::uint32_t bits) {
  return static_cast<unsigned>(__builtin_popcount(bits));
}

VALDRIN_AVX2_INLINE void storeQuarter(unsigned char* to, __m128i half) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), half);
}

// What the chunks of a block share and carry.
struct Chunks {
  KeyWalk walk;
  __m256i shift;
  SeparatorLookup lookup;
  // Nonzero in a lane where some transformed character was a separator.
  __m256i separators;
  std::uint32_t previousWhite;
  std::size_t written;
};

// One chunk of 32 bytes at `from`, of which the first `left` count (all of
// them when `kFull`).
template <bool kFull>
VALDRIN_AVX2_INLINE void transformChunk(Chunks& chunks, const unsigned char* from, std::size_t left,
                                        unsigned char* out) {
  const std::uint32_t valid = kFull ? 0xFFFFFFFFu : (1u << left) - 1;
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  __m256i white = whiteSpaceLanes(bytes);
  if (!kFull) {
    // The bytes past the block count as white space, so that nothing of
    // them reaches the separators.
    const __m256i lane =
        _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                         21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    white = _mm256_or_si256(white, _mm256_cmpgt_epi8(lane, set1(static_cast<int>(left) - 1)));
  }
  const std::uint32_t whiteBits = bitsOf(white) & valid;
  const std::uint8_t* keyBytes = keyBytesAhead(chunks.walk);
  if (whiteBits == 0 && kFull) {
    // Thirty-two characters of one word: nothing to spread or pack.
    const __m256i keys = _mm256_add_epi8(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keyBytes)), chunks.shift);
    const __m256i result = _mm256_xor_si256(bytes, keys);
    chunks.separators = _mm256_or_si256(chunks.separators, separatorLanes(result, chunks.lookup));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + chunks.written), result);
    chunks.written += 32;
    stepKeyWalk(chunks.walk, 32);
    chunks.previousWhite = 0;
    return;
  }
  const std::uint32_t wordBits = ~whiteBits & valid;
  // White space right after white space (or at the start of the text) is
  // dropped; the rest ends a word and becomes its space.
  const std::uint32_t dropped = whiteBits & ((whiteBits << 1) | chunks.previousWhite);
  chunks.previousWhite = (whiteBits >> (kFull ? 31 : left - 1)) & 1;

  // The rank of each lane among the word characters of its half: a count
  // of the word characters before it, by shifts of 1, 2, 4 and 8 bytes.
  __m256i rank = _mm256_slli_si256(_mm256_andnot_si256(white, set1(1)), 1);
  rank = _mm256_add_epi8(rank, _mm256_slli_si256(rank, 1));
  rank = _mm256_add_epi8(rank, _mm256_slli_si256(rank, 2));
  rank = _mm256_add_epi8(rank, _mm256_slli_si256(rank, 4));
  rank = _mm256_add_epi8(rank, _mm256_slli_si256(rank, 8));
  const __m128i lowerKeys = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keyBytes));
  const __m128i upperKeys =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(keyBytes + bitCount(wordBits & 0xFFFF)));
  const __m256i keys = _mm256_add_epi8(
      _mm256_inserti128_si256(_mm256_castsi128_si256(lowerKeys), upperKeys, 1), chunks.shift);
  const __m256i result = _mm256_xor_si256(bytes, _mm256_shuffle_epi8(keys, rank));
  chunks.separators = _mm256_or_si256(
      chunks.separators, _mm256_andnot_si256(white, separatorLanes(result, chunks.lookup)));
  const __m256i combined = _mm256_blendv_epi8(result, set1(' '), white);

  unsigned char* to = out + chunks.written;
  if (dropped == 0) {
    // Each white space of the chunk ends a word: nothing to pack out.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), combined);
    chunks.written += kFull ? 32 : left;
  } else {
    const std::uint32_t kept = valid & ~dropped;
    const std::uint32_t kept0 = kept & 0xFF;
    const std::uint32_t kept1 = (kept >> 8) & 0xFF;
    const std::uint32_t kept2 = (kept >> 16) & 0xFF;
    const std::uint32_t kept3 = kept >> 24;
    const __m256i pack = _mm256_set_epi64x(static_cast<long long>(kChunkTables.packUpper[kept3]),
                                           static_cast<long long>(kChunkTables.pack[kept2]),
                                           static_cast<long long>(kChunkTables.packUpper[kept1]),
                                           static_cast<long long>(kChunkTables.pack[kept0]));
    const __m256i packed = _mm256_shuffle_epi8(combined, pack);
    const __m128i lower = _mm256_castsi256_si128(packed);
    const __m128i upper = _mm256_extracti128_si256(packed, 1);
    storeQuarter(to, lower);
    to += bitCount(kept0);
    storeQuarter(to, _mm_srli_si128(lower, 8));
    to += bitCount(kept1);
    storeQuarter(to, upper);
    to += bitCount(kept2);
    storeQuarter(to, _mm_srli_si128(upper, 8));
    chunks.written += bitCount(kept);
  }
  stepKeyWalk(chunks.walk, bitCount(wordBits));
}

}  // namespace

VALDRIN_AVX2 BlockResult transformBlockAvx2(const unsigned char* in, std::size_t count,
                                            unsigned char* out, bool byte26EndsReading,
                                            const KeystreamTable& table, BlockCarry& carry) {
  Chunks chunks;
  chunks.walk = startKeyWalk(table, carry.cursor);
  chunks.shift = set1(chunks.walk.shift);
  chunks.lookup.low = lookupOf(kSeparatorLow[byte26EndsReading ? 1 : 0]);
  chunks.lookup.high = lookupOf(kSeparatorHigh);
  chunks.separators = _mm256_setzero_si256();
  chunks.previousWhite = carry.inWord ? 0 : 1;
  chunks.written = 0;
  std::size_t at = 0;
  for (; count - at >= 32; at += 32) transformChunk<true>(chunks, in + at, 32, out);
  if (at < count) transformChunk<false>(chunks, in + at, count - at, out);
  return finishBlock(chunks.walk, count, chunks.previousWhite == 0, chunks.written,
                     !_mm256_testz_si256(chunks.separators, chunks.separators), carry);
}

}  // namespace baseline

#endif  // VALDRIN_BASELINE_X86
