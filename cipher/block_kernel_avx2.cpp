// The AVX2 kernel: the method of the SSSE3 one, 32 bytes at a time. The
// shuffles work within each 16-byte lane, so the upper lane takes its key
// bytes from a load of its own, after those that the lower lane uses.

#include "cipher/block_transform.h"

#if VALDRIN_X86_KERNELS

#include <immintrin.h>

#include "cipher/block_kernel_tables.h"

#define VALDRIN_AVX2 __attribute__((target("avx2,popcnt")))

namespace {

// All ones in each lane of `bytes` that is white space, zero elsewhere.
VALDRIN_AVX2 __m256i whiteSpaceLanes(__m256i bytes) {
  // Bytes 9 to 13 become 0 to 4, and everything else wraps above 4.
  const __m256i fromTab = _mm256_sub_epi8(bytes, _mm256_set1_epi8(9));
  const __m256i control = _mm256_cmpeq_epi8(_mm256_min_epu8(fromTab, _mm256_set1_epi8(4)), fromTab);
  return _mm256_or_si256(control, _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(' ')));
}

VALDRIN_AVX2 std::uint32_t bitsOf(__m256i lanes) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes));
}

// A bit for each of the 32 bytes that is white space or `alsoEnds`.
VALDRIN_AVX2 std::uint32_t separatorBits(__m256i bytes, __m256i alsoEnds) {
  return bitsOf(_mm256_or_si256(whiteSpaceLanes(bytes), _mm256_cmpeq_epi8(bytes, alsoEnds)));
}

VALDRIN_AVX2 unsigned bitCount(std::uint32_t bits) {
  return static_cast<unsigned>(__builtin_popcount(bits));
}

// A vector of the four quarters given, the lowest last.
VALDRIN_AVX2 __m256i vectorOf(std::uint64_t q3, std::uint64_t q2, std::uint64_t q1,
                              std::uint64_t q0) {
  return _mm256_set_epi64x(static_cast<long long>(q3), static_cast<long long>(q2),
                           static_cast<long long>(q1), static_cast<long long>(q0));
}

VALDRIN_AVX2 void storeQuarter(unsigned char* to, __m128i half) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), half);
}

}  // namespace

VALDRIN_AVX2 BlockResult transformBlockAvx2(const unsigned char* in, std::size_t count,
                                            unsigned char* out, bool byte26EndsReading,
                                            const KeystreamTable& table, BlockCarry& carry) {
  KeyWalk walk = startKeyWalk(table, carry.cursor);
  const __m256i shift = _mm256_set1_epi8(static_cast<char>(walk.shift));
  const __m256i space = _mm256_set1_epi8(' ');
  // The one byte besides white space that a transformed character must not
  // be; a second space where byte 26 ends nothing.
  const __m256i alsoEnds = _mm256_set1_epi8(byte26EndsReading ? 26 : ' ');
  std::uint32_t separators = 0;
  std::uint32_t previousWhite = carry.inWord ? 0 : 1;
  std::size_t written = 0;
  for (std::size_t at = 0; at < count; at += 32) {
    const std::size_t left = count - at;
    const std::uint32_t valid = left >= 32 ? 0xFFFFFFFFu : (1u << left) - 1;
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at));
    const __m256i white = whiteSpaceLanes(bytes);
    const std::uint32_t whiteBits = bitsOf(white) & valid;
    const std::uint8_t* keyBytes = keyBytesAhead(walk);
    if (whiteBits == 0 && left >= 32) {
      // Thirty-two characters of one word: nothing to spread or pack.
      const __m256i keys =
          _mm256_add_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(keyBytes)), shift);
      const __m256i result = _mm256_xor_si256(bytes, keys);
      separators |= separatorBits(result, alsoEnds);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + written), result);
      written += 32;
      stepKeyWalk(walk, 32);
      previousWhite = 0;
      continue;
    }
    const std::uint32_t wordBits = ~whiteBits & valid;
    // White space right after white space (or at the start of the text) is
    // dropped; the rest ends a word and becomes its space.
    const std::uint32_t dropped = whiteBits & ((whiteBits << 1) | previousWhite);
    const std::uint32_t kept = valid & ~dropped;
    previousWhite = (whiteBits >> (left >= 32 ? 31 : left - 1)) & 1;

    const std::uint32_t word0 = wordBits & 0xFF;
    const std::uint32_t word1 = (wordBits >> 8) & 0xFF;
    const std::uint32_t word2 = (wordBits >> 16) & 0xFF;
    const std::uint32_t word3 = wordBits >> 24;
    // Within a lane the upper half takes the key bytes that follow those of
    // the lower; the upper lane's own key bytes follow the lower lane's.
    const __m256i ranks =
        vectorOf(kChunkTables.rank[word3] + bitCount(word2) * kEachLane, kChunkTables.rank[word2],
                 kChunkTables.rank[word1] + bitCount(word0) * kEachLane, kChunkTables.rank[word0]);
    const __m128i lowerKeys = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keyBytes));
    const __m128i upperKeys =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(keyBytes + bitCount(wordBits & 0xFFFF)));
    const __m256i keys = _mm256_add_epi8(
        _mm256_inserti128_si256(_mm256_castsi128_si256(lowerKeys), upperKeys, 1), shift);
    const __m256i result = _mm256_xor_si256(bytes, _mm256_shuffle_epi8(keys, ranks));
    separators |= separatorBits(result, alsoEnds) & wordBits;
    const __m256i combined = _mm256_blendv_epi8(result, space, white);

    if (dropped == 0) {
      // Each white space of the chunk ends a word: nothing to pack out.
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + written), combined);
      written += left >= 32 ? 32 : left;
    } else {
      const std::uint32_t kept0 = kept & 0xFF;
      const std::uint32_t kept1 = (kept >> 8) & 0xFF;
      const std::uint32_t kept2 = (kept >> 16) & 0xFF;
      const std::uint32_t kept3 = kept >> 24;
      const __m256i packed = _mm256_shuffle_epi8(
          combined, vectorOf(kChunkTables.packUpper[kept3], kChunkTables.pack[kept2],
                             kChunkTables.packUpper[kept1], kChunkTables.pack[kept0]));
      const __m128i lower = _mm256_castsi256_si128(packed);
      const __m128i upper = _mm256_extracti128_si256(packed, 1);
      storeQuarter(out + written, lower);
      written += bitCount(kept0);
      storeQuarter(out + written, _mm_srli_si128(lower, 8));
      written += bitCount(kept1);
      storeQuarter(out + written, upper);
      written += bitCount(kept2);
      storeQuarter(out + written, _mm_srli_si128(upper, 8));
      written += bitCount(kept3);
    }
    stepKeyWalk(walk, bitCount(wordBits));
  }
  if (count > 0) carry.inWord = previousWhite == 0;
  endKeyWalk(walk, carry.cursor);
  BlockResult block;
  block.written = written;
  block.producedSeparator = separators != 0;
  return block;
}

#endif  // VALDRIN_X86_KERNELS
