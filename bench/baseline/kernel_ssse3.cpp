// Baseline copy (commit 42e9691), for the benchmark alone.
// The SSSE3 kernel: 16 bytes at a time and no branch per word. The key
// bytes are spread over the word characters of a chunk with one shuffle,
// white space that ends a word becomes the space, and the white space that
// is dropped, when there is some, is packed out with a second shuffle.

#include "bench/baseline/kernels.h"

#if VALDRIN_BASELINE_X86

#include <immintrin.h>

#include "bench/baseline/kernel_common.h"

#define VALDRIN_SSSE3 __attribute__((target("ssse3,popcnt")))

namespace baseline {
namespace {

// A vector of the two halves given.
VALDRIN_SSSE3 __m128i vectorOf(std::uint64_t upper, std::uint64_t lower) {
  return _mm_set_epi64x(static_cast<long long>(upper), static_cast<long long>(lower));
}

// All ones in each lane of `bytes` that is white space, zero elsewhere.
VALDRIN_SSSE3 __m128i whiteSpaceLanes(__m128i bytes) {
  // Bytes 9 to 13 become 0 to 4, and everything else wraps above 4.
  const __m128i fromTab = _mm_sub_epi8(bytes, _mm_set1_epi8(9));
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(fromTab, _mm_set1_epi8(4)), fromTab);
  return _mm_or_si128(control, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')));
}

// A bit for each of the 16 bytes that is white space or `alsoEnds`.
VALDRIN_SSSE3 std::uint32_t separatorBits(__m128i bytes, __m128i alsoEnds) {
  const __m128i lanes = _mm_or_si128(whiteSpaceLanes(bytes), _mm_cmpeq_epi8(bytes, alsoEnds));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(lanes));
}

VALDRIN_SSSE3 unsigned bitCount(std::uint32_t bits) {
  return static_cast<unsigned>(__builtin_popcount(bits));
}

}  // namespace

VALDRIN_SSSE3 BlockResult transformBlockSsse3(const unsigned char* in, std::size_t count,
                                              unsigned char* out, bool byte26EndsReading,
                                              const KeystreamTable& table, BlockCarry& carry) {
  KeyWalk walk = startKeyWalk(table, carry.cursor);
  const __m128i shift = _mm_set1_epi8(static_cast<char>(walk.shift));
  const __m128i space = _mm_set1_epi8(' ');
  // The one byte besides white space that a transformed character must not
  // be; a second space where byte 26 ends nothing.
  const __m128i alsoEnds = _mm_set1_epi8(byte26EndsReading ? 26 : ' ');
  std::uint32_t separators = 0;
  std::uint32_t previousWhite = carry.inWord ? 0 : 1;
  std::size_t written = 0;
  for (std::size_t at = 0; at < count; at += 16) {
    const std::size_t left = count - at;
    const std::uint32_t valid = left >= 16 ? 0xFFFFu : (1u << left) - 1;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
    const __m128i white = whiteSpaceLanes(bytes);
    const std::uint32_t whiteBits = static_cast<std::uint32_t>(_mm_movemask_epi8(white)) & valid;
    const __m128i keys =
        _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(keyBytesAhead(walk))), shift);
    if (whiteBits == 0 && left >= 16) {
      // Sixteen characters of one word: nothing to spread or pack.
      const __m128i result = _mm_xor_si128(bytes, keys);
      separators |= separatorBits(result, alsoEnds);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), result);
      written += 16;
      stepKeyWalk(walk, 16);
      previousWhite = 0;
      continue;
    }
    const std::uint32_t wordBits = ~whiteBits & valid;
    // White space right after white space (or at the start of the text) is
    // dropped; the rest ends a word and becomes its space.
    const std::uint32_t dropped = whiteBits & ((whiteBits << 1) | previousWhite);
    const std::uint32_t kept = valid & ~dropped;
    previousWhite = (whiteBits >> (left >= 16 ? 15 : left - 1)) & 1;

    const std::uint32_t wordLow = wordBits & 0xFF;
    const std::uint32_t wordHigh = wordBits >> 8;
    // The upper half takes the key bytes that follow those of the lower.
    const std::uint64_t upperRanks = kChunkTables.rank[wordHigh] + bitCount(wordLow) * kEachLane;
    const __m128i spread = _mm_shuffle_epi8(keys, vectorOf(upperRanks, kChunkTables.rank[wordLow]));
    const __m128i result = _mm_xor_si128(bytes, spread);
    separators |= separatorBits(result, alsoEnds) & wordBits;
    const __m128i combined =
        _mm_or_si128(_mm_and_si128(white, space), _mm_andnot_si128(white, result));

    if (dropped == 0) {
      // Each white space of the chunk ends a word: nothing to pack out.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), combined);
      written += left >= 16 ? 16 : left;
    } else {
      const std::uint32_t keptLow = kept & 0xFF;
      const std::uint32_t keptHigh = kept >> 8;
      const __m128i packed = _mm_shuffle_epi8(
          combined, vectorOf(kChunkTables.packUpper[keptHigh], kChunkTables.pack[keptLow]));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + written), packed);
      written += bitCount(keptLow);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + written), _mm_srli_si128(packed, 8));
      written += bitCount(keptHigh);
    }
    stepKeyWalk(walk, bitCount(wordBits));
  }
  return finishBlock(walk, count, previousWhite == 0, written, separators != 0, carry);
}

}  // namespace baseline

#endif  // VALDRIN_BASELINE_X86
